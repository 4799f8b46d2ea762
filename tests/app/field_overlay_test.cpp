// The field overlay in the real shell, headless: boosters chosen by tap from the buttons and
// the drawer, refused without stock; toasts and announcements with their timing and cue; the HUD
// keeping clear of the top row of bubbles at every frame size, and moving down with a notch.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_run.h"
#include "art/kit.h"
#include "rules/geometry.h"

using namespace engine;
using namespace app_tests;

namespace {

// Every cue the controller plays, as "name" or "name(a)".
struct CueLog final : PlaySounds {
    std::vector<std::string> cues;
    void play(std::string_view cue, std::optional<int> a, std::optional<int>) override {
        cues.push_back(std::string(cue) + (a ? "(" + std::to_string(*a) + ")" : ""));
    }
};

// The window point of a field point (solo play: the field fills the frame).
Vec2 window_of(VantuApp& a, Vec2 field) {
    const Rect f = a.frame_rect(), pf = a.field_rect();
    return {f.x + pf.x + field.x, f.y + pf.y + field.y};
}

// Runs that look at state rather than pixels use a small window: the frames cost less.
constexpr Vec2 SMALL{225, 400};

Vec2 centre(Rect r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

void tap(VantuApp& a, Platform& p, Vec2 window) {
    a.input(p, pointer(PointerAction::PRESS, window));
    a.input(p, pointer(PointerAction::RELEASE, window));
}

// A level with a wide top row, so an aimed shot straight up lands quickly.
SoloLevel top_row() {
    SoloLevel lv;
    for (int c = 0; c < 10; ++c) lv.board.push_back({0, c, c % 3, BubbleKind::plain});
    lv.moves = 20;
    lv.colors = 3;
    return lv;
}

}  // namespace

// Open the drawer, take the lightning, fire: the booster rides the shot and its stock falls.
TEST(FieldOverlay, DrawerBoosterArmsTheNextShotAndIsUsedUp) {
    CueLog cues;
    bool drawer_after_toggle = false, drawer_after_pick = true;
    std::string armed, armed_after;
    int count_before = -1, count_after = -1;
    std::optional<Rect> hidden_before;
    std::vector<std::string> toggle_cues;
    run("drawer", 90, false,
        [&](VantuApp& a, Platform&) {
            a.play()->start_level(top_row());
            a.play()->booster_counts["lightning"] = 1;
            a.play()->audio = &cues;
        },
        [&](VantuApp& a, Platform& p, int f) {
            const FieldUi& o = a.overlay();
            if (f == 2) {
                hidden_before = o.booster_rect("lightning");
                tap(a, p, window_of(a, centre(o.toggle_rect())));
                drawer_after_toggle = o.drawer_open;
                toggle_cues = cues.cues;
            }
            if (f == 4) {
                count_before = a.play()->booster_counts.at("lightning");
                tap(a, p, window_of(a, centre(*o.booster_rect("lightning"))));
                armed = a.play()->selected_booster;
                drawer_after_pick = o.drawer_open;
            }
            if (f == 30) tap(a, p, a.plane_to_window({200, 300}));  // straight up
            if (f == 89) {
                count_after = a.play()->booster_counts.at("lightning");
                armed_after = a.play()->selected_booster;
            }
        },
        {}, SMALL);
    EXPECT_FALSE(hidden_before.has_value()) << "the drawer's boosters hide while it is shut";
    EXPECT_TRUE(drawer_after_toggle);
    EXPECT_EQ(toggle_cues, (std::vector<std::string>{"toggle"})) << "the drawer clicks as it opens";
    EXPECT_EQ(armed, "lightning");
    EXPECT_FALSE(drawer_after_pick) << "taking a drawer booster closes the drawer";
    EXPECT_EQ(count_before, 1);
    EXPECT_EQ(count_after, 0);
    EXPECT_EQ(armed_after, "");
}

// A booster with no stock is drawn greyed, takes the press, and arms nothing; a stocked one
// next to it still arms, and a second tap on it takes it back.
TEST(FieldOverlay, EmptyBoosterIsRefusedAndAStockedOneToggles) {
    std::vector<std::string> seen;
    const RunResult r = run("empty_bomb", 12, false,
        [&](VantuApp& a, Platform&) {
            a.play()->booster_counts["bomb"] = 0;
            a.play()->booster_counts["rainbow"] = 2;
        },
        [&](VantuApp& a, Platform& p, int f) {
            const FieldUi& o = a.overlay();
            if (f == 2) tap(a, p, window_of(a, centre(*o.booster_rect("bomb"))));
            if (f == 3) seen.push_back("after bomb: " + a.play()->selected_booster);
            if (f == 4) tap(a, p, window_of(a, centre(*o.booster_rect("rainbow"))));
            if (f == 5) seen.push_back("after rainbow: " + a.play()->selected_booster);
            if (f == 6) tap(a, p, window_of(a, centre(*o.booster_rect("rainbow"))));
            if (f == 7) seen.push_back("again: " + a.play()->selected_booster);
        });
    EXPECT_EQ(seen, (std::vector<std::string>{"after bomb: ", "after rainbow: rainbow", "again: "}));
    EXPECT_EQ(r.stats.shots_fired, 0) << "presses on the buttons never aim or fire";
    // The empty bomb's face is grey, the rainbow's blue.
    const Rect bomb{10, 711 - 62, 52, 52}, rainbow{70, 711 - 62, 52, 52};
    const Color grey = r.img.get(int(bomb.x + 8), int(bomb.y + bomb.h / 2));
    const Color blue = r.img.get(int(rainbow.x + 8), int(rainbow.y + rainbow.h / 2));
    EXPECT_LT(std::fabs(grey.r - grey.b), 0.12f) << grey.r << "," << grey.g << "," << grey.b;
    EXPECT_GT(blue.b - blue.r, 0.25f) << blue.r << "," << blue.g << "," << blue.b;
}

// A second toast 500 ms after the first replaces its text at once, without a new fade-in, and
// stays as long as its own text takes to read (toast_ms) after its own call.
TEST(FieldOverlay, NewerToastReplacesTheShownOne) {
    struct Seen {
        std::string text;
        float opacity = -1;
    };
    std::vector<Seen> seen;
    constexpr double FRAME_MS = 1000.0 / 60;
    const double hold = FieldUi::toast_ms("Second");
    EXPECT_GE(hold, FieldUi::TOAST_MS);
    EXPECT_GT(FieldUi::toast_ms("Cannot reach the room. Check your connection."), hold) << "longer texts stay longer";
    EXPECT_LE(FieldUi::toast_ms(std::string(500, 'x')), FieldUi::TOAST_MAX_MS);
    const int second = 32;
    const int still = second + int((hold - 40) / FRAME_MS);     // just before it fades
    const int fading = second + int((hold + 100) / FRAME_MS);  // halfway through the fade
    const int gone = second + int((hold + 260) / FRAME_MS);    // after it
    run("toasts", gone + 2, false, {}, [&](VantuApp& a, Platform&, int f) {
        const double now = VantuPlay::now();
        if (f == 2) a.toast("First");
        if (f == second) a.toast("Second");
        if (f == second || f == second + 1 || f == still || f == fading || f == gone) {
            seen.push_back({a.last_toast(), a.overlay().toast_opacity(now)});
        }
    }, {}, SMALL);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].text, "Second");
    EXPECT_FLOAT_EQ(seen[0].opacity, 1) << "the replacement keeps the running fade";
    EXPECT_FLOAT_EQ(seen[1].opacity, 1);
    EXPECT_FLOAT_EQ(seen[2].opacity, 1);
    EXPECT_GT(seen[3].opacity, 0);
    EXPECT_LT(seen[3].opacity, 1);
    EXPECT_EQ(seen[4].opacity, 0);
}

