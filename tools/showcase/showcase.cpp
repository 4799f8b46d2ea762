/*
 * Draws one animated scene and drives it through the app callbacks. start() loads the fonts, plays
 * the tone and makes the pictures and the empty board layer, so it has to run before frame().
 * frame() advances the clock, fills the board layer once and lays the scene out in W x H units,
 * whatever the canvas size; input() maps the pointer into those same units, so the drawing code
 * uses _pointer as it is. In headless mode frame() also asks for the PNG and quits once enough
 * frames are drawn. stop() takes the final statistics and checks the last command list before it
 * drops the canvas handles.
 */
#include "showcase.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/canvas_device.h"
#include "engine/engine.h"
#include "engine/image.h"

namespace showcase {

using namespace engine;

namespace {

constexpr float PI = std::numbers::pi_v<float>;
const Color NAVY = hex("#0B1D4D"), GOLD = hex("#FFC83D"), CREAM = hex("#FFF3D6");
const Color BUBBLE_COLOURS[4] = {hex("#FF4D6D"), hex("#3DB7FF"), hex("#7BE36A"), hex("#FFD23F")};

// Returns the outline clockwise on screen from the top edge of the top-right corner, as four
// quarter arcs of segments + 1 points each, 28 by default. The straight sides aren't stored: they
// are the gaps between one arc's last point and the next arc's first, so the caller must treat the
// outline as closed.
std::vector<Vec2> rounded_rect(const Rect& r, float radius, int segments = 6) {
    // Capping at half the shorter side keeps the corner centres from crossing; a 320 x 120
    // rectangle can't get a radius above 60.
    radius = std::min(radius, std::min(r.w, r.h) / 2);
    const Vec2 centres[4] = {{r.right() - radius, r.y + radius}, {r.right() - radius, r.bottom() - radius},
                             {r.x + radius, r.bottom() - radius}, {r.x + radius, r.y + radius}};
    std::vector<Vec2> pts;
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i <= segments; ++i) {
            const float a = -PI / 2 + k * PI / 2 + (PI / 2) * i / segments;
            pts.push_back(centres[k] + Vec2{std::cos(a), std::sin(a)} * radius);
        }
    }
    return pts;
}

// A glossy ball: a radial shade from a light centre up-left to the colour, a darker rim, and a
// soft highlight; written pixel by pixel with antialiased edges.
void paint_bubble(Image& img, int x0, int size, Color base) {
    // The radius stops 1.5 pixels short of the cell edge. For size 64, r is 30.5, coverage is full
    // up to 30 pixels from the centre and zero from 31, which leaves a clear margin between
    // neighbouring balls on the sheet.
    const float r = size * 0.5f - 1.5f, cx = x0 + size * 0.5f, cy = size * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = x0; x < x0 + size; ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy, d = std::sqrt(dx * dx + dy * dy);
            const float cover = std::clamp(r + 0.5f - d, 0.0f, 1.0f);
            if (cover <= 0) continue;
            const float lx = dx + r * 0.35f, ly = dy + r * 0.35f;
            const float light = std::clamp(1 - std::sqrt(lx * lx + ly * ly) / (r * 1.4f), 0.0f, 1.0f);
            // The rim starts at three quarters of the radius and darkens by up to 35% at the edge.
            const float rim = std::clamp((d - r * 0.75f) / (r * 0.25f), 0.0f, 1.0f) * 0.35f;
            Color c{base.r + (1 - base.r) * light * 0.6f, base.g + (1 - base.g) * light * 0.6f,
                    base.b + (1 - base.b) * light * 0.6f, cover};
            c.r *= 1 - rim, c.g *= 1 - rim, c.b *= 1 - rim;
            // The highlight is blended after the rim so that it isn't darkened by it. Weighting y
            // twice as much as x makes the spot wider than it is tall.
            const float hx = dx + r * 0.38f, hy = dy + r * 0.42f;
            const float shine = std::clamp(1 - std::sqrt(hx * hx * 1.6f + hy * hy * 3.2f) / (r * 0.32f), 0.0f, 1.0f);
            c.r += (1 - c.r) * shine, c.g += (1 - c.g) * shine, c.b += (1 - c.b) * shine;
            img.set(x, y, c);
        }
    }
}

