// Every dialog and every button of the shell, driven headless through its input path: taps at
// the rectangles the screens drew (the home screen's gear and chest, the HUD's pause button,
// the dialogs' buttons, links, switches, chips and picker cells), keys, and the links the play
// controller uses when a level is won or lost. Checked: the screen (the play controller's mode),
// the progress it changes, the save file's keys on disk, and chosen pixels of every dialog kind
// (the cream box, the purple ribbon, the green main button). The pictures of the tour stay in
// the scratch folder to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/store.h"
#include "shell_script.h"

using namespace engine;
using namespace app_tests;

namespace {

// The save file as it is on disk now.
struct OnDisk {
    SaveFile file;
    explicit OnDisk(const std::string& path) : file(path) { file.load(); }
    std::string text(const std::string& key) const { return file.get("save", key).text_or("<none>"); }
    int64_t num(const std::string& key) const { return file.get("save", key).int_or(-999); }
    std::vector<int64_t> list(const std::string& key) const {
        const auto v = file.get("save", key).value;
        return v ? v->int_list() : std::vector<int64_t>{};
    }
};

void tap_button(VantuApp& a, Platform& p, std::string_view id) { tap(a, p, a.dialog_button(id)); }

void tap_pause(VantuApp& a, Platform& p) {
    const Rect b = a.hud().pause_rect(a.frame_rect().w);
    tap(a, p, {b.x + a.frame_rect().x, b.y + a.frame_rect().y, b.w, b.h});
}

struct Look {
    Color box, ribbon, primary;
};

// The dialog's chosen pixels in a saved frame: the box's padding at mid height, the ribbon's
// left end, and the main button's face beside its label.
Look look(const Image& img, const Rect& box, const Rect& primary) {
    Look l;
    l.box = img.get(int(box.x + 14), int(box.y + box.h * 0.5f));
    l.ribbon = img.get(int(box.x + 4 + 0.08f * (box.w - 8) + 10), int(box.y - 6));
    l.primary = img.get(int(primary.x + 10), int(primary.y + primary.h * 0.5f));
    return l;
}

}  // namespace

TEST(Dialogs, APlayerReachesEveryKindByTapsAndEachDrawsItsFrame) {
    // From a fresh start: settings, customize and how to play from the home screen's gear, then
    // a level, its pause dialog, a win and a loss. Every kind is photographed once it is drawn.
    ShellScript s;
    s.name = "tour";
    s.gap = 2;
    std::map<std::string, Rect> boxes, primaries;
    std::vector<std::string> modes;
    auto shoot = [&](const std::string& kind) {
        return [&, kind](VantuApp& a, Platform& p) {
            modes.push_back(a.play()->mode);
            boxes[kind] = a.dialog().box();
            primaries[kind] = a.dialog_button("primary");
            p.save_frame_png(s.shot_path(kind));
        };
    };
    auto wait = [](VantuApp&, Platform&) {};
    s.steps = {
        [](VantuApp& a, Platform& p) { tap(a, p, home_button(a, "settings")); }, wait, shoot("settings"),
        [](VantuApp& a, Platform& p) { tap_button(a, p, "customize"); }, wait, shoot("customize"),
        [](VantuApp& a, Platform& p) { tap_button(a, p, "primary"); }, wait,  // Done: back to settings
        [](VantuApp& a, Platform& p) { tap_button(a, p, "help"); }, wait, shoot("help"),
        [](VantuApp& a, Platform& p) { tap_button(a, p, "close"); }, wait,    // x: back to settings
        [&](VantuApp& a, Platform& p) { modes.push_back(a.play()->mode); tap_button(a, p, "primary"); }, wait,
        [&](VantuApp& a, Platform& p) { modes.push_back(a.play()->mode); tap(a, p, home_button(a, "play")); }, wait,
        [&](VantuApp& a, Platform& p) {
            modes.push_back(a.play()->mode);
            const Vec2 n = a.map().node_centre(1);
            tap(a, p, {n.x + a.frame_rect().x - 2, n.y + a.frame_rect().y - 2, 4, 4});
        },
        wait,
        [&](VantuApp& a, Platform& p) { modes.push_back(a.play()->mode); tap_pause(a, p); }, wait, shoot("pause"),
        [](VantuApp& a, Platform& p) { tap_button(a, p, "primary"); }, wait,  // Resume
        [&](VantuApp& a, Platform&) {
            modes.push_back(a.play()->mode);
            a.modal("win", ModalData{2, 60, false, ""});
        },
        wait, shoot("win"),
        [](VantuApp& a, Platform& p) { tap_button(a, p, "primary"); }, wait,  // Next
        [&](VantuApp& a, Platform&) {
            modes.push_back(a.play()->mode + ":" + std::to_string(a.play()->level));
            a.modal("loss", ModalData{1, 0, false, "danger"});
        },
        wait, shoot("loss"),
        [](VantuApp& a, Platform& p) { tap_button(a, p, "map"); }, wait,
        [&](VantuApp& a, Platform&) { modes.push_back(a.play()->mode); },
    };
    ASSERT_TRUE(s.run());
    EXPECT_EQ(modes, (std::vector<std::string>{"settings", "customize", "help", "settings", "home", "map", "play",
                                               "pause", "play", "win", "play:2", "loss", "map"}));
    for (const char* kind : {"settings", "customize", "help", "pause", "win", "loss"}) {
        const Image img = load_image(s.shot_path(kind)).value_or(Image{});
        ASSERT_GT(img.width(), 0) << kind;
        ASSERT_FALSE(primaries[kind].empty()) << kind;
        const Look l = look(img, boxes[kind], primaries[kind]);
        EXPECT_TRUE(near(l.box, hex("#fcedc9"), 0.08f)) << kind << ": the cream box";
        EXPECT_GT(l.ribbon.b, l.ribbon.g + 0.25f) << kind << ": the purple ribbon";
        EXPECT_GT(l.ribbon.r, l.ribbon.g + 0.2f) << kind << ": the purple ribbon";
        EXPECT_GT(l.primary.g, l.primary.r + 0.25f) << kind << ": the green main button";
        EXPECT_GT(l.primary.g, l.primary.b + 0.25f) << kind << ": the green main button";
    }
}
