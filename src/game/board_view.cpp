/*
 * Draws one play session's bubble field, its effects and the dock onto a canvas, with the
 * session's state read from `play`. Each draw() first runs _frame_step(), which sets the shake and
 * decides whether the board layer (ceiling, danger line, ripples, shadows, guide, bubbles) is
 * recorded again or the last recording replayed. Effects then go over it directly, in the same
 * shaken and clipped space, and the dock comes last, free of both. guide_path() keeps a separate
 * cache, keyed by the aim and the board, because the guide is needed at each recording but changes
 * less often.
 */
#include "game/board_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/cannon.h"
#include "game/companion.h"
#include "rules/solo_rules.h"

using namespace engine;

namespace {

constexpr double PI = std::numbers::pi;
// View units, with y growing downwards. Bubble centres on the guide stay between R and W - R, so
// 19 to 381; TOP is the height of a centre touching the ceiling before shift_y is added, and LIMIT
// is where the danger line lies.
constexpr float W = 400, H = 711, R = 19, TOP = 24, LIMIT = 502;
constexpr Vec2 ORIGIN{200, 576};
const Color NAVY = hex("#0B1D4D");

Vec2 vec(FieldPoint p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }
Vec2 lerp(Vec2 a, Vec2 b, float k) { return a + (b - a) * k; }
float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }
const char* kind_name(BubbleKind k) {
    switch (k) {
    case BubbleKind::stone: return "stone";
    case BubbleKind::ice: return "ice";
    default: return "";
    }
}

// A band across the field from y0 (colour c0) down to y1 (colour c1).
void band(Canvas& c, float y0, float y1, Color c0, Color c1) {
    const Vec2 pts[4] = {{0, y0}, {W, y0}, {W, y1}, {0, y1}};
    const Color cols[4] = {c0, c0, c1, c1};
    c.fill_polygon(pts, cols, false);
}

}  // namespace

BoardView::BoardView() = default;
BoardView::~BoardView() = default;

// Without a play only the sprites are warmed. The shooter index is clamped to 0..6 before it
// indexes SHOOTERS.
void BoardView::warm(Canvas& c) {
    _sprites.warm(c);
    if (!play) return;
    Cannon::warm(c, SHOOTERS[std::clamp(play->shooter_ix, 0, 6)].cannon);
    Companion::warm(c, play->companion_id);
}

// Emptying the recording makes the next draw() record afresh; a drawn fit of 0 can match no real
// one, since draw() refuses a fit that is not above 0.
void BoardView::release() {
    _sprites.release();
    _board = {};
    _drawn_fit = 0;
}

// ---- Frame step ------------------------------------------------------------------------------

// Shake and the redraw decision; true when the board must be drawn again.
bool BoardView::_frame_step() {
    const VantuPlay& p = *play;
    // Squaring makes small knocks fade quickly: trauma 1 shakes up to 9 units along each axis, 0.5
    // only up to 2.25.
    const double m = p.trauma * p.trauma * 9;
    if (p.trauma > 0 && !p.reduced) {
        _shake = {static_cast<float>((_shake_random.next() * 2 - 1) * m),
                  static_cast<float>((_shake_random.next() * 2 - 1) * m)};
    } else {
        _shake = {};
    }
    const double now = p.now();
    // Values the board layer is drawn from, compared exactly with those of the previous frame. New
    // state that changes the board's look belongs here or in `busy`; otherwise it shows only at
    // the next idle redraw, up to IDLE_MS late.
    std::vector<double> sig{p.angle, p.shift_y, double(p.board_rev), double(p.aiming), double(p.hide_board),
                            p.fail_at, double(p.misses), double(p.ceil_warn), double(p.current), double(p.night)};
    const bool busy = sig != _signature || p.mode() != _sig_mode || p.mode() != Mode::play || p.projectile ||
                      p.trauma > 0 || !p.arrivals.empty() || !p.landing_ripples.empty() ||
                      !p.rings.empty() || !p.rockets.empty() || !p.particles.empty() || !p.trail.empty();
    // Stored on every frame, busy or not, so the comparison is with the frame before and a single
    // change causes a single redraw.
    _signature = std::move(sig);
    _sig_mode = p.mode();
    // Breathing, the ceiling's blink and the drifting pearls run on the clock without touching the
    // signature, so a quiet board still redraws every IDLE_MS. The timer restarts at each redraw,
    // whatever caused it.
    if (busy || now - _idle_at >= IDLE_MS) {
        _idle_at = now;
        return true;
    }
    return false;
}