Clip make_tone() {
    // 0.35 s of 660 Hz with a short attack and an exponential tail: a soft "ding".
    const int n = AUDIO_RATE * 35 / 100;
    std::vector<int16_t> s(n);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / AUDIO_RATE;
        const float env = std::min(1.0f, t / 0.005f) * std::exp(-t * 9);
        // The two sines together stay within 1.3, so the peak is at most 15600 and fits in
        // int16_t. Raising 12000 above about 25200 could overflow the cast.
        s[i] = static_cast<int16_t>(12000 * env * (std::sin(2 * PI * 660 * t) + 0.3f * std::sin(2 * PI * 1320 * t)));
    }
    return make_clip(std::move(s));
}

}  // namespace

// The directory and file name are joined as they stand, so font_dir must end in a slash. A missing
// bold face falls back to the regular one, but _draw_scene() tests only _font, so without the
// regular face no text is drawn at all.
void ShowcaseApp::start(Platform& p) {
    _font = load_font(_opt.font_dir + "DejaVuSans.ttf");
    _bold = load_font(_opt.font_dir + "DejaVuSans-Bold.ttf");
    if (!_bold) _bold = _font;
    _tone = make_tone();
    _tone_voice = p.audio().play(_tone, 0.6f);
    _make_resources(p.canvas());
}

void ShowcaseApp::_make_resources(Canvas& c) {
    const Color sky[4] = {hex("#3B8BEB"), hex("#7FC4FF"), hex("#FFD9EC"), hex("#FFF4E0")};
    const float stops[4] = {0, 0.35f, 0.8f, 1};
    _sky = c.make_picture(linear_gradient(4, 128, sky, stops));
    Image sheet(256, 64);
    // Ball i fills the 64-pixel cell that starts at x = i * 64; _draw_board_layer() picks its
    // source region by the same rule.
    for (int i = 0; i < 4; ++i) paint_bubble(sheet, i * 64, 64, BUBBLE_COLOURS[i]);
    _bubbles = c.make_picture(sheet);
    Image checker(32, 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) checker.set(x, y, ((x / 8 + y / 8) % 2) ? hex("#8B28D3") : hex("#FFE14A"));
    }
    _checker = c.make_picture(checker, {true, true, true});
    _board = c.make_layer(400, 300);
}

// The bubble board is drawn once into its layer and then reused: the cache a board view keeps.
void ShowcaseApp::_draw_board_layer(Canvas& c) {
    c.begin_layer(_board);
    const float R = 19;
    for (int row = 0; row < 7; ++row) {
        // Odd rows hold one ball fewer and shift right by R, and rows lie R * 1.732 (the square
        // root of 3) apart, so each ball touches its neighbours. Even rows span x = 10 to 390, and
        // the last row ends near y = 245, inside the 400 x 300 layer.
        const int cols = row % 2 ? 9 : 10;
        for (int col = 0; col < cols; ++col) {
            const int colour = (row * 3 + col * 2 + col / 3) % 4;
            const float x = 10 + R + col * 2 * R + (row % 2 ? R : 0), y = 10 + R + row * R * 1.732f;
            c.draw_picture_region(_bubbles, {colour * 64.0f, 0, 64, 64}, {x - R, y - R, 2 * R, 2 * R});
        }
    }
    c.end_layer();
    _board_drawn = true;
}

