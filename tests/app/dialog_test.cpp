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
#include <tuple>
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
    s.gap = 1;
    std::map<std::string, Rect> boxes, primaries;
    std::vector<std::string> modes;
    auto shoot = [&](const std::string& kind) {
        return [&, kind](VantuApp& a, Platform& p) {
            modes.push_back(std::string(a.play()->nav().name()));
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
        [&](VantuApp& a, Platform& p) { modes.push_back(std::string(a.play()->nav().name())); tap_button(a, p, "primary"); }, wait,
        [&](VantuApp& a, Platform& p) { modes.push_back(std::string(a.play()->nav().name())); tap(a, p, home_button(a, "play")); }, wait,
        [&](VantuApp& a, Platform& p) {
            modes.push_back(std::string(a.play()->nav().name()));
            const Vec2 n = a.map().node_centre(1);
            tap(a, p, {n.x + a.frame_rect().x - 2, n.y + a.frame_rect().y - 2, 4, 4});
        },
        wait,
        [&](VantuApp& a, Platform& p) { modes.push_back(std::string(a.play()->nav().name())); tap_pause(a, p); }, wait, shoot("pause"),
        [](VantuApp& a, Platform& p) { tap_button(a, p, "primary"); }, wait,  // Resume
        [&](VantuApp& a, Platform&) {
            modes.push_back(std::string(a.play()->nav().name()));
            a.modal(Mode::win, ModalData{2, 60, false, ""});
        },
        wait, shoot("win"),
        [](VantuApp& a, Platform& p) { tap_button(a, p, "primary"); }, wait,  // Next
        [&](VantuApp& a, Platform&) {
            modes.push_back(std::string(a.play()->nav().name()) + ":" + std::to_string(a.play()->level));
            a.modal(Mode::loss, ModalData{1, 0, false, "danger"});
        },
        wait, shoot("loss"),
        [](VantuApp& a, Platform& p) { tap_button(a, p, "map"); }, wait,
        [&](VantuApp& a, Platform&) { modes.push_back(std::string(a.play()->nav().name())); },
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

namespace {

// One row of the action table: the state before (set on the play controller, then the dialog
// opened as the game opens it), the control tapped, and what must hold after.
struct ActionCase {
    const char* name;
    const char* kind;  // the dialog opened first
    std::function<void(VantuPlay&)> before;
    const char* tap;   // the control's action id
    std::function<void(VantuApp&, const OnDisk&)> after;
};

void open_for(VantuApp& a, const std::string& kind) {
    if (kind == "win") a.modal(Mode::win, ModalData{3, 85, false, ""});
    else if (kind == "loss") a.modal(Mode::loss, ModalData{1, 0, false, "moves"});
    else a.modal(*mode_named(kind), {});
}

void at_level(VantuPlay& p, int level, int unlocked) {
    p.level = level;
    p.start();
    p.unlocked = unlocked;
}

}  // namespace

TEST(Dialogs, EveryActionIdChangesTheGameAndTheSaveFileAsItShould) {
    const ActionCase cases[] = {
        {"a launcher too dear", "customize", [](VantuPlay& p) { p.coins = 850; }, "shooter:5",
         [](VantuApp& a, const OnDisk&) {
             EXPECT_EQ(a.last_toast(), "Need 50 more coins");
             EXPECT_EQ(a.play()->coins, 850);
             EXPECT_EQ(std::count(a.play()->owned_shooters.begin(), a.play()->owned_shooters.end(), 5), 0);
             EXPECT_EQ(a.play()->shooter_ix, 3);
         }},
        {"a launcher bought and chosen", "customize", [](VantuPlay& p) { p.coins = 950; }, "shooter:5",
         [](VantuApp& a, const OnDisk& f) {
             EXPECT_EQ(a.play()->coins, 50);
             EXPECT_EQ(a.play()->shooter_ix, 5);
             EXPECT_EQ(f.num("qv-coins"), 50);
             EXPECT_EQ(f.num("qv-shooter"), 5);
             const auto owned = f.list("qv-shooters-owned");
             EXPECT_EQ(std::count(owned.begin(), owned.end(), 5), 1);
             EXPECT_EQ(a.dialog().texts.title, "50");  // the balance in the title follows
         }},
        {"an owned launcher chosen", "customize", {}, "shooter:1",
         [](VantuApp& a, const OnDisk& f) {
             EXPECT_EQ(a.play()->shooter_ix, 1);
             EXPECT_EQ(f.num("qv-shooter"), 1);
         }},
        {"a companion chosen", "customize", {}, "companion:mint",
         [](VantuApp& a, const OnDisk& f) {
             EXPECT_EQ(a.play()->companion_id, "mint");
             EXPECT_EQ(f.text("qv-companion"), "mint");
             EXPECT_EQ(a.home().companion, "mint");
         }},
        {"sound switched on", "settings", {}, "sw:sound",
         [](VantuApp& a, const OnDisk& f) {
             EXPECT_TRUE(a.sound_on());
             EXPECT_TRUE(a.dialog().sound_on);
             EXPECT_EQ(f.text("lumbrel-nature-sound"), "on");
         }},
        {"vibration switched off", "settings", {}, "sw:vibration",
         [](VantuApp& a, const OnDisk& f) {
             EXPECT_FALSE(a.vibration_on());
             EXPECT_EQ(f.text("lumbrel-vibration"), "off");
         }},
        {"music chip off", "pause", {}, "chip:music",
         [](VantuApp& a, const OnDisk& f) {
             EXPECT_FALSE(a.music_on());
             EXPECT_EQ(f.text("lumbrel-music"), "off");
             EXPECT_EQ(a.play()->mode(), Mode::pause);
         }},
        {"settings' x goes home", "settings", {}, "close",
         [](VantuApp& a, const OnDisk&) { EXPECT_EQ(a.play()->mode(), Mode::home); }},
        {"customize's Done goes back to settings", "customize", {}, "primary",
         [](VantuApp& a, const OnDisk&) { EXPECT_EQ(a.modal_kind(), "settings"); }},
        {"how to play's x goes back to settings", "help", {}, "close",
         [](VantuApp& a, const OnDisk&) { EXPECT_EQ(a.modal_kind(), "settings"); }},
        {"restart from pause", "pause", [](VantuPlay& p) { p.level_start_score = 100, p.score = 700; }, "secondary",
         [](VantuApp& a, const OnDisk&) {
             EXPECT_EQ(a.play()->mode(), Mode::play);
             EXPECT_EQ(a.play()->score, 100);
             EXPECT_EQ(a.modal_kind(), "");
         }},
        {"pause's x goes back to play", "pause", {}, "close",
         [](VantuApp& a, const OnDisk&) {
             EXPECT_EQ(a.play()->mode(), Mode::play);
             EXPECT_EQ(a.modal_kind(), "");
         }},
        {"quit level from pause", "pause", {}, "quit",
         [](VantuApp& a, const OnDisk&) { EXPECT_EQ(a.play()->mode(), Mode::map); }},
        {"+5 moves refused below 900 coins", "loss", [](VantuPlay& p) { p.coins = 899, p.moves_left = 0; }, "continue",
         [](VantuApp& a, const OnDisk&) {
             EXPECT_EQ(a.play()->mode(), Mode::loss);
             EXPECT_EQ(a.play()->coins, 899);
             EXPECT_EQ(a.last_toast(), "Need 1 more coins") << "the greyed button says what is missing";
         }},
        {"+5 moves bought", "loss", [](VantuPlay& p) { p.coins = 900, p.moves_left = 0; }, "continue",
         [](VantuApp& a, const OnDisk& f) {
             EXPECT_EQ(a.play()->mode(), Mode::play);
             EXPECT_EQ(a.play()->moves_left, 5);
             EXPECT_EQ(a.play()->coins, 0);
             EXPECT_EQ(f.num("qv-coins"), 0);
         }},
        {"loss's x goes to the map", "loss", {}, "close",
         [](VantuApp& a, const OnDisk&) { EXPECT_EQ(a.play()->mode(), Mode::map); }},
        {"Next after level 15 enters the second world", "win", [](VantuPlay& p) { at_level(p, 15, 16); }, "primary",
         [](VantuApp& a, const OnDisk&) {
             EXPECT_EQ(a.play()->level, 16);
             EXPECT_EQ(a.last_toast(), "Welcome to Moonlit Garden");
         }},
        {"Next after level 3", "win", [](VantuPlay& p) { at_level(p, 3, 4); }, "primary",
         [](VantuApp& a, const OnDisk&) {
             EXPECT_EQ(a.play()->level, 4);
             EXPECT_EQ(a.last_toast(), "Welcome to level 4");
         }},
        {"Next after the last level", "win", [](VantuPlay& p) { at_level(p, 60, 61); }, "primary",
         [](VantuApp& a, const OnDisk&) {
             EXPECT_EQ(a.play()->level, 61);
             EXPECT_EQ(a.play()->mode(), Mode::play);
         }},
        {"the Map link moves the marker on", "win", [](VantuPlay& p) { at_level(p, 5, 6); }, "map",
         [](VantuApp& a, const OnDisk&) {
             EXPECT_EQ(a.play()->mode(), Mode::map);
             EXPECT_EQ(a.map().level, 6);
         }},
        {"the Map link never passes unlocked", "win", [](VantuPlay& p) { at_level(p, 5, 5); }, "map",
         [](VantuApp& a, const OnDisk&) { EXPECT_EQ(a.map().level, 5); }},
    };
    ShellScript s;
    s.name = "actions";
    s.gap = 1;
    size_t checked = 0;  // rows whose checks ran (the script reached its end)
    for (const ActionCase& c : cases) {
        s.steps.push_back([&c](VantuApp& a, Platform&) {
            if (c.before) c.before(*a.play());
            open_for(a, c.kind);
        });
        s.steps.push_back([&c](VantuApp& a, Platform& p) {
            SCOPED_TRACE(c.name);
            const Rect r = a.dialog_button(c.tap);
            EXPECT_FALSE(r.empty()) << c.name << ": no control " << c.tap;
            tap(a, p, r);
        });
        s.steps.push_back([&](VantuApp& a, Platform&) {
            SCOPED_TRACE(c.name);
            a.flush_save();  // the writer thread has the latest save on disk
            c.after(a, OnDisk(s.save_path()));
            ++checked;
            a.close_modal();
            a.play()->nav().go(NavEvent::resumed);
        });
    }
    ASSERT_TRUE(s.run());
    EXPECT_EQ(checked, std::size(cases));
}

// "+5 Moves" is offered only when the moves ran out: a board that reached the line would lose
// again at its next landing, so the moves would be bought for nothing. The loss comes through
// the play controller as a real one does; the button is tapped where it was drawn.
TEST(Dialogs, FiveMoreMovesOnlyForALevelLostForWantOfMoves) {
    struct Case {
        const char* name;
        const char* reason;
        long long coins;
        bool offered;
        Mode after;  // the mode once the button (if any) was tapped
        long long coins_after;
        int moves_after;
        const char* toast;  // "" for none
    };
    const Case cases[] = {
        {"out of moves with 900 coins", "moves", 900, true, Mode::play, 0, 5, ""},
        {"out of moves with 550 coins", "moves", 550, true, Mode::loss, 550, 0, "Need 350 more coins"},
        {"out of moves with none", "moves", 0, true, Mode::loss, 0, 0, "Need 900 more coins"},
        {"line reached with 5000 coins", "danger", 5000, false, Mode::loss, 5000, 0, ""},
        {"line reached with 550 coins", "danger", 550, false, Mode::loss, 550, 0, ""},
    };
    ShellScript s;
    s.name = "more-moves";
    s.gap = 8;  // a step's frames outlast a toast's fade-in
    size_t checked = 0;
    for (const Case& c : cases) {
        s.steps.push_back([&c](VantuApp& a, Platform&) {
            a.close_modal();
            a.toast("");  // no message left from the row before
            at_level(*a.play(), 4, 4);
            a.play()->coins = c.coins, a.play()->moves_left = 0;
            a.play()->show_loss(c.reason);
        });
        s.steps.push_back([&c](VantuApp& a, Platform& p) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(a.modal_kind(), "loss");
            const Rect button = a.dialog_button("continue");
            EXPECT_EQ(!button.empty(), c.offered);
            tap(a, p, button);
        });
        s.steps.push_back([&](VantuApp& a, Platform&) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(a.play()->mode(), c.after);
            EXPECT_EQ(a.play()->coins, c.coins_after);
            EXPECT_EQ(a.play()->moves_left, c.moves_after);
            EXPECT_EQ(a.last_toast(), c.toast);
            ++checked;
        });
        // What the button answered is seen over the dialog: the toast's dark plate is drawn on top.
        s.steps.push_back([&](VantuApp& a, Platform& p) {
            if (*c.toast != '\0') p.save_frame_png(s.shot_path("toast"));
            (void)a;
        });
        s.steps.push_back([&](VantuApp& a, Platform&) {
            if (*c.toast == '\0') return;
            SCOPED_TRACE(c.name);
            const Image img = load_image(s.shot_path("toast")).value_or(Image{});
            ASSERT_GT(img.width(), 0);
            const Rect plate = FieldUi::toast_layout(c.toast, a.overlay().size).plate;
            const Rect f = a.frame_rect(), pf = a.field_rect();
            const Color px = img.get(int(f.x + pf.x + plate.x + 8), int(f.y + pf.y + plate.y + plate.h / 2));
            EXPECT_LT(px.r + px.g + px.b, 0.6f) << "the plate at " << px.r << "," << px.g << "," << px.b;
        });
    }
    ASSERT_TRUE(s.run());
    EXPECT_EQ(checked, std::size(cases));
}

