// The desktop backend's event translation, headless: SDL events pushed into the queue come out
// as the engine's input events and notices, in window logical units. Also window resizing, the
// clipboard, the per-user folder and the frame callback's elapsed time.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <variant>
#include <vector>

#include "engine/platform.h"
#include "render_helpers.h"

namespace engine {
namespace {

// Records every callback the platform makes, so a test can push SDL events in at_start, let
// run_app play them out and check the lists afterwards. Events queued in start are delivered
// during the frames that follow, and frame ends the run by calling quit. Two tests use small App
// types of their own instead, because they must act inside a frame. The options come from
// headless, which also fixes the frame time.
struct Recorder final : App {
    std::vector<InputEvent> events;
    std::vector<Vec2> resizes;
    std::vector<bool> focus;
    int pauses = 0, resumes = 0, quit_asks = 0;
    // Refusing by default keeps a pushed SDL_QUIT from ending the run before the frame limit does.
    bool refuse_quit = true;
    std::vector<double> dts;
    std::function<void(Platform&)> at_start;

    void start(Platform& p) override {
        if (at_start) at_start(p);
    }
    void frame(Platform& p, Canvas&, double dt) override {
        dts.push_back(dt);
        // The count is 0 in the first frame, so the run lasts five frames, 0 to 4. This quit does
        // not go through quit_requested, which is why refuse_quit cannot block it.
        if (p.frame_count() >= 4) p.quit();
    }
    void input(Platform&, const InputEvent& e) override { events.push_back(e); }
    void resized(Platform&, Vec2 s) override { resizes.push_back(s); }
    void focus_changed(Platform&, bool f) override { focus.push_back(f); }
    void paused(Platform&) override { ++pauses; }
    void resumed(Platform&) override { ++resumes; }
    bool quit_requested(Platform&) override {
        ++quit_asks;
        return !refuse_quit;
    }
};

AppOptions headless(int w = 200, int h = 300) {
    AppOptions o;
    o.width = w;
    o.height = h;
    o.headless = true;
    o.audio = false;
    // Every frame reports 0.02 seconds whatever the machine's speed, so the recorded times can be
    // compared exactly.
    o.fixed_dt = 1.0 / 50;
    return o;
}

// SDL_PushEvent returns 1 when the event was queued, 0 when it was filtered out and a negative
// number on error. SDL copies the event, so callers may change and push the same variable again.
// ASSERT_EQ needs a function returning void, and a failure leaves only this helper, not the test.
void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }

SDL_Event mouse_button(Uint32 type, int x, int y, Uint8 button) {
    // Zeroing the event leaves which at 0, an ordinary mouse, so it is not taken for one made from
    // a touch.
    SDL_Event e{};
    e.type = type;
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
    return e;
}

TEST(PlatformSdl, PointerEventsTellMouseFromTouch) {
    Recorder app;
    app.at_start = [](Platform&) {
        push(mouse_button(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_LEFT));
        SDL_Event m{};
        m.type = SDL_MOUSEMOTION;
        m.motion.x = 15;
        m.motion.y = 25;
        // A motion names no button of its own; the held-button mask is what makes buttons_down
        // true, while button stays 0.
        m.motion.state = SDL_BUTTON_LMASK;
        push(m);
        push(mouse_button(SDL_MOUSEBUTTONUP, 16, 26, SDL_BUTTON_LEFT));
        SDL_Event f{};
        f.type = SDL_FINGERDOWN;
        // In the 200 by 300 window this is x = 0.5 * 200 = 100 and y = 0.25 * 300 = 75.
        f.tfinger.x = 0.5f;
        f.tfinger.y = 0.25f;
        f.tfinger.fingerId = 3;
        push(f);
        // Only the type changes, so the release carries the same finger id and position as the
        // press.
        f.type = SDL_FINGERUP;
        push(f);
        // A mouse event that SDL made up from a touch is not passed on twice.
        SDL_Event fake = mouse_button(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_BUTTON_LEFT);
        fake.button.which = SDL_TOUCH_MOUSEID;
        push(fake);
    };
    ASSERT_EQ(run_app(app, headless()), 0);
    std::vector<PointerEvent> ps;
    for (const InputEvent& e : app.events) {
        if (auto* p = std::get_if<PointerEvent>(&e)) ps.push_back(*p);
    }
    // Six events were pushed and the last must be dropped. The assertion stops the test here,
    // since the loop below indexes ps by the rows of want.
    ASSERT_EQ(ps.size(), 5u);
    const struct {
        PointerAction action;
        float x, y;
        bool mouse, down;
        int button;
    } want[] = {
        {PointerAction::PRESS, 10, 20, true, true, 1},
        {PointerAction::MOTION, 15, 25, true, true, 0},
        {PointerAction::RELEASE, 16, 26, true, false, 1},
        // Fingers come in fractions of the window and press the primary button.
        {PointerAction::PRESS, 100, 75, false, true, 1},
        {PointerAction::RELEASE, 100, 75, false, false, 1},
    };
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(ps[i].action, want[i].action) << i;
        EXPECT_FLOAT_EQ(ps[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(ps[i].y, want[i].y) << i;
        EXPECT_EQ(ps[i].is_mouse, want[i].mouse) << i;
        EXPECT_EQ(ps[i].buttons_down, want[i].down) << i;
        EXPECT_EQ(ps[i].button, want[i].button) << i;
    }
    // Press and release must share an id so that a finger can be followed, and that id must not be
    // 0.
    EXPECT_EQ(ps[3].id, ps[4].id);
    EXPECT_NE(ps[3].id, 0);
}

TEST(PlatformSdl, KeysRepeatAndTextArrivesAsUtf8) {
    Recorder app;
    app.at_start = [](Platform&) {
        SDL_Event k{};
        k.type = SDL_KEYDOWN;
        k.key.keysym.sym = SDLK_LEFT;
        k.key.keysym.mod = KMOD_LSHIFT;
        push(k);
        // The same press again with SDL's repeat flag set, as when a key is held; the flag is
        // cleared again before the release.
        k.key.repeat = 1;
        push(k);
        k.type = SDL_KEYUP;
        k.key.repeat = 0;
        push(k);
        k.type = SDL_KEYDOWN;
        k.key.keysym.sym = SDLK_v;
        k.key.keysym.mod = KMOD_LCTRL;
        push(k);
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        // SDL keeps the text in a fixed array inside the event; these five bytes and the
        // terminator fit.
        std::strcpy(t.text.text, "caf\xC3\xA9");
        push(t);
        SDL_Event w{};
        w.type = SDL_MOUSEWHEEL;
        w.wheel.y = 1;
        w.wheel.preciseY = 1;
        w.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        push(w);
    };
    ASSERT_EQ(run_app(app, headless()), 0);
    std::vector<KeyEvent> keys;
    std::string text;
    std::vector<WheelEvent> wheels;
    for (const InputEvent& e : app.events) {
        // get_if gives null for any other alternative, so each event ends up in one place at most.
        if (auto* k = std::get_if<KeyEvent>(&e)) keys.push_back(*k);
        if (auto* t = std::get_if<TextEvent>(&e)) text += t->utf8;
        if (auto* w = std::get_if<WheelEvent>(&e)) wheels.push_back(*w);
    }
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].key, Key::LEFT);
    // The engine's MOD_SHIFT stands for either shift key, so the left one pushed above sets it.
    EXPECT_TRUE(keys[0].down && !keys[0].repeat && (keys[0].mods & MOD_SHIFT));
    EXPECT_TRUE(keys[1].down && keys[1].repeat);
    EXPECT_FALSE(keys[2].down);
    EXPECT_EQ(keys[3].key, Key::V);
    EXPECT_TRUE(keys[3].mods & MOD_CTRL);
    EXPECT_EQ(text, "caf\xC3\xA9");
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_FLOAT_EQ(wheels[0].dy, 1);
}

