// The decoder registry: the extension picks the decoder, a bare name is
// tried with each decoder's extensions in order.
#include "image/image_loaders.h"

#include <gtest/gtest.h>

#include <set>

#include "gfx/surface.h"
#include "image/image_fixtures.h"
#include "image/jpg.h"
#include "image/png.h"
#include "support/test_support.h"

namespace quorvel {
namespace {

// A 2-row RGB picture with every sample 77. Only the width varies, so a surface's width tells
// which file was decoded.
std::string SmallPng(int width)
{
    test::CPngPicture picture;
    picture.width = width;
    picture.height = 2;
    picture.colorType = 2;
    picture.samples.assign(size_t(width) * 2 * 3, 77);
    return test::MakePng(picture);
}

std::string SmallJpeg(int width)
{
    // Same scheme as SmallPng: 2 rows of 3-byte pixels, width * 6 bytes of value 120.
    return test::MakeJpeg(width, 2, 3, std::vector<uint8_t>(size_t(width) * 6, 120));
}

// Files found only under their exact name, as in an archive, and a record
// of every name asked for.
class CExactFiles : public CFileFactory {
public:
    // Opens only names that are keys of members, with no other matching. This lets the loaders'
    // exact search order show in asked.
    class CExactFile : public CFile {
    public:
        explicit CExactFile(CExactFiles& owner) : m_owner(owner) {}
        bool Open(const std::string& name) override
        {
            // The name is recorded before the lookup, so failed tries appear in asked too.
            m_owner.asked.push_back(name);
            auto member = m_owner.members.find(name);
            if (member == m_owner.members.end()) {
                Close();
                // true means the open failed, the same convention loadFile uses for failure.
                return true;
            }
            // Opens the temp file that holds the bytes stored under this name.
            return CFile::Open(member->second);
        }

    private:
        CExactFiles& m_owner;
    };

    std::shared_ptr<CFile> Create() override { return std::make_shared<CExactFile>(*this); }

    // Stores bytes under a name.
    void add(const std::string& name, const std::string& bytes)
    {
        // The disk name is the member count (0, 1, 2 …), so names with backslashes or several dots
        // need not be valid paths. Adding a name twice points it at the newer file.
        const std::string path = folder / std::to_string(members.size());
        test::WriteFile(path, bytes);
        members[name] = path;
    }