// On the map a locked node says what opens it, and Escape goes back home as the home button does.
TEST(Dialogs, TheMapSaysWhatALockedLevelNeedsAndEscapeLeavesIt) {
    ShellScript s;
    s.name = "map-locked";
    s.gap = 2;
    std::vector<std::string> seen;
    s.steps = {
        [](VantuApp& a, Platform& p) { tap(a, p, home_button(a, "play")); },
        [](VantuApp& a, Platform& p) {
            const Vec2 n = a.map().node_centre(2);
            tap(a, p, {n.x + a.frame_rect().x - 2, n.y + a.frame_rect().y - 2, 4, 4});
        },
        [&](VantuApp& a, Platform& p) {
            seen.push_back(std::string(a.play()->nav().name()) + ": " + a.last_toast());
            key(a, p, Key::ESCAPE);
        },
        [&](VantuApp& a, Platform&) { seen.push_back(std::string(a.play()->nav().name())); },
    };
    ASSERT_TRUE(s.run());
    EXPECT_EQ(seen, (std::vector<std::string>{"map: Level 2 is locked: win level 1 first", "home"}));
}

TEST(Dialogs, TheDailyChestOpensOncePerUtcDay) {
    // 2026-03-14 23:59 UTC, then 00:00 the next day: the chest gives 50 coins on each day once.
    const double day = 86400000.0, evening = 20526 * day + (23 * 60 + 59) * 60000.0;
    double now = evening;
    ShellScript s;
    s.name = "chest";
    s.gap = 1;
    s.configure = [&now](AppConfig& cfg) { cfg.utc_ms = [&now] { return now; }; };
    std::vector<long long> coins;
    std::vector<bool> ready;
    auto note = [&](VantuApp& a) {
        coins.push_back(a.play()->coins);
        ready.push_back(a.home().chest_ready);
    };
    s.steps = {
        [&](VantuApp& a, Platform& p) { note(a); tap(a, p, home_button(a, "chest")); },
        [&](VantuApp& a, Platform& p) { note(a); tap(a, p, home_button(a, "chest")); },  // again: nothing
        [&](VantuApp& a, Platform& p) {
            note(a);
            a.flush_save();
            EXPECT_EQ(OnDisk(s.save_path()).text("qv-chest"), "2026-03-14");
            now = evening + 60000;  // midnight
            tap(a, p, home_button(a, "settings"));
        },
        [&](VantuApp& a, Platform& p) { tap_button(a, p, "close"); },  // back home: the chest is ready again
        [&](VantuApp& a, Platform& p) { note(a); tap(a, p, home_button(a, "chest")); },
        [&](VantuApp& a, Platform&) { note(a); },
    };
    ASSERT_TRUE(s.run());
    EXPECT_EQ(coins, (std::vector<long long>{0, 50, 50, 50, 100}));
    EXPECT_EQ(ready, (std::vector<bool>{true, false, false, true, false}));
    EXPECT_EQ(OnDisk(s.save_path()).text("qv-chest"), "2026-03-15");
    EXPECT_EQ(OnDisk(s.save_path()).num("qv-coins"), 100);
}