void BoardView::draw(Canvas& c, Vec2 pos, float fit) {
    // Written as a negation so that a NaN fit is refused as well.
    if (play == nullptr || !(fit > 0)) return;
    _sprites.warm(c);
    const bool redraw = _frame_step();
    // The shake is in view units, so it is scaled by fit to shake equally hard at any view size.
    const Vec2 at = pos + _shake * fit;
    // Everything of the view stays within its 400 x 711 canvas.
    c.save();
    c.translate(at.x, at.y);
    c.scale(fit, fit);
    c.clip_rect({0, 0, W, H});
    // The board is kept as recorded geometry, not as an offscreen layer: replaying it paints
    // only its bubbles, where a layer would repaint the whole field every frame on top.
    const bool moved = at.x != _drawn_at.x || at.y != _drawn_at.y || fit != _drawn_fit ||
                       c.pixel_ratio() != _drawn_ratio;
    if (redraw || moved || _board.empty()) {
        ++_redraws;
        c.begin_recording();
        _draw_board(c);
        _board = c.end_recording();
        // The recording is made under the current transform, so it is good only for this position,
        // fit and pixel ratio. A shaken board therefore records again as its position changes.
        _drawn_at = at, _drawn_fit = fit, _drawn_ratio = c.pixel_ratio();
    } else {
        c.replay_recording(_board);
    }
    // Effects are drawn straight on: any effect alive makes every frame busy, so keeping them
    // would save nothing.
    _draw_fx(c);
    c.restore();

    // The dock starts again from the unshaken `pos` and outside the clip, so it holds still while
    // the field shakes and may reach beyond the field's edges.
    c.save();
    c.translate(pos.x, pos.y);
    c.scale(fit, fit);
    _dock.title_font = title_font;
    _dock.label_font = label_font;
    _dock.draw(c, *play, _sprites, play->now());
    c.restore();
}

// ---- Board layer -----------------------------------------------------------------------------

void BoardView::_bubble(Canvas& c, Vec2 pos, int colour, float r, float alpha, std::string_view kind) {
    _sprites.draw(c, pos, r, colour, play->night, alpha, kind);
}