void ShowcaseApp::frame(Platform& p, Canvas& c, double dt) {
    _time += dt;
    _stats = c.stats();  // the previous frame's, for the overlay
    if (!_board_drawn) _draw_board_layer(c);
    const Vec2 size = c.size();
    c.save();
    // The axes scale separately, so another aspect ratio stretches the scene: an 800 x 711 canvas
    // doubles x and leaves y alone.
    c.scale(size.x / W, size.y / H);  // the scene is laid out in a 400 x 711 design frame
    _draw_scene(c);
    c.restore();
    // With frames at 3 this fires when frame_count() is 2. The callback captures this, so the app
    // object must still exist when it runs; main reads saved() only after run_app returns.
    if (_opt.headless && static_cast<int>(p.frame_count()) + 1 >= _opt.frames) {
        if (!_opt.out.empty()) p.save_frame_png(_opt.out, [this](bool ok) { _saved = ok; });
        p.quit();
    }
}

void ShowcaseApp::_draw_scene(Canvas& c) {
    // Background picture through the colour filter, a multiply tint and the vignette.
    c.save();
    c.set_color_filter({-18, 1.3f, 1.05f, 1.05f, 2});
    c.draw_picture(_sky, {0, 0, W, H});
    c.restore();
    c.save();
    c.set_blend(Blend::MULTIPLY);
    const Vec2 full[4] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    // White leaves a colour unchanged under multiply, so the blue tint is strongest at the top and
    // fades out towards the bottom.
    const Color tint[4] = {hex("#9DB5F0"), hex("#9DB5F0"), WHITE, WHITE};
    c.fill_polygon(full, tint, false);
    c.restore();
    c.draw_vignette({0, 0, W, H}, {W, H});

    // The cached board, then the dialog over part of it: blurred, tinted backdrop and a frame.
    c.draw_layer(_board, {0, 90, 400, 300});
    // The same outline serves as clip and frame, so the two always match. The frame is stroked
    // after the restore, otherwise the clip would cut off the outer half of its line.
    const std::vector<Vec2> panel = rounded_rect(DIALOG, 18);
    c.save();
    c.clip_shape(panel);
    c.draw_backdrop(DIALOG, 7, Color{0.043f, 0.114f, 0.302f, 0.55f});
    c.restore();
    c.stroke_polyline(panel, GOLD, 4, true);

    // Text in several sizes with outline and shadows.
    if (_font) {
        TextStyle title;
        title.size = 40;
        title.color = GOLD;
        title.outline = 3;
        title.outline_color = NAVY;
        title.shadows = {{{0, 6}, BLACK.faded(0.25f)}, {{0, 3}, NAVY}};
        draw_text(c, *_bold, "Vantu engine", {(W - text_width(*_bold, "Vantu engine", 40)) / 2, 52}, title);
        TextStyle sub;
        sub.size = 20;
        sub.color = WHITE;
        sub.shadows = {{{0, 2}, NAVY.faded(0.6f)}};
        sub.spacing = 2;
        // The measured size and spacing must repeat those in the style, here 20 and 2, or the line
        // is no longer centred.
        draw_text(c, *_font, "canvas showcase", {(W - text_width(*_font, "canvas showcase", 20, 2)) / 2, 80}, sub);
        TextStyle paused;
        paused.size = 30;
        paused.color = WHITE;
        paused.outline = 2;
        paused.outline_color = NAVY;
        draw_text(c, *_bold, "Paused", {(W - text_width(*_bold, "Paused", 30)) / 2, DIALOG.y + 50}, paused);
        TextStyle note;
        note.size = 14;
        note.color = CREAM;
        draw_text(c, *_font, "Blurred backdrop, navy tint", {(W - text_width(*_font, "Blurred backdrop, navy tint", 14)) / 2,
                                                             DIALOG.y + 80}, note);
        TextStyle small;
        small.size = 11;
        small.color = NAVY;
        draw_text(c, *_font, "AV Wa To: kerning, 11 units; UTF-8: café, naïve, 5 €", {12, 696}, small);
        // The debug overlay: what the last frame cost.
        const std::string calls = std::to_string(_stats.draw_calls) + " draw calls, " +
                                  std::to_string(_stats.vertices) + " vertices";
        TextStyle overlay;
        overlay.size = 11;
        overlay.color = WHITE;
        overlay.shadows = {{{1, 1}, BLACK.faded(0.6f)}};
        draw_text(c, *_font, calls, {W - 8 - text_width(*_font, calls, 11), 14}, overlay);
    }

    // Shapes: a concave star with a colour per vertex, a textured hexagon, a mesh ribbon.
    std::vector<Vec2> star;
    std::vector<Color> star_colours;
    // Even vertices are tips at radius 38, odd ones notches at radius 16, 36 degrees apart from
    // the top. Notches are orange, tips 2 and 6 yellow, and tips 0, 4 and 8 red.
    for (int i = 0; i < 10; ++i) {
        const float r = i % 2 ? 16 : 38, a = -PI / 2 + i * PI / 5;
        star.push_back({60 + r * std::cos(a), 480 + r * std::sin(a)});
        star_colours.push_back(i % 2 ? hex("#FF7A1F") : (i % 4 ? hex("#FFE14A") : hex("#FF3B5C")));
    }
    c.fill_polygon(star, star_colours);
    c.stroke_polyline(star, NAVY, 2.5f, true);
    std::vector<Vec2> hexagon, hex_uv;
    for (int i = 0; i < 6; ++i) {
        const float a = PI / 6 + i * PI / 3;
        hexagon.push_back({150 + 34 * std::cos(a), 480 + 34 * std::sin(a)});
        // These coordinates leave the 0 to 1 range, with v running from -0.5 to 1.5, so the look
        // of the hexagon depends on how _checker is sampled beyond its edges.
        hex_uv.push_back({0.5f + std::cos(a), 0.5f + std::sin(a)});
    }
    c.fill_textured(hexagon, _checker, hex_uv, WHITE, true);
    std::vector<MeshVertex> ribbon;
    std::vector<uint32_t> tris;
    for (int i = 0; i <= 16; ++i) {
        const float x = 200 + i * 11.0f, y = 480 + 14 * std::sin(i * 0.6f + static_cast<float>(_time) * 3);
        const Color col{0.3f + i / 32.0f, 0.8f - i / 40.0f, 1.0f, 1};
        ribbon.push_back({{x, y - 10}, {}, col});
        ribbon.push_back({{x, y + 10}, {}, col.faded(0.5f)});
        if (i > 0) {
            // Each column adds a top and then a bottom vertex, so b is the current top and b - 2
            // the previous one. For i = 1 the triangles are 0, 1, 2 and 1, 3, 2; the first column
            // has nothing to join to.
            const uint32_t b = static_cast<uint32_t>(2 * i);
            tris.insert(tris.end(), {b - 2, b - 1, b, b - 1, b + 1, b});
        }
    }
    c.draw_mesh(ribbon, tris);

    // Lines: a zigzag polyline, a rainbow of arcs, a thin and a thick circle.
    std::vector<Vec2> zig;
    for (int i = 0; i < 9; ++i) zig.push_back({20 + i * 20.0f, 540 + (i % 2 ? 18.0f : 0.0f)});
    c.stroke_polyline(zig, WHITE, 3);
    const Color arcs[4] = {hex("#FF3B5C"), hex("#FFD93B"), hex("#3DD66B"), hex("#2F9BFF")};
    // Radii 36, 29, 22 and 15 with width 5 leave gaps of 2. Since y grows downwards, PI to 2 * PI
    // is the upper half.
    for (int i = 0; i < 4; ++i) c.stroke_arc({260, 575}, 36.0f - i * 7, PI, 2 * PI, arcs[i], 5);
    c.stroke_circle({350, 548}, 22, NAVY, 1);
    c.stroke_circle({350, 548}, 14, GOLD, 5);

    // Clips: stripes inside an upright rectangle; the checker inside a rotated circle.
    c.save();
    c.clip_rect({20, 575, 120, 50});
    for (int i = 0; i < 12; ++i) {
        c.stroke_line({10.0f + i * 14, 640}, {40.0f + i * 14, 570}, i % 2 ? GOLD : NAVY, 6);
    }
    c.restore();
    c.save();
    // The origin moves to the disc's centre before turning, so clip and picture rotate together
    // about it. The 60-unit picture reaches 30 from the centre and covers the whole radius of 24.
    c.translate(175, 600);
    c.rotate(0.4f);
    std::vector<Vec2> disc;
    for (int i = 0; i < 40; ++i) disc.push_back({24 * std::cos(i * PI / 20), 24 * std::sin(i * PI / 20)});
    c.clip_shape(disc);
    c.draw_picture(_checker, {-30, -30, 60, 60});
    c.restore();

    // Additive sparkles around the pointer, and the pointer's ring.
    c.save();
    c.set_blend(Blend::ADDITIVE);
    for (int i = 0; i < 12; ++i) {
        const float a = i * PI / 6 + static_cast<float>(_time) * 2;
        c.fill_circle(_pointer + Vec2{std::cos(a), std::sin(a)} * 26, 5, Color{0.5f, 0.35f, 0.1f, 1});
    }
    c.restore();
    c.stroke_circle(_pointer, 14, WHITE, 3);

    // Swatches for the pixel checks: plain colours, a multiply and an additive result.
    c.fill_rect(SWATCH_RED, Color{1, 0, 0, 1});
    c.fill_rect(SWATCH_GOLD, GOLD);
    c.fill_rect(SWATCH_WHITE, WHITE);
    c.fill_rect(MULTIPLY_AT, WHITE);
    c.fill_rect(ADD_AT, Color{0.5f, 0.5f, 0.5f, 1});
    c.fill_circle(EDGE_CIRCLE, EDGE_RADIUS, NAVY);
    c.save();
    c.set_blend(Blend::MULTIPLY);
    c.fill_rect(MULTIPLY_AT, Color{0.5f, 0.5f, 1, 1});
    c.set_blend(Blend::ADDITIVE);
    c.fill_rect(ADD_AT, Color{0.3f, 0.3f, 0.3f, 1});
    c.restore();
}