TEST(PlatformSdl, WindowNoticesAndQuitRequests) {
    Recorder app;
    app.at_start = [](Platform& p) {
        // Called from start, before the first frame, so the loop begins with a size change as well
        // as the queued notices.
        p.set_window_size(240, 320);
        SDL_Event w{};
        w.type = SDL_WINDOWEVENT;
        w.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        push(w);
        w.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        push(w);
        w.window.event = SDL_WINDOWEVENT_MINIMIZED;
        push(w);
        w.window.event = SDL_WINDOWEVENT_RESTORED;
        push(w);
        SDL_Event q{};
        q.type = SDL_QUIT;
        push(q);  // refused by the app: the loop goes on
    };
    ASSERT_EQ(run_app(app, headless()), 0);
    // Losing focus is recorded before regaining it. Minimizing pauses the app and restoring
    // resumes it, once each.
    EXPECT_EQ(app.focus, (std::vector<bool>{false, true}));
    EXPECT_EQ(app.pauses, 1);
    EXPECT_EQ(app.resumes, 1);
    EXPECT_EQ(app.quit_asks, 1);
    EXPECT_EQ(app.dts.size(), 5u);  // frames 0 to 4: the refused quit did not stop them
    for (double dt : app.dts) EXPECT_DOUBLE_EQ(dt, 1.0 / 50);
}

