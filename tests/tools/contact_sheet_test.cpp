// The contact sheet: tiles laid out row by row in cells of the style's size, each picture shrunk
// to fit its cell with its aspect kept and named underneath; a missing shot is a visible gap.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/canvas.h"
#include "engine/image.h"
#include "tools/contact_sheet.h"

using namespace engine;

namespace {

Image flat(int w, int h, Color c) { return Image(w, h, c); }

bool near(Color a, Color b, float tol) {
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
}

// Light label pixels in a strip: the name was written.
int light_pixels(const Image& img, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) n += img.get(x, y).r > 0.7f;
    return n;
}

contact_sheet::Style small_style() {
    contact_sheet::Style s;
    s.columns = 2;
    s.cell_w = 60, s.cell_h = 100, s.label_h = 20, s.gap = 4;
    s.data_root = VANTU_DATA_DIR "/";
    return s;
}

TEST(ContactSheet, LaysTilesOutInRowsWithTheirNames) {
    const contact_sheet::Style s = small_style();
    const Color red = hex("#ff2020"), green = hex("#20ff20");
    // A portrait tile of the cell's shape, a wide one, and a missing one on the second row.
    const std::vector<contact_sheet::Tile> tiles = {
        {"01-red", flat(120, 200, red)}, {"02-green", flat(200, 50, green)}, {"03-gone", Image{}}};
    const Image sheet = contact_sheet::compose(tiles, s);
    ASSERT_EQ(sheet.width(), s.gap + 2 * (s.cell_w + s.gap));
    ASSERT_EQ(sheet.height(), s.gap + 2 * (s.cell_h + s.label_h + s.gap));

    // The portrait tile fills its cell; the wide one is shrunk to the cell's width and centred
    // in its height, with the sheet's own colour above and below.
    EXPECT_TRUE(near(sheet.get(s.gap + 2, s.gap + 2), red, 0.02f));
    const int x2 = s.gap + s.cell_w + s.gap;
    EXPECT_TRUE(near(sheet.get(x2 + s.cell_w / 2, s.gap + s.cell_h / 2), green, 0.02f));
    EXPECT_FALSE(near(sheet.get(x2 + s.cell_w / 2, s.gap + 3), green, 0.2f));
    // The missing shot leaves a cell of its own colour, not a picture.
    const Color gap_cell = sheet.get(s.gap + s.cell_w / 2, 2 * s.gap + s.cell_h + s.label_h + s.cell_h / 2);
    EXPECT_FALSE(near(gap_cell, red, 0.3f));
    EXPECT_FALSE(near(gap_cell, green, 0.3f));
    // Every cell is named.
    for (int row = 0; row < 2; ++row) {
        const int y = s.gap + row * (s.cell_h + s.label_h + s.gap) + s.cell_h;
        EXPECT_GT(light_pixels(sheet, s.gap, y, s.cell_w, s.label_h), 10) << "row " << row;
    }
}

TEST(ContactSheet, WritesTheShotsOfAFolder) {
    const auto dir = std::filesystem::temp_directory_path() / "vantu_contact_sheet_test";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(write_png(flat(48, 80, hex("#3070ff")), (dir / "a.png").string()));
    const std::string out = (dir / "sheet.png").string();
    std::filesystem::remove(out);
    ASSERT_TRUE(contact_sheet::write(dir.string(), {"a", "missing"}, out, small_style()));
    const auto sheet = load_image(out);
    ASSERT_TRUE(sheet.has_value());
    EXPECT_TRUE(near(sheet->get(small_style().gap + 30, small_style().gap + 50), hex("#3070ff"), 0.02f));
}

TEST(ContactSheet, ShowsOnlyTheCropOfEachShot) {
    // A wide desktop shot with the game's frame in its middle: the cell shows the frame alone,
    // filling the cell's height, so no margin is left in it. A crop outside a shot is ignored.
    const auto dir = std::filesystem::temp_directory_path() / "vantu_contact_sheet_crop_test";
    std::filesystem::create_directories(dir);
    Image wide = flat(300, 100, hex("#0b1d4d"));
    for (int y = 0; y < 100; ++y)
        for (int x = 125; x < 175; ++x) wide.set(x, y, hex("#ff8030"));
    ASSERT_TRUE(write_png(wide, (dir / "wide.png").string()));
    ASSERT_TRUE(write_png(flat(20, 20, hex("#3070ff")), (dir / "small.png").string()));
    contact_sheet::Style style = small_style();
    style.crop_x = 125, style.crop_y = 0, style.crop_w = 50, style.crop_h = 100;
    const std::string out = (dir / "sheet.png").string();
    ASSERT_TRUE(contact_sheet::write(dir.string(), {"wide", "small"}, out, style));
    const auto sheet = load_image(out);
    ASSERT_TRUE(sheet.has_value());
    const int g = style.gap;
    // The crop is 50 x 100: it fills the 60 x 100 cell's height, 50 wide about its middle.
    for (const int x : {g + 8, g + 30, g + 52}) {
        EXPECT_TRUE(near(sheet->get(x, g + 50), hex("#ff8030"), 0.03f)) << "x " << x;
    }
    EXPECT_TRUE(near(sheet->get(g + 30 + style.cell_w + g, g + 50), hex("#3070ff"), 0.03f)) << "the small shot, whole";
}

}  // namespace