// Paints back to front: ceiling, danger line, ripple circles, all shadows, the guide, then all
// bubbles. Shadows have a pass of their own so none falls on a neighbouring bubble, and the guide
// passes under the bubbles. A hidden board stops after the guide.
void BoardView::_draw_board(Canvas& c) {
    const VantuPlay& p = *play;
    const double t = p.now();
    _draw_ceiling(c, t);
    _danger_line(c, t);
    for (const LandingRipple& rp : p.landing_ripples) {
        const double elapsed = rp.max - rp.life;
        if (elapsed <= 0) continue;
        // The circle grows 520 units per second, the same speed as the front in _ripple_offsets(),
        // so the visible ring and the pushed bubbles travel together. Change both or neither.
        c.stroke_circle({float(rp.x), float(rp.y)}, float(elapsed * 520),
                        WHITE.faded(float(0.15 * rp.life / rp.max)), 1.5f, 64);
    }
    if (p.hide_board) {
        if (p.mode() == Mode::play && !p.projectile) _trajectory(c, t);
        return;
    }
    std::vector<Vec2> points;
    std::vector<char> rising;  // garbage still flying up to its cell: drawn by the fx layer
    points.reserve(p.board.size());
    rising.reserve(p.board.size());
    for (const BubbleRecord& b : p.board) {
        points.push_back(vec(p.point(b.r, b.c)));
        rising.push_back(std::any_of(p.arrivals.begin(), p.arrivals.end(),
                                     [&](const Arrival& a) { return a.r == b.r && a.c == b.c; }));
    }
    const std::vector<Vec2> offsets = _ripple_offsets(points);
    // A rising bubble casts no shadow yet: alone at its empty cell it would read as a smudge.
    for (size_t i = 0; i < points.size(); ++i) {
        if (!rising[i]) _sprites.shadow(c, points[i] + offsets[i], R, p.night);
    }
    if (p.mode() == Mode::play && !p.projectile) _trajectory(c, t);
    for (size_t i = 0; i < p.board.size(); ++i) {
        const BubbleRecord& b = p.board[i];
        if (rising[i]) continue;
        // The radius swings 2% either way over about 5.7 seconds (2 pi x 900 ms); the row and
        // column shift the phase so neighbours do not breathe in step.
        const double breathe = p.reduced ? 1 : 1 + 0.02 * std::sin(t / 900 + b.r * 2.1 + b.c * 3.7);
        Vec2 shiver;
        if (p.ceil_warn && !p.reduced) {
            shiver = {float(1.6 * std::sin(t / 34 + b.c * 1.9 + b.r * 2.7)),
                      float(1.0 * std::cos(t / 41 + b.c * 2.3 + b.r * 1.7))};
        }
        const Vec2 at = points[i] + offsets[i] + shiver;
        _bubble(c, at, b.color, float(R * breathe), 1, kind_name(b.kind));
        if (p.fail_at > 0) {
            const double g = VantuSolo::fail_gray(b, p.fail_row, t - p.fail_at);
            if (g > 0) _gray_over(c, at, float(R * breathe), float(g));
        }
    }
}

// Gives each bubble a push away from every landing point, strongest where the wave front is
// passing; pushes from several ripples add up. The result has one entry per point in the same
// order, all zero with reduced motion or no ripples.
std::vector<Vec2> BoardView::_ripple_offsets(const std::vector<Vec2>& points) const {
    std::vector<Vec2> out(points.size());
    if (play->reduced || play->landing_ripples.empty()) return out;
    constexpr double BAND = 3 * R;
    for (const LandingRipple& rp : play->landing_ripples) {
        const double front = (rp.max - rp.life) * 520, amp = 4.5 * rp.life / rp.max;
        for (size_t i = 0; i < points.size(); ++i) {
            const double dx = points[i].x - rp.x, dy = points[i].y - rp.y;
            // At least 1, so a bubble exactly at the landing point does not divide by zero; its dx
            // and dy are 0 and it stays put.
            const double dist = std::max(std::sqrt(dx * dx + dy * dy), 1.0);
            const double k = (dist - front) / BAND;
            if (std::abs(k) > 6) continue;
            // A bell curve around the front, with the division by dist turning dx, dy into a
            // direction. At half life amp is 2.25, so a bubble on the front moves 2.25 units and
            // one 57 units (BAND) away about 0.83. Beyond 6 bands the push is too small to see and
            // is skipped above.
            const double push = std::exp(-k * k) * amp / dist;
            out[i] = out[i] + Vec2{float(dx * push), float(dy * push)};
        }
    }
    return out;
}

