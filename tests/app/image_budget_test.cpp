// The decoded-image budget in a running game: pictures load while they fit in
// IMAGE_MEMORY_LIMIT, a picture whose header asks for more fails as a missing
// picture does (before it is decoded), and pictures no layer uses make room.
// Memory is read from the engine's own account of decoded bytes.
#include <gtest/gtest.h>

#include "app/engine_game.h"
#include "gfx/surface.h"
#include "image/surface_manager.h"
#include "layer/stage.h"
#include "support/png_file.h"

namespace quorvel::test {
namespace {

class ImageBudget : public EngineGame {
protected:
    void Picture(const std::string& name, int32_t size)
    {
        CSurface image;
        ASSERT_FALSE(image.create(size, size, ISurface::PIXEL_32_ALPHA, 0));
        WritePng(m_dir / name, image);
    }
    int64_t Decoded() { return m_game->engine().Stage().Surfaces().getByteTotal(); }
};

TEST_F(ImageBudget, PicturesLoadWhileTheyFitAndTheRestFailFromTheirHeader)
{
    Picture("quarter.png", 256);  // 256 KiB decoded
    Picture("whole.png", 512);    // 1 MiB
    Picture("huge.png", 1024);    // 4 MiB
    Write("main.iet",
          "[lyc id=a file=quarter.png]\n[lyc id=b file=quarter.png]\n"  // one picture, shared
          "[lyc id=c file=whole.png]\n"                                  // 1.25 MiB with a: too much
          "[lyc id=d file=huge.png]\n"
          "[stop]\n"
          "*make_room\n[lydel id=a]\n[lydel id=b]\n[lyc id=c file=whole.png]\n[stop]\n");
    CEngineHarness& game = Game({{"ini.ImageMemoryLimit", "1"}});
    game.Frame();
    EXPECT_EQ(Decoded(), 256 << 10);
    EXPECT_EQ(game.Log(), (std::vector<std::string>{
                              "main.iet(3): [lyc file=\"whole.png\" id=\"c\"] 指定されたファイルは見つからないか、非対応形式です。",
                              "main.iet(4): [lyc file=\"huge.png\" id=\"d\"] 指定されたファイルは見つからないか、非対応形式です。"}));

    // Once no layer shows the small picture, the whole megabyte fits.
    ASSERT_FALSE(game.engine().Runner().Jump("", "make_room"));
    game.Frame();
    EXPECT_EQ(Decoded(), 1 << 20);
    EXPECT_EQ(game.Log().size(), 2u);
}

}  // namespace
}  // namespace quorvel::test