TEST(Dialogs, FocusLossEscapeAndTheVolumeSlider) {
    ShellScript s;
    s.name = "focus";
    s.gap = 1;
    std::vector<std::string> kinds;
    auto note = [&](VantuApp& a) { kinds.push_back(std::string(a.play()->nav().name()) + "/" + a.modal_kind()); };
    auto in_window = [](VantuApp& a, Rect r) { return Rect{r.x + a.frame_rect().x, r.y + a.frame_rect().y, r.w, r.h}; };
    // A drag on the settings' volume slider from 15 % to `to` of its track.
    auto drag = [&](VantuApp& a, Platform& p, float to) {
        const Rect t = in_window(a, a.dialog().slider());
        const Vec2 from{t.x + t.w * 0.15f, t.y + t.h / 2};
        a.input(p, pointer_at(PointerAction::PRESS, from));
        a.input(p, pointer_at(PointerAction::MOTION, {t.x + t.w * to, from.y}));
        a.input(p, pointer_at(PointerAction::RELEASE, {t.x + t.w * to, from.y}));
    };
    s.steps = {
        [&](VantuApp& a, Platform& p) { note(a); a.focus_changed(p, false); },  // on home: no dialog
        [&](VantuApp& a, Platform& p) { note(a); tap(a, p, home_button(a, "play")); },
        [&](VantuApp& a, Platform& p) {
            const Vec2 n = a.map().node_centre(1);
            tap(a, p, {n.x + a.frame_rect().x - 2, n.y + a.frame_rect().y - 2, 4, 4});
        },
        [&](VantuApp& a, Platform& p) { note(a); a.focus_changed(p, false); },  // in play: paused
        [&](VantuApp& a, Platform& p) { note(a); key(a, p, Key::ESCAPE); },     // Escape resumes
        [&](VantuApp& a, Platform& p) { note(a); key(a, p, Key::ESCAPE); },     // and pauses again
        [&](VantuApp& a, Platform& p) { note(a); tap_button(a, p, "chip:music"); },
        [&](VantuApp& a, Platform& p) { EXPECT_FALSE(a.music_on()); tap_button(a, p, "quit"); },
        [&](VantuApp& a, Platform& p) { note(a); tap(a, p, in_window(a, a.map().home_rect())); },
        [&](VantuApp& a, Platform& p) { note(a); tap(a, p, home_button(a, "settings")); },
        [&](VantuApp& a, Platform& p) { drag(a, p, 0.4f); },  // sound off: the slider stays put
        [&](VantuApp& a, Platform& p) {
            EXPECT_EQ(a.music_pct(), 15);
            EXPECT_FALSE(a.dialog().dragging());
            tap_button(a, p, "sw:sound");
        },
        [&](VantuApp& a, Platform& p) { drag(a, p, 0.4f); },
        [&](VantuApp& a, Platform&) { note(a); },
    };
    ASSERT_TRUE(s.run());
    EXPECT_EQ(kinds, (std::vector<std::string>{"home/", "home/", "play/", "pause/pause", "play/", "pause/pause",
                                               "map/", "home/", "settings/settings"}));
    // Raising the volume with the music switched off switches it on; both are saved.
    const OnDisk f(s.save_path());
    EXPECT_EQ(f.num("lumbrel-ambience"), 40);
    EXPECT_EQ(f.text("lumbrel-music"), "on");
    EXPECT_EQ(f.text("lumbrel-nature-sound"), "on");
}