// A lost board's bubble turns into a dull blue-grey ball of the same size.
void BoardView::_gray_over(Canvas& c, Vec2 at, float r, float g) {
    // Every layer's opacity scales with g, so g = 0 leaves the bubble as it was and rising values
    // fade the grey in. Even at 1 the base layer is about 76% opaque.
    const float a = 0.84f * g;
    c.fill_circle(at, r, Color{0.165f, 0.184f, 0.271f, 0.9f * a});
    c.fill_circle(at + Vec2{-0.1f * r, -0.12f * r}, 0.78f * r, Color{0.373f, 0.4f, 0.498f, 0.55f * a});
    c.fill_circle(at + Vec2{-0.22f * r, -0.26f * r}, 0.42f * r, Color{0.706f, 0.729f, 0.808f, 0.45f * a});
    c.save();
    c.translate(at.x - 0.32f * r, at.y - 0.42f * r);
    c.rotate(-0.5f);
    // Applied after the rotation, so the circle is flattened along its own tilted axis and becomes
    // a slanted highlight.
    c.scale(1, 0.47f);
    c.fill_circle({0, 0}, 0.3f * r, WHITE.faded(0.5f * g));
    c.restore();
}

void BoardView::_draw_ceiling(Canvas& c, double t) {
    const VantuPlay& p = *play;
    // The ceiling's lower edge, one radius above the top row's centres: 5 + shift_y.
    const float bottom = float(TOP - R + p.shift_y);
    if (bottom <= 0) return;
    const double pulse = p.ceil_warn ? 0.5 + 0.5 * std::sin(t / 55) : 0;
    if (p.ceil_warn) {
        const Color red{1, 60 / 255.0f, 80 / 255.0f, 1};
        band(c, bottom - 10, bottom, red.faded(0), red.faded(float(0.35 + 0.5 * pulse)));
    }
    // The miss counter needs 30 units of ceiling to sit in, so it appears once shift_y reaches 25.
    if (bottom < 30 || p.ceil_every <= 0 || p.racing()) return;
    const int n = p.ceil_every;
    // Centres n dots 20 apart: with n = 5 they run from x = 160 to 240.
    const float x0 = W / 2 - (n - 1) * 10;
    for (int i = 0; i < n; ++i) {
        const Vec2 at{x0 + i * 20, bottom - 17};
        const bool lit = i < p.misses || p.ceil_warn;
        c.fill_circle(at, 7, NAVY);
        if (!lit) c.fill_circle(at, 5, hex("#3a4f8f"));
        else c.fill_circle(at, 5, p.ceil_warn && pulse > 0.4 ? hex("#ff5a6e") : hex("#ffb13d"));
    }
}

void BoardView::_danger_line(Canvas& c, double t) {
    const VantuPlay& p = *play;
    const double low = p.lowest_y();
    // 0 while the lowest bubble is above y = 392, 1 when it reaches the line at 502; at 447 it is
    // 0.5. It drives both the strength and the speed of the pulse.
    const double near = std::clamp((low - (LIMIT - 110)) / 110, 0.0, 1.0);
    if (near <= 0) return;
    // It beats faster as the bubbles come closer.
    const double pulse = p.reduced ? 1 : 0.75 + 0.25 * std::sin(t / (260 - 140 * near));
    const Color red{1, 52 / 255.0f, 80 / 255.0f, 1};
    band(c, LIMIT - 70, LIMIT + 6, red.faded(0), red.faded(float(0.34 * near * pulse)));
    // A wide faint pass first, then a narrow bright one over it, which gives the dashes a soft
    // glow.
    const float widths[2] = {3.4f, 1.9f}, alphas[2] = {0.58f, 1.0f};
    for (int pass = 0; pass < 2; ++pass) {
        const Color col = red.faded(float(alphas[pass] * near * pulse));
        const float w = widths[pass];
        for (float x = 12; x < W - 12; x += 11) {
            const Vec2 a{x, LIMIT}, b{std::min(x + 2, W - 12), LIMIT};
            c.stroke_line(a, b, col, w);
            // Circles at both ends round off the dash.
            c.fill_circle(a, w / 2, col);
            c.fill_circle(b, w / 2, col);
        }
    }
}

// ---- Aiming guide ----------------------------------------------------------------------------