void ShowcaseApp::input(Platform& p, const InputEvent& e) {
    if (const auto* pe = std::get_if<PointerEvent>(&e)) {
        const Vec2 size = p.logical_size();
        // This undoes the scaling in frame(): x = 400 in an 800-wide window becomes 200. The lower
        // bound of 1 prevents a division by zero when the size is empty.
        _pointer = {pe->x * W / std::max(size.x, 1.0f), pe->y * H / std::max(size.y, 1.0f)};
        if (pe->action == PointerAction::PRESS) _tone_voice = p.audio().play(_tone, 0.6f);
    } else if (const auto* k = std::get_if<KeyEvent>(&e)) {
        if (k->down && k->key == Key::ESCAPE) p.quit();
    }
}

void ShowcaseApp::stop(Platform& p) {
    Canvas& c = p.canvas();
    _stats = c.stats();
    // No two neighbouring calls may share a state: each call is there because something changed.
    const Command* prev = nullptr;
    for (const Command& cmd : c.frame().commands) {
        if (cmd.kind != CommandKind::DRAW) {
            // Any other command ends the run, so two equal draws with one between them don't
            // count; only directly adjacent ones do. Once cleared, _no_redundant stays false.
            prev = nullptr;
            continue;
        }
        if (prev && prev->state == cmd.state) _no_redundant = false;
        prev = &cmd;
    }
    // The handles are released here while the Platform is still at hand, because in main the app
    // object outlives run_app.
    _board = {};
    _sky = _bubbles = _checker = {};
}

}  // namespace showcase
