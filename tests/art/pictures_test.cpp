// Every picture the game loads exists, decodes, has the size or aspect its screen needs, and
// carries transparency where it is drawn over other layers.
#include "asset_files.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace art_test;

namespace {

struct PictureCase {
    std::string path;
    double aspect;   // width / height wanted, 0 = any
    int min_w;       // smallest acceptable width in pixels
    bool alpha;      // drawn over other layers, so it must be transparent somewhere
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.path; }

std::vector<PictureCase> picture_cases() {
    std::vector<PictureCase> cases;
    const double ledge_h[] = {306, 307, 270, 270};
    for (size_t i = 0; i < WORLDS.size(); ++i) {
        const std::string& w = WORLDS[i];
        cases.push_back({"art/painted/bg-" + w + ".jpg", 0.5, 540, false});
        cases.push_back({"art/painted/bg-" + w + "-blur.jpg", 0.5, 240, false});
        cases.push_back({"art/painted/layers/ledge-" + w + ".png", 900.0 / ledge_h[i], 900, true});
        cases.push_back({"art/painted/layers/fore-" + w + "-blur.png", 0, 256, true});
        cases.push_back({"art/painted/layers/wall-" + w + ".jpg", 0, 400, false});
    }
    cases.push_back({"art/painted/map.jpg", 667.0 / 4000.0, 800, false});
    cases.push_back({"art/painted/logo.png", 0, 512, true});
    for (const auto& k : SKINS) {
        cases.push_back({"art/painted/cannon/cannon-" + k + ".png", 0, 256, true});
        cases.push_back({"art/painted/cannon/cannon-" + k + "-thumb.png", 0, 96, true});
    }
    for (const auto& k : COMPANIONS) {
        cases.push_back({"art/companions/" + k + ".png", 0, 512, true});
        cases.push_back({"art/companions/" + k + "-thumb.png", 1.0, 96, true});
    }
    cases.push_back({"contact-sheet.png", 0, 1000, false});
    return cases;
}

class Pictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, DecodeWithTheirShape) {
    const PictureCase& c = GetParam();
    auto img = load_image(c.path);
    ASSERT_TRUE(img) << c.path << " is missing or does not decode";
    EXPECT_GE(img->w, c.min_w) << c.path;
    if (c.aspect > 0) {
        EXPECT_NEAR(double(img->w) / img->h, c.aspect, c.aspect * 0.004) << c.path;
    }
    if (c.alpha) {
        EXPECT_TRUE(file_has_alpha(c.path)) << c.path;
        // Blurred layers have soft edges, so "solid" means clearly visible, not fully opaque.
        int clear = 0, solid = 0;
        for (size_t i = 3; i < img->rgba.size(); i += 4) {
            clear += img->rgba[i] == 0;
            solid += img->rgba[i] >= 160;
        }
        EXPECT_GT(clear, 0) << c.path << " has no transparent pixel";
        EXPECT_GT(solid, 0) << c.path << " has nothing clearly visible";
    }
    // Not blank: a picture of one flat colour is a painter that drew nothing.
    int distinct = 0;
    const uint8_t* first = img->at(img->w / 2, img->h / 2);
    for (int y = 0; y < img->h && distinct < 50; y += std::max(1, img->h / 64))
        for (int x = 0; x < img->w; x += std::max(1, img->w / 64)) {
            const uint8_t* p = img->at(x, y);
            if (std::abs(p[0] - first[0]) + std::abs(p[1] - first[1]) + std::abs(p[2] - first[2]) > 30)
                ++distinct;
        }
    EXPECT_GE(distinct, 50) << c.path << " looks blank";
}

INSTANTIATE_TEST_SUITE_P(Art, Pictures, ::testing::ValuesIn(picture_cases()),
                         [](const auto& info) {
                             std::string n = info.param.path;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// The launcher and the companion stand on the ledge's rise line: across the working middle of
// the ledge the picture is clear a few pixels above the line and solid a few pixels below it.
struct LedgeCase {
    std::string world;
    double rise;
};

class Ledges : public ::testing::TestWithParam<LedgeCase> {};

TEST_P(Ledges, SurfaceRunsAlongTheRiseLine) {
    const LedgeCase& c = GetParam();
    auto img = load_image("art/painted/layers/ledge-" + c.world + ".png");
    ASSERT_TRUE(img);
    int line = int(std::lround(c.rise * img->h));
    for (int x = int(img->w * 0.25); x < int(img->w * 0.75); x += 5) {
        EXPECT_LT(img->at(x, line - 6)[3], 40) << c.world << " at x " << x << " above the line";
        EXPECT_GT(img->at(x, line + 6)[3], 220) << c.world << " at x " << x << " below the line";
    }
    // Everything under the surface is ground: the bottom row is solid across the whole width.
    for (int x = 0; x < img->w; x += 9) EXPECT_EQ(img->at(x, img->h - 1)[3], 255) << c.world;
}

INSTANTIATE_TEST_SUITE_P(Art, Ledges,
                         ::testing::Values(LedgeCase{"day", 0.29}, LedgeCase{"night", 0.26},
                                           LedgeCase{"fp", 0.15}, LedgeCase{"lcc", 0.15}),
                         [](const auto& info) { return info.param.world; });

// The fore layer is drawn over the top of the playfield: its middle must stay mostly clear so
// the bubbles hanging from the ceiling read through it.
TEST(ForeLayers, KeepTheMiddleClear) {
    for (const auto& w : WORLDS) {
        auto img = load_image("art/painted/layers/fore-" + w + "-blur.png");
        ASSERT_TRUE(img) << w;
        double sum = 0;
        int n = 0;
        for (int y = img->h / 3; y < img->h; y += 2)
            for (int x = img->w * 3 / 8; x < img->w * 5 / 8; x += 2, ++n) sum += img->at(x, y)[3];
        EXPECT_LT(sum / n, 60) << w << ": the middle of the fore layer is too opaque";
    }
}

}  // namespace