// A lasting toast (a lost connection, a failed save) stays until what it says no longer holds
// or the player taps it away; a tap beside it, or on a brief toast, is the field's as before.
TEST(FieldOverlay, LastingToastsStayUntilWithdrawnOrTappedAway) {
    std::vector<float> seen;
    int fired_on_brief = -1;
    run("lasting", 40 + int(FieldUi::TOAST_MAX_MS / (1000.0 / 60)), false, {},
        [&](VantuApp& a, Platform& p, int f) {
            const double now = VantuPlay::now();
            const FieldUi& o = a.overlay();
            const Rect plate = FieldUi::toast_layout(o.toast_text(), o.size).plate;
            if (f == 2) a.lasting_toast("Connection interrupted. Reconnecting\u2026");
            if (f == 20) tap(a, p, window_of(a, {o.size.x / 2, o.size.y - 8}));  // elsewhere (below the launcher: no shot)
            if (f == 22) seen.push_back(o.toast_opacity(now));
            if (f == 24 + int(FieldUi::TOAST_MAX_MS / (1000.0 / 60))) seen.push_back(o.toast_opacity(now));
            if (f == 26 + int(FieldUi::TOAST_MAX_MS / (1000.0 / 60))) tap(a, p, window_of(a, centre(plate)));
            if (f == 39 + int(FieldUi::TOAST_MAX_MS / (1000.0 / 60))) {
                seen.push_back(o.toast_opacity(now));
                a.lasting_toast("Progress cannot be saved");
                a.withdraw_toast();
                a.toast("3 bubbles cascade!");
                a.input(p, pointer(PointerAction::PRESS, window_of(a, centre(FieldUi::toast_layout(o.toast_text(), o.size).plate))));
                fired_on_brief = a.play()->aiming ? 1 : 0;
                a.input(p, pointer(PointerAction::RELEASE, window_of(a, centre(FieldUi::toast_layout(o.toast_text(), o.size).plate))));
            }
        },
        {}, SMALL);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FLOAT_EQ(seen[0], 1) << "a tap elsewhere leaves it";
    EXPECT_FLOAT_EQ(seen[1], 1) << "longer than any brief toast";
    EXPECT_EQ(seen[2], 0) << "tapped away";
    EXPECT_EQ(fired_on_brief, 1) << "a press on a brief toast aims";
}