TEST(PlatformSdl, ResizeChangesTheLogicalSizeAndTheFrame) {
    struct Resizer final : App {
        Vec2 first, last;
        int frame_w = 0;
        void frame(Platform& p, Canvas& c, double) override {
            if (p.frame_count() == 0) {
                // Read before the new size is asked for, so first keeps the starting size.
                first = p.logical_size();
                p.set_window_size(160, 240);
            }
            // Overwritten each frame, so after the run it holds frame 3's size. The extra frames
            // give the resize time to arrive.
            last = p.logical_size();
            // The canvas width is kept separately, to show that the drawing surface follows the
            // window and not just the reported size.
            frame_w = static_cast<int>(c.size().x);
            if (p.frame_count() >= 3) p.quit();
        }
    } app;
    ASSERT_EQ(run_app(app, headless(200, 300)), 0);
    EXPECT_EQ(app.first, (Vec2{200, 300}));
    EXPECT_EQ(app.last, (Vec2{160, 240}));
    EXPECT_EQ(app.frame_w, 160);
}

TEST(PlatformSdl, ClipboardAndDataFolder) {
    const std::string dir = test::temp_path("data_dir_check");
    // The folder is removed first, so finding it after the run shows that the run created it.
    std::filesystem::remove_all(dir);
    // Has to be set before run_app so that the platform finds it when it works out the data
    // folder.
    ASSERT_EQ(setenv("VANTU_DATA_DIR", dir.c_str(), 1), 0);
    struct Places final : App {
        std::string data, clip;
        void frame(Platform& p, Canvas&, double) override {
            data = p.data_dir();
            p.set_clipboard_text("ROOM42");
            clip = p.clipboard().get();
            p.quit();
        }
    } app;
    ASSERT_EQ(run_app(app, headless()), 0);
    // The environment belongs to the whole process, so the variable is removed before any later
    // test can pick it up.
    unsetenv("VANTU_DATA_DIR");
    // data_dir ends in a slash, so a file name can be appended directly.
    EXPECT_EQ(app.data, dir + "/");
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_EQ(app.clip, "ROOM42");
    // An unset variable reads as no value, which callers can tell from an empty one.
    EXPECT_EQ(env_var("VANTU_SURELY_UNSET_VARIABLE"), std::nullopt);
}

}  // namespace
}  // namespace engine
