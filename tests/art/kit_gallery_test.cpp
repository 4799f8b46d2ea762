// The look sheet: rendered headless into the data root (where it is looked at) and checked where
// the sprites and fonts must show.
#include <gtest/gtest.h>

#include <set>

#include "art/candy_bubbles.h"
#include "engine/image.h"
#include "gallery.h"
#include "kit_test_support.h"

namespace {

TEST(KitGallery, SheetShowsEverySpriteRowAndIsWrittenToTheDataRoot) {
    const std::string path = std::string(VANTU_DATA_DIR) + "/gallery.png";
    ASSERT_TRUE(gallery::render_sheet(path));
    const auto img = engine::load_image(path);
    ASSERT_TRUE(img.has_value());
    ASSERT_EQ(img->width(), static_cast<int>(gallery::SHEET_W));
    ASSERT_EQ(img->height(), static_cast<int>(gallery::SHEET_H));
    for (float row : {gallery::DAY_Y, gallery::NIGHT_Y}) {
        for (int n = 0; n < 7; ++n) {
            // Low on the ball, clear of symbol and highlight, the body is near its mid shade.
            const int x = static_cast<int>(gallery::SPRITE_X0 + gallery::SPRITE_DX * n);
            const int y = static_cast<int>(row + 0.6f * gallery::SPRITE_R);
            EXPECT_LT(kit_test::colour_distance(img->get(x, y), CandyBubbles::COLORS[n].mid), 70)
                << "colour " << n << " at row " << row;
        }
    }
    std::set<uint32_t> colours;
    for (int y = 0; y < img->height(); y += 7) {
        for (int x = 0; x < img->width(); x += 7) {
            const engine::Color c = img->get(x, y);
            colours.insert(static_cast<uint32_t>(c.r * 31) << 10 | static_cast<uint32_t>(c.g * 31) << 5 |
                           static_cast<uint32_t>(c.b * 31));
        }
    }
    EXPECT_GT(colours.size(), 400u);  // a sheet of many colours, not a blank or a failed frame
}

}  // namespace
