// The chosen companion on the home screen and on the level map, through the real shell: each
// one shows where the screens put it and looks like no other; without its art the place shows
// the screen behind.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "app_run.h"
#include "game/companion.h"
#include "game/companion_roster.h"

using namespace engine;
using namespace app_tests;

namespace {

constexpr Vec2 WINDOW{300, 560};

struct Screens {
    Image home, map;
    Rect map_box;  // where the map stands the companion, in window units
};

// Home at frame 3, then Play: the map at frame 9. An empty id runs without companion art.
Screens screens_with(const std::string& id) {
    Screens out;
    const std::string home_png = temp_path("companion_home_" + id + ".png"),
                      map_png = temp_path("companion_map_" + id + ".png");
    run("companion_" + id, 10, false,
        [&](VantuApp&, Platform&) {
            if (id.empty()) Companion::set_data_root("/nonexistent/");
        },
        [&](VantuApp& a, Platform& p, int f) {
            if (f == 3) p.save_frame_png(home_png);
            if (f == 4) a.home().activate("play");
            if (f == 9) p.save_frame_png(map_png);
        },
        [&](AppConfig& cfg) {
            cfg.home = true;
            std::ofstream(cfg.save_path) << "[save]\nqv-companion = \"" << (id.empty() ? "peach" : id) << "\"\n";
        },
        WINDOW);
    Companion::set_data_root(VANTU_DATA_DIR "/");
    out.home = load_image(home_png).value_or(Image{});
    out.map = load_image(map_png).value_or(Image{});
    return out;
}

// Pixels of a and b in r that differ by more than a faint shade.
int differing(const Image& a, const Image& b, Rect r) {
    int n = 0;
    for (int y = int(r.y); y < int(r.bottom()); y += 2) {
        for (int x = int(r.x); x < int(r.right()); x += 2) {
            const Color p = a.get(x, y), q = b.get(x, y);
            n += std::max({std::fabs(p.r - q.r), std::fabs(p.g - q.g), std::fabs(p.b - q.b)}) > 0.12f;
        }
    }
    return n;
}

}  // namespace

TEST(CompanionScreens, EachCompanionOnHomeAndMap) {
    const Screens bare = screens_with("");
    ASSERT_FALSE(bare.home.empty());
    ASSERT_FALSE(bare.map.empty());
    // Home stands the companion in the middle of the lower half; the map beside the current
    // level, anywhere across the frame's middle band.
    const Rect home_box{0.3f * WINDOW.x, 0.35f * WINDOW.y, 0.4f * WINDOW.x, 0.3f * WINDOW.y};
    const Rect map_band{0, 0.2f * WINDOW.y, WINDOW.x, 0.7f * WINDOW.y};
    std::vector<Screens> all;
    for (const CompanionInfo& info : CompanionRoster::COMPANIONS) {
        all.push_back(screens_with(std::string(info.id)));
        const Screens& s = all.back();
        ASSERT_FALSE(s.home.empty()) << info.id;
        EXPECT_GT(differing(s.home, bare.home, home_box), 150) << info.id << " is missing from home";
        EXPECT_GT(differing(s.map, bare.map, map_band), 80) << info.id << " is missing from the map";
    }
    for (size_t i = 0; i < all.size(); ++i) {
        for (size_t j = i + 1; j < all.size(); ++j) {
            EXPECT_GT(differing(all[i].home, all[j].home, home_box), 60)
                << CompanionRoster::COMPANIONS[i].id << " looks like " << CompanionRoster::COMPANIONS[j].id;
        }
    }
}