const std::vector<Vec2>& BoardView::guide_path() {
    const VantuPlay& p = *play;
    // The angle is rounded to steps of 0.0005 radians, so a tinier aim change keeps the old path.
    std::vector<double> key{std::round(p.angle / 0.0005), p.shift_y, double(p.board_rev), double(p.board.size())};
    if (key == _guide_key) return _guide;
    // Cell centres grouped by row, so the touch test only looks at rows within reach.
    std::map<int, std::vector<Vec2>> rows;
    // With an empty board this stays so low that every step skips the touch test and only the
    // ceiling ends the path.
    double lowest = -1e18;
    for (const BubbleRecord& b : p.board) {
        const Vec2 pt = vec(p.point(b.r, b.c));
        rows[b.r].push_back(pt);
        lowest = std::max(lowest, double(pt.y));
    }
    constexpr double REACH = 2 * R;
    std::vector<Vec2> path{ORIGIN};
    double x = ORIGIN.x, y = ORIGIN.y;
    double vx = std::cos(p.angle) * PEARL_STEP, vy = std::sin(p.angle) * PEARL_STEP;
    for (int i = 0; i < 190; ++i) {
        x += vx;
        y += vy;
        // The position is put back on the wall and the sign is set, not flipped, so a point at the
        // wall can never be turned back into it.
        if (x < R) x = R, vx = std::abs(vx);
        if (x > W - R) x = W - R, vx = -std::abs(vx);
        // Added before the stop tests, so the last point is the place of contact, where
        // _trajectory() draws the ghost bubble.
        path.push_back({float(x), float(y)});
        if (y <= TOP + p.shift_y) break;
        // Still more than a bubble's width below the lowest bubble: nothing can be touched yet.
        if (y > lowest + REACH) continue;
        bool hit = false;
        for (const auto& [r, pts] : rows) {
            // One bubble's height stands for its whole row; rows are never empty, as each is
            // created by adding a bubble.
            if (std::abs(pts.front().y - y) >= REACH) continue;
            for (const Vec2& q : pts) {
                if ((q.x - x) * (q.x - x) + (q.y - y) * (q.y - y) < REACH * REACH) hit = true;
            }
        }
        if (hit) break;
    }
    _guide_key = std::move(key);
    _guide = std::move(path);
    return _guide;
}

void BoardView::_trajectory(Canvas& c, double t) {
    const VantuPlay& p = *play;
    const std::vector<Vec2>& path = guide_path();
    if (path.size() < 2) return;
    const double spacing = 5 * 6 * P;
    // Pearls drift forward by up to one spacing and then start over; each then sits where the next
    // one was, so the jump does not show. One cycle takes 1.25 seconds.
    const double phase = p.reduced ? 0 : std::fmod(t / 1000 * 24 * P, spacing);
    const double total = (path.size() - 1) * PEARL_STEP;
    struct Pearl {
        Vec2 at;
        float r, a;
    };
    std::vector<Pearl> pearls;
    for (double d = phase; d < total; d += spacing) {
        // Distance in steps: s = 3.25 lies a quarter of the way from path[3] to path[4].
        const double s = d / PEARL_STEP;
        const size_t i = static_cast<size_t>(s);
        if (i + 1 >= path.size()) break;
        const double k = d / std::max(1.0, total);
        // Pearls shrink and fade along the way, from 5.6 P and 0.95 opacity to 3.2 P and 0.40.
        pearls.push_back({lerp(path[i], path[i + 1], float(s - i)), float((5.6 - 2.4 * k) * P), float(0.95 - 0.55 * k)});
    }
    const Color tint = BubbleSprites::mid(p.current);
    const Sprite disc = _sprites.pearl(c, false), ring = _sprites.pearl(c, true);
    auto quad = [&](const Sprite& pic, Vec2 at, float half, Color col) {
        draw_sprite(c, pic, {at.x - half, at.y - half, 2 * half, 2 * half}, col);
    };
    // Pass by pass, so every pearl's ring lies over every pearl's body: one batch each.
    for (const Pearl& pr : pearls) quad(disc, pr.at, 1.03f * pr.r, tint.faded(pr.a));
    for (const Pearl& pr : pearls) quad(ring, pr.at, 1.03f * pr.r + 0.75f, NAVY.faded(pr.a));
    // Pearls more than 34 units above the origin get a rimmed core of fixed size, so the far ones
    // stay readable although their bodies shrink.
    for (const Pearl& pr : pearls) if (pr.at.y < ORIGIN.y - 34) quad(disc, pr.at, 4.5f, NAVY.faded(pr.a));
    for (const Pearl& pr : pearls) if (pr.at.y < ORIGIN.y - 34) quad(disc, pr.at, 3.2f, tint.faded(pr.a));
    _bubble(c, path.back(), p.current, R, 0.5f);
}