TEST(Dialogs, ANewBestIsSavedTheMomentItIsReached) {
    // Two blue bubbles over the launcher and a blue shot straight up: a pop, points, and the
    // best on disk while the level is still being played.
    ShellScript s;
    s.name = "best";
    s.gap = 1;
    s.configure = [](AppConfig& cfg) { cfg.home = false; };
    s.setup = [](VantuApp& a, Platform&) {
        SoloLevel lv;
        for (int c = 0; c < 10; ++c) lv.board.push_back({0, c, c == 4 || c == 5 ? 0 : 1 + c % 2, BubbleKind::plain});
        lv.moves = 20;
        lv.colors = 3;
        a.play()->start_level(lv);
        a.play()->current = 0;
    };
    int64_t score = 0;
    std::string mode;
    s.steps.push_back([](VantuApp& a, Platform& p) { tap(a, p, {198, 298, 4, 4}); });
    for (int i = 0; i < 60; ++i) s.steps.push_back([](VantuApp&, Platform&) {});  // the flight and the pops
    s.steps.push_back([&](VantuApp& a, Platform&) { score = a.play()->score, mode = std::string(a.play()->nav().name()); });
    ASSERT_TRUE(s.run());
    EXPECT_EQ(mode, "play");
    ASSERT_GT(score, 0);
    EXPECT_EQ(OnDisk(s.save_path()).num("lumbrel-best"), score);
}