// Every message the game shows, at the narrowest phone width and at a roomy one: wrapped onto
// a plate that stays inside the frame, every line inside the plate, nothing cut but a word
// too long for any line.
TEST(FieldOverlay, NoToastLeavesTheFrame) {
    const char* texts[] = {
        "Cannot reach the room. Check your connection.",
        "Connection interrupted. Reconnecting\u2026",
        "Tap \u00d7 again to leave the race",
        "Save file was damaged: a copy is kept",
        "Progress cannot be saved",
        "Need 350 more coins",
        "Need 900 more coins",
        "Welcome to Moonlit Garden",
        "Welcome to level 14",
        "1 bubble dropped!",
        "1,200 bubbles cascade!",
        "LIGHTNING earned!",
        "12 bubbles landed!",
        "Incoming \u00d712!",
        "Sent 12!",
        "5\u00d7 combo!",
        "Shot cancelled",
        "Level 60 is locked: win level 59 first",
        "Sound off",
        "The server is busy right now. Please try again in a moment.",
        "Too many requests from your address. Please slow down.",
        "Could not reach the game server (result 2, status 0).",
    };
    struct Width {
        Vec2 window;
        int lines_at_most;  // the longest text's lines: a message, never a wall of text
    };
    for (const Width w : {Width{{320, 568}, 4}, Width{{360, 640}, 3}, Width{{400, 711}, 3}}) {
        run("toast_fit_" + std::to_string(int(w.window.x)), 2, false, [&](VantuApp& a, Platform&) {
            const FieldUi& o = a.overlay();
            ASSERT_EQ(o.size.x, w.window.x);
            for (const char* text : texts) {
                SCOPED_TRACE(std::string(text) + " at " + std::to_string(int(w.window.x)));
                const FieldUi::ToastLayout t = FieldUi::toast_layout(text, o.size);
                EXPECT_GE(t.plate.x, FieldUi::TOAST_MARGIN - 0.5f);
                EXPECT_LE(t.plate.right(), o.size.x - FieldUi::TOAST_MARGIN + 0.5f);
                EXPECT_GE(t.size, FieldUi::TOAST_MIN_SIZE);
                EXPECT_LE(int(t.lines.size()), w.lines_at_most);
                std::string joined;
                for (const std::string& line : t.lines) {
                    EXPECT_LE(UiKit::text_width(line, t.size, "outfit"), t.plate.w) << line;
                    joined += (joined.empty() ? "" : " ") + line;
                }
                EXPECT_EQ(joined, text) << "wrapped, not cut";
            }
        }, {}, {}, w.window);
    }
}

