// The surface cache: shared images, idle images within the budget, trimming
// oldest release first, reviving idle images without decoding them again.
#include "image/surface_manager.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fs/file.h"
#include "gfx/surface.h"
#include "image/image_loaders.h"
#include "support/test_support.h"

namespace quorvel {
namespace {

// A decoder for ".img" files holding "width height format" as text, so the
// tests can make images of any byte size without real pictures.
class CSizeDecoder : public IImageLoader {
public:
    void getExtensions(std::vector<std::string>& extensions) const override { extensions.push_back("img"); }
    bool load(ISurface& surface, CFile& file) override
    {
        ++decodes;
        std::string text;
        if (file.ReadAll(text)) return true;
        std::istringstream in(text);
        int32_t width = 0, height = 0, format = 0;
        if (!(in >> width >> height >> format)) return true;
        // The header is read; the pixels are made only when they fit.
        if (int64_t{width} * height * (format == 0 ? 1 : 4) > byteLimit()) return true;
        return surface.create(width, height, format, 0);
    }
    int decodes = 0;
};

class SurfaceManagerTest : public ::testing::Test {
protected:
    // An image file of the given size; "name" is what the cache is asked for.
    std::string image(const std::string& name, int32_t width, int32_t height, int32_t format)
    {
        test::WriteFile(m_dir / (name + ".img"),
                        std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(format));
        return m_dir / name;
    }

    std::unique_ptr<CSurfaceManager> makeManager(int64_t budget)
    {
        auto loaders = std::make_shared<CImageLoaders>(std::make_shared<CFileFactory>());
        loaders->add(m_decoder);
        return std::make_unique<CSurfaceManager>([] { return std::make_shared<CSurface>(); }, loaders, budget);
    }