namespace {

// Every dialog the game opens, with the texts it opens them with.
// (The race result stays open only during a race; its texts are checked on the view alone.)
const char* const EVERY_KIND[] = {"settings", "customize", "help", "pause", "win", "loss", "loss-line"};

void open_kind(VantuApp& a, std::string_view kind) {
    if (kind == "win") a.modal(Mode::win, ModalData{3, 85, true, ""});
    else if (kind == "loss") a.modal(Mode::loss, ModalData{1, 0, false, "moves"});
    else if (kind == "loss-line") a.modal(Mode::loss, ModalData{1, 0, false, "danger"});
    else a.modal(*mode_named(kind), {});
}

ModalTexts race_result_texts() {
    ModalTexts t;
    t.eyebrow = "You lose", t.copy = "Time's up: your rival had fewer bubbles left.";
    t.score_you = 0, t.score_rival = 1200, t.rival_label = "Pip", t.primary = "Play again", t.link = "Home";
    return t;
}

bool inside(const Rect& outer, const Rect& r) {
    return r.x >= outer.x - 0.01f && r.y >= outer.y - 0.01f && r.right() <= outer.right() + 0.01f &&
           r.bottom() <= outer.bottom() + 0.01f;
}

}  // namespace

TEST(Dialogs, EveryKindFitsEveryPortraitFrameAndKeepsItsSizeWhereItCan) {
    // Phone frames down to 320 x 569 and a desktop window: the whole dialog (ribbon, close
    // button, stars) and every control lie inside the frame. A dialog is only ever scaled
    // down, never below three quarters, and on a tall frame every kind keeps its own size.
    struct Frame {
        int w, h;
        bool all_full_size;
    };
    for (const Frame f : {Frame{320, 569, false}, Frame{360, 640, false}, Frame{480, 853, true}, Frame{1280, 800, true}}) {
        ShellScript s;
        s.name = "fit-" + std::to_string(f.w);
        s.width = f.w, s.height = f.h;
        s.gap = 1;
        for (const char* kind : EVERY_KIND) {
            s.steps.push_back([kind](VantuApp& a, Platform&) { open_kind(a, kind); });
            s.steps.push_back([kind, f](VantuApp& a, Platform&) {
                const ModalView& d = a.dialog();
                const Rect frame{0, 0, a.frame_rect().w, a.frame_rect().h};
                const std::string at = std::string(kind) + " at " + std::to_string(f.w) + "x" + std::to_string(f.h);
                EXPECT_TRUE(inside(frame, d.extent())) << at << ": the dialog runs out of the frame";
                EXPECT_GE(d.fit_scale(), 0.75f) << at;
                if (f.all_full_size) {
                    EXPECT_EQ(d.fit_scale(), 1.0f) << at;
                }
                ASSERT_FALSE(d.drawn().empty()) << at;
                for (const ModalView::Drawn& b : d.drawn()) {
                    EXPECT_TRUE(inside(frame, b.rect)) << at << ": control " << b.id << " is cut off";
                }
                a.close_modal();
            });
        }
        ASSERT_TRUE(s.run()) << f.w;
        ModalView result;
        result.frame = {s.width < 600 ? float(f.w) : 400.0f, float(f.h)};
        result.open("race-result", race_result_texts());
        EXPECT_TRUE(inside({0, 0, result.frame.x, result.frame.y}, result.extent())) << "race-result at " << f.w;
    }
}