// Announcements closer than 1.5 s are dropped unless forced; each shown one plays the combo cue
// with its tier and pops in on the overlay.
TEST(FieldOverlay, AnnouncementGateAndItsCue) {
    CueLog cues;
    std::vector<bool> shown;
    std::vector<std::string> texts;
    float scale_at_start = -1, scale_later = -1;
    run("announce", 200, false, [&](VantuApp& a, Platform&) { a.play()->audio = &cues; },
        [&](VantuApp& a, Platform&, int f) {
            if (f == 2) shown.push_back(a.announce("Combo x3", 2, false)), texts.push_back(a.overlay().announce_text());
            if (f == 3) scale_at_start = a.overlay().announce_scale(VantuPlay::now());
            if (f == 40) scale_later = a.overlay().announce_scale(VantuPlay::now());
            if (f == 32) shown.push_back(a.announce("Too soon", 1, false)), texts.push_back(a.overlay().announce_text());
            if (f == 62) shown.push_back(a.announce("Fever!", 4, true)), texts.push_back(a.overlay().announce_text());
            if (f == 190) shown.push_back(a.announce("Later", 1, false)), texts.push_back(a.overlay().announce_text());
        },
        {}, SMALL);
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(texts, (std::vector<std::string>{"Combo x3", "Combo x3", "Fever!", "Later"}));
    std::vector<std::string> combos;
    for (const std::string& c : cues.cues) {
        if (c.rfind("combo", 0) == 0) combos.push_back(c);
    }
    EXPECT_EQ(combos, (std::vector<std::string>{"combo(2)", "combo(4)", "combo(1)"}));
    EXPECT_GT(scale_at_start, 0.6f);
    EXPECT_LT(scale_at_start, 0.8f) << "it pops in from about two thirds of its size";
    EXPECT_FLOAT_EQ(scale_later, 1);
}

// At every frame size the shell lays out, no bubble of the top row lies under the plaque or the
// pause button, with or without a notch.
TEST(FieldOverlay, TopRowIsNeverUnderTheHud) {
    const Vec2 windows[] = {{400, 711}, {480, 853}, {390, 844}, {360, 640}, {320, 480}, {1920, 1080},
                            {1280, 720}, {800, 600}, {599, 1000}, {1024, 1366}};
    int checked = 0;
    for (float notch : {0.0f, 44.0f}) {
        run("top_row_" + std::to_string(int(notch)), 2, false, [&](VantuApp& a, Platform& p) {
            for (const Vec2 w : windows) {
                a.resized(p, w);
                const HudView& hud = a.hud();
                const Rect f = a.frame_rect();
                const auto to_window = [&](Rect r) { return Rect{f.x + r.x, f.y + r.y, r.w, r.h}; };
                const Rect covers[] = {to_window(hud.plaque_rect(f.w)), to_window(hud.pause_rect(f.w))};
                const float fit = a.plane_to_window({1, 0}).x - a.plane_to_window({0, 0}).x;
                for (int c = 0; c < 10; ++c) {
                    const FieldPoint q = VantuGeometry::point(0, c);
                    const Vec2 at = a.plane_to_window({float(q.x), float(q.y)});
                    const float r = float(VantuGeometry::R) * fit;
                    const Rect bubble{at.x - r, at.y - r, 2 * r, 2 * r};
                    for (const Rect& cover : covers) {
                        const bool overlap = bubble.x < cover.right() && cover.x < bubble.right() &&
                                             bubble.y < cover.bottom() && cover.y < bubble.bottom();
                        EXPECT_FALSE(overlap) << w.x << "x" << w.y << " notch " << notch << " column " << c;
                    }
                    ++checked;
                }
            }
        }, {}, [&](AppConfig& cfg) { cfg.safe_top = notch; });
    }
    EXPECT_EQ(checked, 2 * 10 * int(std::size(windows)));
}

// A notch pushes the plaque down to its line: the frame's top then shows the sky, not the plaque.
TEST(FieldOverlay, SafeAreaInsetMovesThePlaque) {
    const Color plaque = hex("#1b3f8f");
    struct Case {
        float notch;
        float plaque_top;
        bool plaque_at_top;
    } cases[] = {{0, 0, true}, {40, 40, false}, {200, 80, false}};
    for (const Case& k : cases) {
        float inset = -1;
        Rect shown;
        const RunResult r = run("notch_" + std::to_string(int(k.notch)), 4, false,
            [&](VantuApp& a, Platform&) {
                inset = a.hud().inset;
                shown = a.hud().plaque_rect(a.frame_rect().w);
            },
            {}, [&](AppConfig& cfg) { cfg.safe_top = k.notch; });
        EXPECT_FLOAT_EQ(inset, std::min(k.notch, 80.0f)) << "capped at 80";
        EXPECT_FLOAT_EQ(shown.y, k.plaque_top) << k.notch;
        ASSERT_FALSE(r.img.empty());
        EXPECT_EQ(near(r.img.get(200 - 30, 8), plaque, 0.08f), k.plaque_at_top) << k.notch;
        EXPECT_TRUE(near(r.img.get(200 - 30, int(shown.y + 8)), plaque, 0.08f)) << k.notch;
    }
}