    test::TempDir folder;
    std::map<std::string, std::string> members;
    std::vector<std::string> asked;
};

struct CRegistry {
    // files is declared before loaders, so it is built first and is ready when loaders receives
    // it.
    std::shared_ptr<CExactFiles> files = std::make_shared<CExactFiles>();
    CImageLoaders loaders{files};
    CRegistry()
    {
        // PNG is registered before JPEG, which sets the order of the bare-name tries.
        loaders.add(std::make_shared<CPng>());
        loaders.add(std::make_shared<CJpg>());
    }
};

TEST(ImageLoaders, ABareNameIsTriedWithEveryExtensionInRegistrationOrder)
{
    CRegistry registry;
    CSurface surface;
    // Nothing is stored, so every try fails and the whole order is recorded: the bare name itself,
    // then each decoder's extensions in registration order.
    EXPECT_TRUE(registry.loaders.loadFile(surface, "bg"));
    EXPECT_EQ(registry.files->asked,
              (std::vector<std::string>{"bg", "bg.png", "bg.PNG", "bg.jpg", "bg.jpeg", "bg.JPG", "bg.JPEG"}));
}

TEST(ImageLoaders, TheFirstNameThatOpensIsDecodedByItsDecoder)
{
    struct Case {
        std::vector<std::string> present;
        int width;  // of the one expected to load
    };
    // Each file has its own width: png 1, PNG 2, jpg 3, jpeg 4, JPG 5, JPEG 6.
    const std::map<std::string, int> widths = {{"bg.png", 1}, {"bg.PNG", 2}, {"bg.jpg", 3},
                                                {"bg.jpeg", 4}, {"bg.JPG", 5}, {"bg.JPEG", 6}};
    // width names the file that must win, the one earliest in the try order of the previous test.
    // For example, bg.jpeg (4) beats bg.JPG (5).
    const Case cases[] = {
        {{"bg.png", "bg.jpg"}, 1},
        {{"bg.PNG", "bg.jpg", "bg.JPEG"}, 2},
        {{"bg.jpeg", "bg.JPG"}, 4},
        {{"bg.JPG", "bg.JPEG"}, 5},
        {{"bg.JPEG"}, 6},
    };
    for (const Case& c : cases) {
        CRegistry registry;
        for (const std::string& name : c.present) {
            const int width = widths.at(name);
            const bool isPng = name == "bg.png" || name == "bg.PNG";
            registry.files->add(name, isPng ? SmallPng(width) : SmallJpeg(width));
        }
        CSurface surface;
        SCOPED_TRACE(c.present.front());
        // false from loadFile means the surface was loaded.
        ASSERT_FALSE(registry.loaders.loadFile(surface, "bg"));
        EXPECT_EQ(surface.getWidth(), c.width);
    }
}

TEST(ImageLoaders, AKnownExtensionDecidesTheDecoder)
{
    CRegistry registry;
    registry.files->add("jpeg-inside.png", SmallJpeg(3));
    registry.files->add("bg.png", "damaged");
    // bg.png.png would decode, so its absence from asked shows that a failed bg.png leads to no
    // other name.
    registry.files->add("bg.png.png", SmallPng(2));
    CSurface surface;
    // The .png extension selects the PNG decoder alone, so JPEG bytes under that name fail rather
    // than reach the JPEG decoder.
    EXPECT_TRUE(registry.loaders.loadFile(surface, "jpeg-inside.png"));
    // A file that opens but does not decode is the answer; no other name is tried.
    registry.files->asked.clear();
    EXPECT_TRUE(registry.loaders.loadFile(surface, "bg.png"));
    EXPECT_EQ(registry.files->asked, std::vector<std::string>{"bg.png"});
}

TEST(ImageLoaders, AnUnknownOrDifferentlyCasedExtensionTriesEveryDecoder)
{
    CRegistry registry;
    registry.files->add("picture.dat", SmallJpeg(3));
    registry.files->add("picture.Png", SmallPng(2));
    registry.files->add("folder.v2\\noext", SmallPng(4));
    registry.files->add("garbage.bin", "neither png nor jpeg");
    CSurface surface;
    // .dat is no decoder's extension, so every decoder is tried, and the JPEG one decodes it with
    // width 3.
    ASSERT_FALSE(registry.loaders.loadFile(surface, "picture.dat"));
    EXPECT_EQ(surface.getWidth(), 3);
    // Extensions match by exact case. Png is neither png nor PNG, so this name also goes to every
    // decoder.
    ASSERT_FALSE(registry.loaders.loadFile(surface, "picture.Png"));
    EXPECT_EQ(surface.getWidth(), 2);
    // The dot of a folder is no extension.
    ASSERT_FALSE(registry.loaders.loadFile(surface, "folder.v2\\noext"));
    EXPECT_EQ(surface.getWidth(), 4);
    // Neither decoder accepts these bytes, so the load fails.
    EXPECT_TRUE(registry.loaders.loadFile(surface, "garbage.bin"));
}

TEST(ImageLoaders, PlainFilesOpenByTheirNativePath)
{
    test::TempDir dir;
    test::WriteFile(dir / "bg.png", SmallPng(2));
    test::WriteFile(dir / "bg.jpg", SmallJpeg(3));
    test::WriteFile(dir / "only.JPG", SmallJpeg(5));
    // A plain CFileFactory opens real paths on disk, unlike CExactFiles.
    CImageLoaders loaders(std::make_shared<CFileFactory>());
    loaders.add(std::make_shared<CPng>());
    loaders.add(std::make_shared<CJpg>());
    CSurface surface;
    // bg.png is tried before bg.jpg, hence width 2.
    ASSERT_FALSE(loaders.loadFile(surface, dir / "bg"));
    EXPECT_EQ(surface.getWidth(), 2);
    ASSERT_FALSE(loaders.loadFile(surface, dir / "bg.jpg"));
    EXPECT_EQ(surface.getWidth(), 3);
    // Found after png, PNG, jpg and jpeg were tried; it loads with width 5.
    ASSERT_FALSE(loaders.loadFile(surface, dir / "only"));
    EXPECT_EQ(surface.getWidth(), 5);
    EXPECT_TRUE(loaders.loadFile(surface, dir / "missing"));
}

TEST(ImageLoaders, LoadTriesEveryDecoderOnAnOpenedFile)
{
    CRegistry registry;
    CSurface surface;
    test::CMemoryFile jpeg(SmallJpeg(3));
    // The file is left at offset 5 and still decodes, so load does not depend on where the file
    // was positioned.
    jpeg.Seek(5, 0);
    ASSERT_FALSE(registry.loaders.load(surface, jpeg));
    EXPECT_EQ(surface.getWidth(), 3);
    test::CMemoryFile garbage("GIF89a");
    // These bytes are neither PNG nor JPEG, so every decoder refuses them.
    EXPECT_TRUE(registry.loaders.load(surface, garbage));
}

TEST(ImageLoaders, AddRefusesDuplicatesAndNothing)
{
    CImageLoaders loaders(std::make_shared<CFileFactory>());
    auto png = std::make_shared<CPng>();
    // false means the first add took the decoder.
    EXPECT_FALSE(loaders.add(png));
    // The same pointer again is refused, and so is a null pointer.
    EXPECT_TRUE(loaders.add(png));
    EXPECT_TRUE(loaders.add(nullptr));
    // A second CPng object is accepted, so duplicates are judged by pointer, not by type; that
    // leaves 2 loaders.
    EXPECT_FALSE(loaders.add(std::make_shared<CPng>()));
    EXPECT_EQ(loaders.getLoaders().size(), 2u);
    std::vector<std::string> extensions;
    loaders.getExtensions(extensions);
    EXPECT_TRUE(extensions.empty());
}

}  // namespace
}  // namespace quorvel