TEST(Dialogs, AScaledDialogTakesTapsWhereItsControlsAreDrawn) {
    // Customize is scaled down on a 320 x 569 phone: a tap on a companion's cell picks it, and
    // "Done", drawn at the very bottom, goes back to settings.
    ShellScript s;
    s.name = "fit-taps";
    s.width = 320, s.height = 569;
    s.gap = 1;
    float scale = 0;
    s.steps = {
        [](VantuApp& a, Platform& p) { tap(a, p, home_button(a, "settings")); },
        [](VantuApp& a, Platform& p) { tap_button(a, p, "customize"); },
        [&](VantuApp& a, Platform& p) {
            scale = a.dialog().fit_scale();
            tap_button(a, p, "companion:berry");
        },
        [](VantuApp& a, Platform& p) {
            EXPECT_EQ(a.play()->companion_id, "berry");
            tap_button(a, p, "primary");
        },
        [](VantuApp& a, Platform&) { EXPECT_EQ(a.modal_kind(), "settings"); },
    };
    ASSERT_TRUE(s.run());
    EXPECT_LT(scale, 1.0f) << "customize fits a 569-high frame unscaled: this test no longer covers a scaled dialog";
}

TEST(Dialogs, AnOpenDialogBlursWhatIsBehindItOnceAndPaintsLittle) {
    // A won level's dialog over the field, held open for a while, then the next level's pause
    // dialog: each takes its blurred backdrop on its first frame and then only draws it.
    ShellScript s;
    s.name = "backdrop";
    s.gap = 1;
    s.configure = [](AppConfig& cfg) { cfg.home = false; };
    struct Seen {
        FrameStats frame;
        uint64_t renders;
    };
    std::vector<Seen> win, pause;
    uint64_t before = 0;
    s.steps.push_back([&](VantuApp& a, Platform&) {
        before = a.dialog().backdrop_renders();
        a.modal(Mode::win, ModalData{3, 85, false, ""});
    });
    for (int i = 0; i < 24; ++i) {
        s.steps.push_back([&](VantuApp& a, Platform& p) { win.push_back({p.canvas().stats(), a.dialog().backdrop_renders()}); });
    }
    s.steps.push_back([](VantuApp& a, Platform& p) { tap_button(a, p, "primary"); });  // Next
    for (int i = 0; i < 3; ++i) s.steps.push_back([](VantuApp&, Platform&) {});
    s.steps.push_back([](VantuApp& a, Platform& p) { tap_pause(a, p); });
    for (int i = 0; i < 8; ++i) {
        s.steps.push_back([&](VantuApp& a, Platform& p) { pause.push_back({p.canvas().stats(), a.dialog().backdrop_renders()}); });
    }
    ASSERT_TRUE(s.run());
    for (const auto& [name, seen, taken] : {std::tuple{"win", &win, before + 1}, std::tuple{"pause", &pause, before + 2}}) {
        ASSERT_GT(seen->size(), 3u) << name;
        // The first entry is the frame that opened the dialog; every later one is a kept frame.
        for (size_t i = 1; i < seen->size(); ++i) {
            const Seen& k = (*seen)[i];
            EXPECT_EQ(k.renders, taken) << name << " frame " << i << ": the backdrop is taken once";
            EXPECT_LT(k.frame.draw_calls, 40u) << name << " frame " << i;
            EXPECT_LT(k.frame.pixels, 3 * k.frame.frame_pixels) << name << " frame " << i << ": painted area";
            EXPECT_GT(k.frame.pixels, k.frame.frame_pixels) << name << " frame " << i << ": the backdrop covers the frame";
        }
    }
}
