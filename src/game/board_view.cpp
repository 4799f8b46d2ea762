#include "game/board_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "engine/data_files.h"
#include "engine/image.h"
#include "rules/solo_rules.h"

using namespace engine;

namespace {

constexpr double PI = std::numbers::pi;
constexpr float W = 400, H = 711, R = 19, TOP = 24, LIMIT = 502;
constexpr Vec2 ORIGIN{200, 576};
constexpr Vec2 NEXT_POD{114, 600};
constexpr float POD_R = 20;
const Color NAVY = hex("#0B1D4D");
const Color GOLD = hex("#FFC83D");

// Launcher layout, playfield units around the origin.
constexpr double RECOIL_PX = 9, BARREL_LEN = 78, BASE_W = 132, BASE_DY = 14, GEAR_D = 76;
constexpr double SPRING_LAT = 23, SPRING_W = 16, SPRING_FROM = -2;

Vec2 vec(FieldPoint p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }
Vec2 lerp(Vec2 a, Vec2 b, float k) { return a + (b - a) * k; }
float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }
// Smoothstep: the companions' soft ease.
double smooth(double k) {
    k = std::clamp(k, 0.0, 1.0);
    return k * k * (3 - 2 * k);
}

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

void centred_text(Canvas& c, const FontRef& font, std::string_view text, Vec2 at, const TextStyle& st) {
    if (!font) return;
    const float w = text_width(*font, text, st.size, st.spacing);
    draw_text(c, *font, text, {at.x - w / 2, at.y}, st);
}

// recoil_of / kick_needle: damped swings after a shot, since in seconds.
double recoil_of(double since) { return since >= 0 && since <= 1.4 ? std::exp(-7 * since) * std::cos(11 * since) : 0; }
double kick_needle(double since) { return since >= 0 && since <= 1.6 ? std::exp(-5.5 * since) * std::cos(9 * since) : 0; }

// The lean of a body that follows the aim, at most 2 units either way.
double aim_lean(double aim) { return std::clamp((aim + PI / 2) / (PI / 2), -1.0, 1.0) * 2; }

// A point on the companion's carrying path from the pod to the muzzle: a low hop over the pipe.
Vec2 loading_point(double k, Vec2 from, Vec2 to) {
    const float e = static_cast<float>(smooth(k));
    Vec2 p = lerp(from, to, e);
    p.y -= static_cast<float>(std::sin(PI * e) * 34);
    return p;
}

Vec2 arc_point(Vec2 a, Vec2 b, double k, double lift) {
    Vec2 p = lerp(a, b, static_cast<float>(k));
    p.y -= static_cast<float>(std::sin(PI * k) * lift);
    return p;
}

}  // namespace

BoardView::BoardView() = default;
BoardView::~BoardView() = default;

void BoardView::warm(Canvas& c) {
    _sprites.warm(c);
    if (play) _skin(c, SHOOTERS[std::clamp(play->shooter_ix, 0, 6)].cannon);
}

void BoardView::release() {
    _sprites.release();
    _board = {};
    _drawn_fit = 0;
    _skins.clear();
}

// ---- Frame step ------------------------------------------------------------------------------

// Shake and the redraw decision; true when the board must be drawn again.
bool BoardView::_frame_step() {
    const VantuPlay& p = *play;
    const double m = p.trauma * p.trauma * 9;
    if (p.trauma > 0 && !p.reduced) {
        _shake = {static_cast<float>((_shake_random.next() * 2 - 1) * m),
                  static_cast<float>((_shake_random.next() * 2 - 1) * m)};
    } else {
        _shake = {};
    }
    const double now = p.now();
    std::vector<double> sig{p.angle, p.shift_y, double(p.board_rev), double(p.aiming), double(p.hide_board),
                            p.fail_at, double(p.misses), double(p.ceil_warn), double(p.current), double(p.night)};
    const bool busy = sig != _signature || p.mode != _sig_mode || p.mode != "play" || p.projectile ||
                      p.trauma > 0 || !p.arrivals.empty() || !p.landing_ripples.empty() ||
                      !p.rings.empty() || !p.rockets.empty() || !p.particles.empty() || !p.trail.empty();
    _signature = std::move(sig);
    _sig_mode = p.mode;
    if (busy || now - _idle_at >= IDLE_MS) {
        _idle_at = now;
        return true;
    }
    return false;
}