// ---- Effect layer ----------------------------------------------------------------------------

void BoardView::_draw_fx(Canvas& c) {
    const VantuPlay& p = *play;
    for (const Arrival& a : p.arrivals) {
        const Vec2 cell = vec(p.point(a.r, a.c));
        // Fast at first, slow at the end: with 0.225 of the 0.45 seconds left, the bubble has
        // covered 87.5% of the way up from just below the view. A life above 0.45 gives a negative
        // e and keeps it lower still, out of sight.
        const double e = 1 - std::pow(std::max(0.0, a.life / 0.45), 3);
        _bubble(c, {cell.x, float((H + R) + (cell.y - (H + R)) * e)}, a.color, R);
    }
    for (const Ring& rg : p.rings) {
        // Grows from the bubble's radius, 19, to 41 while fading out.
        c.stroke_circle({float(rg.x), float(rg.y)}, float(R + (1 - rg.life / 0.35) * 22),
                        BubbleSprites::light(rg.color).faded(clamp01(rg.life / 0.35)), 2, 40);
    }
    for (const Rocket& rk : p.rockets) {
        const double e = 1 - (1 - rk.t) * (1 - rk.t);
        const Vec2 from{float(rk.x), float(rk.y)}, to{float(rk.tx), float(rk.ty)};
        // The tail trails the head by 12% of the whole way and waits at the start until the head
        // is that far: at t = 0.5 the head is at 0.75, the tail at 0.63.
        const Vec2 head = lerp(from, to, float(e)), tail = lerp(from, to, float(std::max(0.0, e - 0.12)));
        const Color col = BubbleSprites::light(rk.color);
        c.stroke_line(tail, head, col.faded(0.7f), 3);
        c.fill_circle(tail, 1.5f, col);
        c.fill_circle(head, 3.5f, hex("#FFF6B0"));
    }
    for (const Particle& pt : p.particles) {
        const Vec2 at{float(pt.x), float(pt.y)};
        if (pt.bubble) {
            const double kf = pt.max > 0 ? std::max(0.0, pt.life / pt.max) : 0;
            // Shrinks to 70% over its life but stays opaque until the last half second, then
            // fades.
            const float r = float(R * (0.7 + 0.3 * kf)), alpha = float(std::min(1.0, 2 * pt.life));
            c.save();
            // Moved to the bubble's centre first, so it spins about itself and not about the
            // field's corner.
            c.translate(at.x, at.y);
            c.rotate(float(pt.rot));
            _bubble(c, {0, 0}, pt.color, r, alpha, kind_name(pt.kind));
            if (pt.gray) _gray_over(c, {0, 0}, r, alpha);
            c.restore();
        } else {
            c.fill_circle(at, float(pt.size), BubbleSprites::light(pt.color).faded(clamp01(pt.life / 0.3)));
        }
    }
    if (p.projectile) {
        const Color col = BubbleSprites::light(p.projectile->color);
        for (const TrailPoint& tp : p.trail) {
            // From 1 to 0 as the point ages, narrowing the trail from 11.5 to 2 units while it
            // fades.
            const float k = float(tp.life / 0.18);
            c.fill_circle({float(tp.x), float(tp.y)}, 2 + 0.5f * R * k, col.faded(0.35f * k));
        }
    }
}