// The frame keeps clear of the side and bottom insets (rounded corners, a home bar) and stays
// centred in what is left; the top inset is the HUD's, so the frame still starts at the top.
// With no insets a desktop window keeps its centred portrait column.
TEST(FieldOverlay, FrameKeepsClearOfTheSafeArea) {
    struct Case {
        Vec2 window;
        SafeArea safe;
        Rect frame;
    } cases[] = {
        {{360, 640}, {}, {0, 0, 360, 640}},
        {{360, 640}, {44, 10, 34, 12}, {12, 0, 338, 606}},
        {{390, 844}, {47, 0, 34, 0}, {0, 0, 390, 810}},
        {{1280, 900}, {}, {415, 0, 450, 900}},
        {{1280, 900}, {0, 40, 0, 40}, {415, 0, 450, 900}},
        {{1280, 1000}, {0, 0, 60, 100}, {455, 0, 470, 940}},
        {{20, 30}, {10, 30, 40, 30}, {30, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        const Rect f = VantuApp::frame_for(k.window, k.safe);
        const std::string what = std::to_string(int(k.window.x)) + "x" + std::to_string(int(k.window.y)) + " " +
                                 std::to_string(int(k.safe.left)) + "/" + std::to_string(int(k.safe.right)) + "/" +
                                 std::to_string(int(k.safe.bottom));
        EXPECT_FLOAT_EQ(f.x, k.frame.x) << what;
        EXPECT_FLOAT_EQ(f.y, k.frame.y) << what;
        EXPECT_FLOAT_EQ(f.w, k.frame.w) << what;
        EXPECT_FLOAT_EQ(f.h, k.frame.h) << what;
        if (f.w <= 0) continue;
        EXPECT_GE(f.x, k.safe.left) << what;
        EXPECT_LE(f.right(), k.window.x - k.safe.right) << what;
        EXPECT_LE(f.bottom(), k.window.y - k.safe.bottom) << what;
    }
}

// The plaque's bubble count reads as words, singular for one, and the plaque grows only when
// the words need more than its least width.
TEST(HudPlaque, CountWordsAndWidth) {
    struct Case {
        int bubbles;
        const char* text;
    } cases[] = {{0, "0 bubbles"}, {1, "1 bubble"}, {2, "2 bubbles"}, {1200, "1,200 bubbles"}};
    for (const Case& k : cases) EXPECT_EQ(HudView::bubbles_text(k.bubbles), k.text);
    HudView hud;
    hud.bubbles_left = 1;
    EXPECT_FLOAT_EQ(hud.plaque_rect(400).w, 96);
    hud.bubbles_left = 1234567890;
    const float wide = UiKit::text_width(HudView::bubbles_text(1234567890), 11, "bold") + 28;
    ASSERT_GT(wide, 96);
    EXPECT_FLOAT_EQ(hud.plaque_rect(400).w, wide);
    EXPECT_FLOAT_EQ(hud.plaque_rect(400).x, 200 - wide / 2);
    // Without a notch the plaque hangs from the frame's edge; with one it sits on the notch line.
    EXPECT_FLOAT_EQ(hud.plaque_rect(400).y, 0);
    EXPECT_FLOAT_EQ(hud.solo_bottom(), 67);
    hud.inset = 30;
    EXPECT_FLOAT_EQ(hud.plaque_rect(400).y, 30);
    EXPECT_FLOAT_EQ(hud.solo_bottom(), 30 + 16 + 67);
}

// The HUD keeps what it tessellated: frames that show the same values replay it, a changed value
// builds it once anew, and the frame shows the new value (the low-moves rim).
TEST(HudPlaque, SameValuesReplayTheKeptDrawingAndAChangeRebuildsIt) {
    uint64_t settled = 0, before_change = 0, after_change = 0, at_end = 0;
    const RunResult r = run("hud_kept", 40, false, {}, [&](VantuApp& a, Platform&, int f) {
        if (f == 10) settled = a.hud().builds();
        if (f == 19) before_change = a.hud().builds();
        if (f == 20) {
            a.play()->moves_left = 3;
            a.sync_ui();
        }
        if (f == 22) after_change = a.hud().builds();
        if (f == 39) at_end = a.hud().builds();
    });
    EXPECT_GE(settled, 1u);
    EXPECT_EQ(before_change, settled) << "nine frames of the same values, nothing built";
    EXPECT_EQ(after_change, before_change + 1);
    EXPECT_EQ(at_end, after_change);
    ASSERT_FALSE(r.img.empty());
    const Rect plaque = HudView().plaque_rect(400);
    EXPECT_TRUE(near(r.img.get(int(plaque.x + 1.5f), 30), hex("#ff5a4d"), 0.1f)) << "the low-moves rim";
}

// The race bar's clock never runs into the counts beside it, whatever it says and however
// narrow the frame; where there is room it keeps its full size.
TEST(HudRaceBar, TheClockFitsBetweenTheCounts) {
    struct Case {
        float width;
        const char *clock, *rival, *rival_left;
        int mine;
    } cases[] = {
        {320, "Get ready", "Rival", "\u2013", 0},    {320, "Finished", "Pip", "1,200", 1200},
        {320, "Get ready", "SUNNYRIVER", "152", 152}, {320, "1:00", "Pip", "96", 96},
        {360, "Finished", "Bot", "88", 104},         {480, "Get ready", "Rival", "\u2013", 0},
    };
    for (const Case& k : cases) {
        HudView hud;
        hud.racing = true;
        hud.race_clock = k.clock, hud.rival_name = k.rival, hud.rival_left = k.rival_left;
        hud.bubbles_left = k.mine;
        const HudView::RaceRow row = hud.race_row(k.width);
        const std::string at = std::string(k.clock) + " at " + std::to_string(int(k.width)) + " vs " + k.rival;
        EXPECT_GE(row.clock.x - row.own.right(), 6) << at << ": the clock runs into your count";
        EXPECT_GE(row.rival.x - row.clock.right(), 6) << at << ": the clock runs into the rival's count";
        EXPECT_LE(row.rival.right(), hud.pause_rect(k.width).x) << at;
        EXPECT_GE(row.clock_size, 14) << at;
    }
    HudView wide;
    wide.racing = true;
    wide.race_clock = "1:00";
    EXPECT_FLOAT_EQ(wide.race_row(480).clock_size, 30) << "a short clock keeps its full size";
}

// The fever meter on the ledge shows how full it is: filled up to its share, dark past it.
TEST(FieldOverlay, FeverMeterShowsItsFill) {
    Rect bar;
    const RunResult r = run("fever_meter", 4, false, [&](VantuApp& a, Platform&) {
        a.play()->meter = 60;
        bar = a.overlay().fever_rect();
    });
    ASSERT_FALSE(r.img.empty());
    ASSERT_GT(bar.w, 100);
    const int y = int(bar.y + bar.h / 2);
    const Color filled = r.img.get(int(bar.x + bar.w * 0.3f), y), empty = r.img.get(int(bar.x + bar.w * 0.85f), y);
    EXPECT_GT(filled.r, 0.8f) << "the filled part is warm and bright";
    EXPECT_LT(empty.r, 0.3f) << "past the fill the track is dark";
}

// Vibration patterns become pulses: every pulse and every pulse slot lasts at least 28 ms, the
// pauses between them as given.
TEST(Buzzer, PatternsBecomePulses) {
    using Pulses = std::vector<std::pair<int, int>>;
    struct Case {
        std::vector<int> pattern;
        Pulses want;
    } cases[] = {
        {{6}, {{0, 28}}},
        {{40}, {{0, 40}}},
        {{30, 60, 30}, {{0, 30}, {90, 30}}},
        {{10, 5, 10}, {{0, 28}, {33, 28}}},
        {{}, {}},
    };
    for (const Case& k : cases) EXPECT_EQ(Buzzer::pulses(k.pattern), k.want) << k.pattern.size();
}