void BoardView::draw(Canvas& c, Vec2 pos, float fit) {
    if (play == nullptr || !(fit > 0)) return;
    _sprites.warm(c);
    const bool redraw = _frame_step();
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
        _drawn_at = at, _drawn_fit = fit, _drawn_ratio = c.pixel_ratio();
    } else {
        c.replay_recording(_board);
    }
    // Effects are drawn straight on: any effect alive makes every frame busy, so keeping them
    // would save nothing.
    _draw_fx(c);
    c.restore();

    const double t = play->now();
    c.save();
    c.translate(pos.x, pos.y);
    c.scale(fit, fit);
    _draw_shooter(c, t);
    _draw_dock(c, t);
    c.restore();
}

// ---- Board layer -----------------------------------------------------------------------------

void BoardView::_bubble(Canvas& c, Vec2 pos, int colour, float r, float alpha, std::string_view kind) {
    _sprites.draw(c, pos, r, colour, play->night, alpha, kind);
}

void BoardView::_draw_board(Canvas& c) {
    const VantuPlay& p = *play;
    const double t = p.now();
    _draw_ceiling(c, t);
    _danger_line(c, t);
    for (const LandingRipple& rp : p.landing_ripples) {
        const double elapsed = rp.max - rp.life;
        if (elapsed <= 0) continue;
        c.stroke_circle({float(rp.x), float(rp.y)}, float(elapsed * 520),
                        WHITE.faded(float(0.15 * rp.life / rp.max)), 1.5f, 64);
    }
    if (p.hide_board) {
        if (p.mode == "play" && !p.projectile) _trajectory(c, t);
        return;
    }
    std::vector<Vec2> points;
    points.reserve(p.board.size());
    for (const BubbleRecord& b : p.board) points.push_back(vec(p.point(b.r, b.c)));
    const std::vector<Vec2> offsets = _ripple_offsets(points);
    for (size_t i = 0; i < points.size(); ++i) _sprites.shadow(c, points[i] + offsets[i], R, p.night);
    if (p.mode == "play" && !p.projectile) _trajectory(c, t);
    for (size_t i = 0; i < p.board.size(); ++i) {
        const BubbleRecord& b = p.board[i];
        const bool rising = std::any_of(p.arrivals.begin(), p.arrivals.end(),
                                        [&](const Arrival& a) { return a.r == b.r && a.c == b.c; });
        if (rising) continue;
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

std::vector<Vec2> BoardView::_ripple_offsets(const std::vector<Vec2>& points) const {
    std::vector<Vec2> out(points.size());
    if (play->reduced || play->landing_ripples.empty()) return out;
    constexpr double BAND = 3 * R;
    for (const LandingRipple& rp : play->landing_ripples) {
        const double front = (rp.max - rp.life) * 520, amp = 4.5 * rp.life / rp.max;
        for (size_t i = 0; i < points.size(); ++i) {
            const double dx = points[i].x - rp.x, dy = points[i].y - rp.y;
            const double dist = std::max(std::sqrt(dx * dx + dy * dy), 1.0);
            const double k = (dist - front) / BAND;
            if (std::abs(k) > 6) continue;
            const double push = std::exp(-k * k) * amp / dist;
            out[i] = out[i] + Vec2{float(dx * push), float(dy * push)};
        }
    }
    return out;
}

// A lost board's bubble turns into a dull blue-grey ball of the same size.
void BoardView::_gray_over(Canvas& c, Vec2 at, float r, float g) {
    const float a = 0.84f * g;
    c.fill_circle(at, r, Color{0.165f, 0.184f, 0.271f, 0.9f * a});
    c.fill_circle(at + Vec2{-0.1f * r, -0.12f * r}, 0.78f * r, Color{0.373f, 0.4f, 0.498f, 0.55f * a});
    c.fill_circle(at + Vec2{-0.22f * r, -0.26f * r}, 0.42f * r, Color{0.706f, 0.729f, 0.808f, 0.45f * a});
    c.save();
    c.translate(at.x - 0.32f * r, at.y - 0.42f * r);
    c.rotate(-0.5f);
    c.scale(1, 0.47f);
    c.fill_circle({0, 0}, 0.3f * r, WHITE.faded(0.5f * g));
    c.restore();
}

void BoardView::_draw_ceiling(Canvas& c, double t) {
    const VantuPlay& p = *play;
    const float bottom = float(TOP - R + p.shift_y);
    if (bottom <= 0) return;
    const double pulse = p.ceil_warn ? 0.5 + 0.5 * std::sin(t / 55) : 0;
    if (p.ceil_warn) {
        const Color red{1, 60 / 255.0f, 80 / 255.0f, 1};
        band(c, bottom - 10, bottom, red.faded(0), red.faded(float(0.35 + 0.5 * pulse)));
    }
    if (bottom < 30 || p.ceil_every <= 0 || p.racing()) return;
    const int n = p.ceil_every;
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
    const double near = std::clamp((low - (LIMIT - 110)) / 110, 0.0, 1.0);
    if (near <= 0) return;
    // It beats faster as the bubbles come closer.
    const double pulse = p.reduced ? 1 : 0.75 + 0.25 * std::sin(t / (260 - 140 * near));
    const Color red{1, 52 / 255.0f, 80 / 255.0f, 1};
    band(c, LIMIT - 70, LIMIT + 6, red.faded(0), red.faded(float(0.34 * near * pulse)));
    const float widths[2] = {3.4f, 1.9f}, alphas[2] = {0.58f, 1.0f};
    for (int pass = 0; pass < 2; ++pass) {
        const Color col = red.faded(float(alphas[pass] * near * pulse));
        const float w = widths[pass];
        for (float x = 12; x < W - 12; x += 11) {
            const Vec2 a{x, LIMIT}, b{std::min(x + 2, W - 12), LIMIT};
            c.stroke_line(a, b, col, w);
            c.fill_circle(a, w / 2, col);
            c.fill_circle(b, w / 2, col);
        }
    }
}

// ---- Aiming guide ----------------------------------------------------------------------------

const std::vector<Vec2>& BoardView::guide_path() {
    const VantuPlay& p = *play;
    std::vector<double> key{std::round(p.angle / 0.0005), p.shift_y, double(p.board_rev), double(p.board.size())};
    if (key == _guide_key) return _guide;
    // Cell centres grouped by row, so the touch test only looks at rows within reach.
    std::map<int, std::vector<Vec2>> rows;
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
        if (x < R) x = R, vx = std::abs(vx);
        if (x > W - R) x = W - R, vx = -std::abs(vx);
        path.push_back({float(x), float(y)});
        if (y <= TOP + p.shift_y) break;
        if (y > lowest + REACH) continue;
        bool hit = false;
        for (const auto& [r, pts] : rows) {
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
    const double phase = p.reduced ? 0 : std::fmod(t / 1000 * 24 * P, spacing);
    const double total = (path.size() - 1) * PEARL_STEP;
    struct Pearl {
        Vec2 at;
        float r, a;
    };
    std::vector<Pearl> pearls;
    for (double d = phase; d < total; d += spacing) {
        const double s = d / PEARL_STEP;
        const size_t i = static_cast<size_t>(s);
        if (i + 1 >= path.size()) break;
        const double k = d / std::max(1.0, total);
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
    for (const Pearl& pr : pearls) if (pr.at.y < ORIGIN.y - 34) quad(disc, pr.at, 4.5f, NAVY.faded(pr.a));
    for (const Pearl& pr : pearls) if (pr.at.y < ORIGIN.y - 34) quad(disc, pr.at, 3.2f, tint.faded(pr.a));
    _bubble(c, path.back(), p.current, R, 0.5f);
}

// ---- Effect layer ----------------------------------------------------------------------------

void BoardView::_draw_fx(Canvas& c) {
    const VantuPlay& p = *play;
    for (const Arrival& a : p.arrivals) {
        const Vec2 cell = vec(p.point(a.r, a.c));
        const double e = 1 - std::pow(std::max(0.0, a.life / 0.45), 3);
        _bubble(c, {cell.x, float((H + R) + (cell.y - (H + R)) * e)}, a.color, R);
    }
    for (const Ring& rg : p.rings) {
        c.stroke_circle({float(rg.x), float(rg.y)}, float(R + (1 - rg.life / 0.35) * 22),
                        BubbleSprites::light(rg.color).faded(clamp01(rg.life / 0.35)), 2, 40);
    }
    for (const Rocket& rk : p.rockets) {
        const double e = 1 - (1 - rk.t) * (1 - rk.t);
        const Vec2 from{float(rk.x), float(rk.y)}, to{float(rk.tx), float(rk.ty)};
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
            const float r = float(R * (0.7 + 0.3 * kf)), alpha = float(std::min(1.0, 2 * pt.life));
            c.save();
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
            const float k = float(tp.life / 0.18);
            c.fill_circle({float(tp.x), float(tp.y)}, 2 + 0.5f * R * k, col.faded(0.35f * k));
        }
    }
}

// ---- Launcher ----------------------------------------------------------------------------------

double BoardView::_smoothed_aim(double aim, double t) {
    if (play->reduced) {
        _vis = aim;
    } else {
        const double dt = std::clamp((t - _vis_at) / 1000, 0.0, 0.1);
        _vis += (aim - _vis) * (1 - std::exp(-25 * dt));
    }
    _vis_at = t;
    return _vis;
}

BoardView::Skin& BoardView::_skin(Canvas& c, const std::string& key) {
    auto found = _skins.find(key);
    if (found != _skins.end()) return found->second;
    const std::string base = data_dir + "art/painted/cannon/cannon-" + key;
    // On the web a launcher other than the first one shown arrives after the page has started;
    // until both files are here it is drawn as nothing, and asked for again next frame.
    const bool json_coming = engine::request_data_file(base + ".json") == engine::DataFile::COMING;
    if (engine::request_data_file(base + ".png") == engine::DataFile::COMING || json_coming) {
        static Skin arriving;
        arriving = Skin{};
        return arriving;
    }
    Skin& skin = _skins[key];
    // A missing skin stays an empty entry for the run: it is not retried every frame.
    const auto bytes = read_file_bytes(base + ".json");
    if (!bytes) return skin;
    const nlohmann::json j = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!j.is_object() || !j.contains("parts") || !j["parts"].is_object()) return skin;
    for (const auto& [name, part] : j["parts"].items()) {
        Part pt;
        pt.src = {part.value("x", 0.0f), part.value("y", 0.0f), part.value("w", 0.0f), part.value("h", 0.0f)};
        pt.pivot = {part.value("px", 0.0f), part.value("py", 0.0f)};
        skin.parts[name] = pt;
    }
    if (j.contains("socket") && j["socket"].is_object()) {
        skin.socket_y = j["socket"].value("y", 0.13);
        skin.socket_split = j["socket"].value("split", 0.2);
    }
    const auto img = load_image(base + ".png");
    if (!img || !skin.parts.count("base") || !skin.parts.count("barrel")) return skin;
    skin.atlas = c.make_picture(*img);
    skin.ok = skin.atlas.valid();
    return skin;
}

BoardView::Pose BoardView::_update_motion(Motion& m, double now, double aim, double fired_at, double loaded_at,
                                          bool aiming, bool reduced) {
    const double lean = aim + PI / 2;
    if (reduced) {
        m.last = now, m.started = true, m.seen_fire = fired_at, m.seen_load = loaded_at;
        return {lean, 0, 1, -1.6 * lean, 3.2 * lean, 1.1 * lean};
    }
    const double dt = m.started ? std::clamp((now - m.last) / 1000, 0.0, 0.05) : 0;
    m.last = now;
    m.started = true;
    // A shot older than 300 ms when first seen (a skin switched in later) does not spin the wheel.
    if (fired_at != m.seen_fire) {
        m.seen_fire = fired_at;
        if (now - fired_at < 300) m.spin_v += 13;
    }
    if (loaded_at != m.seen_load) {
        m.seen_load = loaded_at;
        if (now - loaded_at < 500) m.tick_from = m.gear_tick, m.tick_at = now;
    }
    m.spin_v *= std::exp(-1.7 * dt);
    m.spin += m.spin_v * dt;
    const double since = (now - fired_at) / 1000;
    const double k = recoil_of(since);
    const double tk = std::clamp((now - m.tick_at) / 260, 0.0, 1.0);
    const double tooth = 2 * PI / 12;
    if (tk < 1) m.gear_tick = m.tick_from + tooth * (1 - std::pow(1 - tk, 3) + 0.12 * std::sin(PI * tk));
    else m.gear_tick = m.tick_from + tooth;
    Pose pose;
    pose.rot = lean;
    pose.recoil = RECOIL_PX * k;
    pose.squash = 1 - 0.38 * std::max(0.0, k);
    pose.gear = -1.6 * lean + m.gear_tick + (aiming ? 0.01 * std::sin(now / 90) : 0);
    pose.fly = 3.2 * lean + m.spin;
    pose.needle = 1.1 * lean + 0.9 * kick_needle(since) + (aiming ? 0.035 * std::sin(now / 70) : 0);
    return pose;
}

void BoardView::_draw_launcher(Canvas& c, const Skin& skin, const Pose& pose, double nudge) {
    const float ox = float(ORIGIN.x + nudge), oy = ORIGIN.y;
    // One atlas part with its pivot at pos, scaled to width w (or height h), turned, squashed.
    auto part = [&](const char* name, Vec2 pos, double w, double h, double rot, double sy) {
        const auto found = skin.parts.find(name);
        if (found == skin.parts.end()) return;
        const Part& pt = found->second;
        const float s = float(w > 0 ? w / pt.src.w : h / pt.src.h);
        c.save();
        c.translate(pos.x, pos.y);
        c.rotate(float(rot));
        c.scale(1, float(sy));
        c.draw_picture_region(skin.atlas, pt.src, {-pt.pivot.x * s, -pt.pivot.y * s, pt.src.w * s, pt.src.h * s});
        c.restore();
    };
    const Part& base = skin.parts.at("base");
    const float bh = float(BASE_W * base.src.h / base.src.w);
    const float bx = float(ox - BASE_W / 2), by = float(oy + BASE_DY - skin.socket_y * bh);
    const float split = float(skin.socket_split);
    part("gear", {ox, oy}, GEAR_D, 0, pose.gear, 1);
    c.draw_picture_region(skin.atlas, {base.src.x, base.src.y, base.src.w, base.src.h * split},
                          {bx, by, float(BASE_W), split * bh});
    const double cs = std::cos(pose.rot), sn = std::sin(pose.rot);
    for (int side = -1; side <= 1; side += 2) {
        const Vec2 at{float(ox + sn * SPRING_FROM + cs * side * SPRING_LAT),
                      float(oy - cs * SPRING_FROM + sn * side * SPRING_LAT)};
        part("spring", at, SPRING_W, 0, pose.rot, pose.squash);
    }
    const Part& barrel = skin.parts.at("barrel");
    const double bs = BARREL_LEN / barrel.pivot.y;
    part("barrel", {float(ox - sn * pose.recoil), float(oy + cs * pose.recoil)}, barrel.src.w * bs, 0, pose.rot, 1);
    c.draw_picture_region(skin.atlas,
                          {base.src.x, base.src.y + base.src.h * split, base.src.w, base.src.h * (1 - split)},
                          {bx, by + split * bh, float(BASE_W), (1 - split) * bh});
    part("flywheel", {ox - 44, oy + 35}, 30, 0, pose.fly, 1);
    part("gauge", {ox, oy + 37}, 26, 0, 0, 1);
    part("needle", {ox, oy + 37}, 0, 0.42 * 26, std::clamp(pose.needle, -1.7, 1.7), 1);
    part("vent", {ox + 46, oy + 12}, 16, 0, 0, 1);
}

void BoardView::_draw_shooter(Canvas& c, double t) {
    const VantuPlay& p = *play;
    const ShooterInfo& info = SHOOTERS[std::clamp(p.shooter_ix, 0, 6)];
    const double aim = _smoothed_aim(p.angle, t);
    const double nudge = p.reduced ? 0 : 3 * p.kelo_lean;
    const double loaded_at = p.load_start > 0 ? p.load_start + 0.75 * VantuPlay::LOAD_MS : -1e9;
    const Pose pose = _update_motion(_motions[info.cannon], t, aim, p.fired_at, loaded_at,
                                     p.aiming && p.mode == "play", p.reduced);
    _draw_feeder(c, t, aim, pose.rot, pose.recoil);
    const Skin& skin = _skin(c, info.cannon);
    if (skin.ok) _draw_launcher(c, skin, pose, nudge);
}

void BoardView::_draw_feeder(Canvas& c, double t, double aim, double rot, double back) {
    const VantuPlay& p = *play;
    // The pipe carries bubbles from the pod up to the launcher.
    std::vector<Vec2> pipe;
    for (int i = 0; i <= 16; ++i) {
        const float u = i / 16.0f;
        const Vec2 a{108, 614}, ctl{146, 618}, b{173, 597};
        pipe.push_back(lerp(lerp(a, ctl, u), lerp(ctl, b, u), u));
    }
    c.stroke_polyline(pipe, NAVY, 7);
    c.stroke_polyline(pipe, hex("#b27b32"), 5);
    c.stroke_polyline(pipe, hex("#ffe9a0"), 1.5f);
    const double crank = p.reduced ? 0 : 2 * std::max(0.0, 1 - (t - p.fired_at) / 90);
    const Vec2 knob{float(162.125 + aim_lean(aim) + crank), 603.5625f};
    const Vec2 lever[3] = {{179, 613}, {173, 604}, knob};
    c.stroke_polyline(lever, hex("#82552c"), 7);
    c.stroke_polyline(lever, hex("#F4C845"), 4);
    c.fill_circle(knob, 4, hex("#fff1b8"));
    c.stroke_circle(knob, 4, NAVY, 1, 16);
    (void)rot, (void)back;
}

// ---- Dock --------------------------------------------------------------------------------------

void BoardView::_ammo(Canvas& c, Vec2 pos, int colour, const std::string& kind, float r) {
    if (kind == "bomb" || kind == "lightning" || kind == "fire" || kind == "rainbow") {
        _sprites.special(c, pos, r, kind, play->now() / 1000, play->reduced);
        return;
    }
    _bubble(c, pos, colour, r);
}

void BoardView::_draw_dock(Canvas& c, double t) {
    const VantuPlay& p = *play;
    const float r = R;
    const bool race = p.racing();
    c.fill_circle(NEXT_POD, POD_R, p.night ? hex("#2E1466") : hex("#0F2A6B"));
    c.stroke_circle(NEXT_POD, POD_R, GOLD, 3, 40);
    TextStyle next;
    next.size = 14;
    next.color = hex("#FFE58A");
    next.shadows = {{{0, 1.5f}, NAVY}};
    centred_text(c, title_font, "NEXT", {NEXT_POD.x, NEXT_POD.y - 1.3f * r}, next);

    const double lu = p.load_progress(t);
    const bool cycle = p.reload_cycle(t);
    const std::string power_next = race ? "" : p.next_power;
    std::string kind;
    if (!race) kind = !p.selected_booster.empty() ? p.selected_booster : !p.current_power.empty() ? p.current_power
                    : p.fever_active ? "rainbow" : "";
    const double swap_raw = std::clamp((t - p.swap_at) / VantuPlay::SWAP_MS, 0.0, 1.0);
    const bool swapping = !race && !cycle && !p.projectile && t - p.swap_at < VantuPlay::SWAP_MS;
    auto shot = [&] {
        if (p.projectile) _ammo(c, {float(p.projectile->x), float(p.projectile->y)}, p.projectile->color,
                                race ? "" : p.projectile->kind, r);
    };
    if (cycle) {
        const double carried = std::clamp(lu, 0.0, 1.0);
        shot();
        _ammo(c, loading_point(carried, NEXT_POD, ORIGIN), p.next_colour, power_next,
              float(r * (0.78 + 0.22 * smooth(carried))));
    } else if (swapping) {
        const double sp = p.reduced ? 1 : smooth(swap_raw);
        _ammo(c, arc_point(ORIGIN, NEXT_POD, sp, 54), p.next_colour, power_next, float(r * (1 - 0.22 * sp)));
        _ammo(c, loading_point(swap_raw, NEXT_POD, ORIGIN), p.current, kind, float(r * (0.78 + 0.22 * sp)));
    } else {
        const double next_in = p.reduced ? 1 : VantuPlay::back_out(std::clamp((t - p.reload_at - 60) / 260, 0.0, 1.0));
        if (next_in > 0) _ammo(c, NEXT_POD, p.next_colour, power_next, float(0.78 * r * next_in));
        if (!p.projectile) {
            const double k2 = p.slide_skip ? 1 : std::min(1.0, (t - p.reload_at) / 180);
            const double e2 = 1 - std::pow(1 - k2, 3);
            const double settle = p.reduced ? 1 : 1 + 0.12 * std::sin(PI * std::clamp((t - p.reload_at - 180) / 160, 0.0, 1.0));
            _ammo(c, lerp(NEXT_POD, ORIGIN, float(e2)), p.current, kind, float((0.78 * r + (0.22 * r - 0.6) * e2) * settle));
        } else {
            shot();
        }
    }
    for (const Label& lb : p.labels) {
        TextStyle st;
        st.size = 21;
        st.color = hex("#fff3bf");
        st.alpha = float(std::min(1.0, 2 * lb.life));
        st.outline = 2;
        st.outline_color = hex("#152046").faded(0.45f);
        st.shadows = {{{0, 0}, hex("#152046").faded(0.35f)}};
        centred_text(c, label_font, lb.text, {float(lb.x), float(lb.y)}, st);
    }
}