    test::TempDir m_dir;
    std::shared_ptr<CSizeDecoder> m_decoder = std::make_shared<CSizeDecoder>();
};

TEST_F(SurfaceManagerTest, TheSameNameSharesOneSurfaceUntilTheLastRelease)
{
    const std::string bg = image("bg", 10, 10, 2);
    auto manager = makeManager(1000);
    auto first = manager->load(bg);
    auto second = manager->load(bg);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(m_decoder->decodes, 1);
    EXPECT_EQ(manager->getUseCount(first), 2);
    EXPECT_EQ(manager->getByteTotal(), 400);

    manager->release(first);
    EXPECT_EQ(manager->getUseCount(first), 1);
    EXPECT_EQ(manager->getActiveTable().count(bg), 1u);
    EXPECT_TRUE(manager->getIdleTable().empty());

    manager->release(bg);
    EXPECT_EQ(manager->getUseCount(first), 0);
    EXPECT_TRUE(manager->getActiveTable().empty());
    EXPECT_EQ(manager->getIdleTable().at(bg), first);
    EXPECT_EQ(manager->getByteTotal(), 400);

    // Releasing what is no longer in use changes nothing.
    manager->release(first);
    manager->release(bg);
    EXPECT_EQ(manager->getIdleTable().size(), 1u);
}

TEST_F(SurfaceManagerTest, AnIdleImageComesBackWithoutDecoding)
{
    const std::string bg = image("bg", 10, 10, 0);
    auto manager = makeManager(1000);
    auto surface = manager->load(bg);
    manager->release(surface);
    auto again = manager->load(bg);
    EXPECT_EQ(again, surface);
    EXPECT_EQ(m_decoder->decodes, 1);
    EXPECT_EQ(manager->getUseCount(again), 1);
    EXPECT_TRUE(manager->getIdleTable().empty());
    EXPECT_EQ(manager->getByteTotal(), 100);
}

TEST_F(SurfaceManagerTest, ReleaseKeepsTheImageIdleOnlyWithinTheBudget)
{
    // 1280 x 720 at 4 bytes is 3 686 400; the rest of the total is one grey image.
    struct Case {
        int64_t otherBytes;
        bool keptIdle;
    };
    const Case cases[] = {{8000000 - 3686400, true}, {12000000 - 3686400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.otherBytes);
        const std::string picture = image("picture", 1280, 720, 2);
        const std::string other = image("other", 1600, int32_t(c.otherBytes / 1600), 0);
        ASSERT_EQ(c.otherBytes % 1600, 0);
        auto manager = makeManager(10000000);
        auto held = manager->load(other);
        auto released = manager->load(picture);
        ASSERT_TRUE(held && released);
        EXPECT_EQ(manager->getByteTotal(), c.otherBytes + 3686400);
        manager->release(released);
        EXPECT_EQ(manager->getIdleTable().count(picture), c.keptIdle ? 1u : 0u);
        EXPECT_EQ(manager->getByteTotal(), c.otherBytes + (c.keptIdle ? 3686400 : 0));
    }
}

TEST_F(SurfaceManagerTest, ABudgetOfZeroKeepsNothingIdle)
{
    const std::string bg = image("bg", 2, 2, 0);
    auto manager = makeManager(0);
    manager->release(manager->load(bg));
    EXPECT_TRUE(manager->getIdleTable().empty());
    EXPECT_EQ(manager->getByteTotal(), 0);
    manager->load(bg);
    EXPECT_EQ(m_decoder->decodes, 2);
}

TEST_F(SurfaceManagerTest, LoadingANewImageTrimsIdleImagesOldestReleaseFirst)
{
    // Grey 10 x 10 images: 100 bytes each; the budget holds two and a half.
    const std::string a = image("a", 10, 10, 0), b = image("b", 10, 10, 0), c = image("c", 10, 10, 0);
    const std::string d = image("d", 10, 10, 0), e = image("e", 10, 10, 0);
    auto manager = makeManager(250);
    auto sa = manager->load(a), sb = manager->load(b);
    manager->release(sb);  // b is released before a: b is the oldest
    manager->release(sa);
    auto sc = manager->load(c);  // 200 fit: nothing trimmed before it
    EXPECT_EQ(manager->getIdleTable().size(), 2u);
    EXPECT_EQ(manager->getByteTotal(), 300);

    auto sd = manager->load(d);  // 300 > 250: b goes, then 200 fits
    EXPECT_EQ(manager->getIdleTable().count(b), 0u);
    EXPECT_EQ(manager->getIdleTable().count(a), 1u);
    EXPECT_EQ(manager->getByteTotal(), 300);

    auto se = manager->load(e);  // 300 > 250: a goes; only active images remain
    EXPECT_TRUE(manager->getIdleTable().empty());
    EXPECT_EQ(manager->getByteTotal(), 300);
    EXPECT_EQ(manager->getActiveTable().size(), 3u);

    manager->trim();  // active images are never dropped
    EXPECT_EQ(manager->getByteTotal(), 300);
}

TEST_F(SurfaceManagerTest, ThePicturesTogetherStayWithinTheDecodeLimit)
{
    // Grey images of 100 bytes and one of 400; 250 bytes for all of them.
    const std::string a = image("a", 10, 10, 0), b = image("b", 10, 10, 0), c = image("c", 10, 10, 0);
    const std::string big = image("big", 20, 20, 0);
    auto manager = makeManager(1000);
    manager->setDecodeLimit(250);
    auto sa = manager->load(a), sb = manager->load(b);
    ASSERT_TRUE(sa && sb);
    EXPECT_EQ(manager->load(big), nullptr) << "400 bytes do not fit in the 50 left";
    EXPECT_EQ(manager->getByteTotal(), 200);

    // An idle picture makes room: b goes once c is decoded.
    manager->release(sb);
    auto sc = manager->load(c);
    ASSERT_TRUE(sc);
    EXPECT_EQ(manager->getIdleTable().count(b), 0u);
    EXPECT_EQ(manager->getByteTotal(), 200);
}

TEST_F(SurfaceManagerTest, ARevivedImageLeavesTheReleaseQueue)
{
    const std::string a = image("a", 10, 10, 0), b = image("b", 10, 10, 0), c = image("c", 10, 10, 0);
    auto manager = makeManager(250);
    auto sa = manager->load(a), sb = manager->load(b);
    manager->release(sa);
    manager->release(sb);
    sa = manager->load(a);  // revived: b is now the only queued release
    manager->release(sa);   // queued again, after b
    manager->load(c);
    manager->load(image("d", 10, 10, 0));  // 300 > 250: b, the older release, goes
    EXPECT_EQ(manager->getIdleTable().count(b), 0u);
    EXPECT_EQ(manager->getIdleTable().count(a), 1u);
}

TEST_F(SurfaceManagerTest, ForgetAndClearIdleDropOnlyIdleImages)
{
    const std::string a = image("a", 10, 10, 0), b = image("b", 10, 10, 0), c = image("c", 10, 10, 0);
    auto manager = makeManager(1000);
    auto sa = manager->load(a), sb = manager->load(b), sc = manager->load(c);
    manager->release(sa);
    manager->release(sb);

    manager->forget(c);  // in use: left alone
    manager->forget(sc);
    EXPECT_EQ(manager->getActiveTable().count(c), 1u);
    EXPECT_EQ(manager->getByteTotal(), 300);

    manager->forget(a);
    EXPECT_EQ(manager->getIdleTable().count(a), 0u);
    EXPECT_EQ(manager->getByteTotal(), 200);
    manager->forget(sb);
    EXPECT_TRUE(manager->getIdleTable().empty());
    EXPECT_EQ(manager->getByteTotal(), 100);

    manager->release(sc);
    manager->clearIdle();
    EXPECT_TRUE(manager->getIdleTable().empty());
    EXPECT_EQ(manager->getByteTotal(), 0);
    // A forgotten name decodes afresh.
    EXPECT_NE(manager->load(a), sa);
}

TEST_F(SurfaceManagerTest, AFailedLoadRecordsNothing)
{
    test::WriteFile(m_dir / "broken.img", "not a size");
    auto manager = makeManager(1000);
    EXPECT_EQ(manager->load(m_dir / "broken"), nullptr);
    EXPECT_EQ(manager->load(m_dir / "missing"), nullptr);
    EXPECT_TRUE(manager->getActiveTable().empty());
    EXPECT_EQ(manager->getByteTotal(), 0);
}

TEST_F(SurfaceManagerTest, NamesAreKeptExactlyAsGiven)
{
    const std::string bg = image("bg", 4, 4, 0);
    auto manager = makeManager(1000);
    auto plain = manager->load(bg);
    auto spelledOut = manager->load(bg + ".img");
    ASSERT_TRUE(plain && spelledOut);
    EXPECT_NE(plain, spelledOut);
    EXPECT_EQ(manager->getByteTotal(), 32);
}

}  // namespace
}  // namespace quorvel
