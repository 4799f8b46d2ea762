#include "game/launcher_dock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/board_view.h"
#include "game/companion.h"

using namespace engine;

namespace {

constexpr double PI = std::numbers::pi;
constexpr float R = 19, W = 400;
constexpr Vec2 ORIGIN{200, 576};
constexpr Vec2 NEXT_POD{114, 600};
constexpr float POD_R = 20;
// Labels keep this far from the side edges and below this line, where the HUD plaque ends.
constexpr float LABEL_MARGIN = 6, LABEL_TOP = 96;
const Color NAVY = hex("#0B1D4D");
const Color GOLD = hex("#FFC83D");

Vec2 lerp(Vec2 a, Vec2 b, float k) { return a + (b - a) * k; }

void centred_text(Canvas& c, const FontRef& font, std::string_view text, Vec2 at, const TextStyle& st) {
    if (!font) return;
    const float w = text_width(*font, text, st.size, st.spacing);
    draw_text(c, *font, text, {at.x - w / 2, at.y}, st);
}

// A soft oval shadow: stacked translucent ellipses, darkest in the middle.
void ground_shadow(Canvas& c, Vec2 centre, float rx, float ry, Color colour) {
    for (int k = 0; k < 3; ++k) {
        const float g = 1 - 0.25f * k;
        std::vector<Vec2> pts;
        for (int i = 0; i < 24; ++i) {
            const float a = 2 * std::numbers::pi_v<float> * i / 24;
            pts.push_back({centre.x + std::cos(a) * rx * g, centre.y + std::sin(a) * ry * g});
        }
        c.fill_polygon(pts, colour.faded(colour.a / 3));
    }
}

}  // namespace

void LauncherDock::draw(Canvas& c, const VantuPlay& p, BubbleSprites& sprites, double t) {
    _p = &p;
    _sprites = &sprites;
    _draw_shooter(c, t);
    _draw_dock(c, t);
    _p = nullptr;
    _sprites = nullptr;
}

double LauncherDock::_smoothed_aim(double aim, double t) {
    if (_p->reduced) {
        _vis = aim;
    } else {
        // Critically quick, but smooth enough that a jumpy pointer does not rattle the barrel.
        const double dt = std::clamp((t - _vis_at) / 1000, 0.0, 0.1);
        _vis += (aim - _vis) * (1 - std::exp(-25 * dt));
    }
    _vis_at = t;
    return _vis;
}

// ---- Shooter -----------------------------------------------------------------------------------

void LauncherDock::_draw_shooter(Canvas& c, double t) {
    const VantuPlay& p = *_p;
    const ShooterInfo& info = BoardView::SHOOTERS[std::clamp(p.shooter_ix, 0, 6)];
    const double aim = _smoothed_aim(p.angle, t);
    const double nudge = p.reduced ? 0 : 3 * p.kelo_lean;
    // The gear clicks when the companion drops the bubble in, three quarters into the reload.
    const double loaded_at = p.load_start > 0 ? p.load_start + 0.75 * VantuPlay::LOAD_MS : -1e9;
    const Cannon::Pose pose = Cannon::update(_motions[info.cannon], t, aim, p.fired_at, loaded_at,
                                             p.aiming && p.mode() == Mode::play, p.reduced);
    Cannon::draw(c, info.cannon, pose, nudge);
    _draw_feeder(c, t, aim, nudge, pose);
}

void LauncherDock::_draw_feeder(Canvas& c, double t, double aim, double nudge, const Cannon::Pose& pose) {
    const VantuPlay& p = *_p;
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
    // The lever the companion works: it follows the aim and jerks for 90 ms after a shot.
    const double crank = p.reduced ? 0 : 2 * std::max(0.0, 1 - (t - p.fired_at) / 90);
    const Vec2 knob = Companion::OPERATOR_GRIP + Vec2{float(Companion::lean(aim) + crank), 0};
    const Vec2 lever[3] = {{179, 613}, {173, 604}, knob};
    c.stroke_polyline(lever, hex("#82552c"), 7);
    c.stroke_polyline(lever, hex("#F4C845"), 4);
    c.fill_circle(knob, 4, hex("#fff1b8"));
    c.stroke_circle(knob, 4, NAVY, 1, 16);
    // The handle on the launcher's side, riding back with the recoil.
    const double rot = pose.rot, back = pose.recoil;
    const Vec2 centre{float(ORIGIN.x + nudge - std::cos(aim) * back - 25 * std::cos(rot) - 5 * std::sin(rot)),
                      float(ORIGIN.y - std::sin(aim) * back - 25 * std::sin(rot) + 5 * std::cos(rot))};
    c.save();
    c.translate(centre.x, centre.y);
    c.rotate(float(rot));
    c.stroke_line({6, -3}, {-6, 3}, hex("#8a5523"), 7);
    c.stroke_line({6, -3}, {-6, 3}, hex("#ffe1a0"), 3);
    c.fill_circle({6, -3}, 3.5f, hex("#8a5523"));
    c.fill_circle({-6, 3}, 3.5f, hex("#8a5523"));
    c.restore();
}

// ---- Dock --------------------------------------------------------------------------------------

void LauncherDock::_ammo(Canvas& c, Vec2 pos, int colour, const std::string& kind, float r) {
    if (kind == "bomb" || kind == "lightning" || kind == "fire" || kind == "rainbow") {
        _sprites->special(c, pos, r, kind, _p->now() / 1000, _p->reduced);
        return;
    }
    _sprites->draw(c, pos, r, colour, _p->night);
}

void LauncherDock::_draw_dock(Canvas& c, double t) {
    const VantuPlay& p = *_p;
    const float r = R;
    const bool race = p.racing();
    c.fill_circle(NEXT_POD, POD_R, p.night ? hex("#2E1466") : hex("#0F2A6B"));
    c.stroke_circle(NEXT_POD, POD_R, GOLD, 3, 40);

    const double lu = p.load_progress(t);
    const bool cycle = p.reload_cycle(t);
    const std::string power_next = race ? "" : p.next_power;
    std::string kind;
    if (!race) kind = !p.selected_booster.empty() ? p.selected_booster : !p.current_power.empty() ? p.current_power
                    : p.fever_active ? "rainbow" : "";
    const double swap_raw = std::clamp((t - p.swap_at) / Companion::SWAP_MS, 0.0, 1.0);
    const bool swapping = !race && !cycle && !p.projectile && t - p.swap_at < Companion::SWAP_MS;
    _draw_companion(c, t, _vis, cycle, lu, swapping ? swap_raw : -1);
    // The label goes over the companion's head, which stands close enough to hide it.
    TextStyle next;
    next.size = 14;
    next.color = hex("#FFE58A");
    next.shadows = {{{0, 1.5f}, NAVY}};
    centred_text(c, title_font, "NEXT", {NEXT_POD.x, NEXT_POD.y - 1.3f * r}, next);

    auto shot = [&] {
        if (p.projectile) _ammo(c, {float(p.projectile->x), float(p.projectile->y)}, p.projectile->color,
                                race ? "" : p.projectile->kind, r);
    };
    _carried.reset();
    if (cycle) {
        // The shot in flight goes under the bubble the companion is carrying.
        const double carried = std::clamp(lu, 0.0, 1.0);
        shot();
        _carried = Companion::loading_point(carried, NEXT_POD, ORIGIN);
        _ammo(c, *_carried, p.next_colour, power_next, float(r * (0.78 + 0.22 * Companion::smooth(carried))));
    } else if (swapping) {
        const double sp = p.reduced ? 1 : Companion::smooth(swap_raw);
        _ammo(c, Companion::arc(ORIGIN, NEXT_POD, sp, 54), p.next_colour, power_next, float(r * (1 - 0.22 * sp)));
        _ammo(c, Companion::loading_point(swap_raw, NEXT_POD, ORIGIN), p.current, kind, float(r * (0.78 + 0.22 * sp)));
    } else {
        // The next bubble pops into the pod 60 ms after the reload; the current one slides in
        // over 180 ms and swells by up to 12 % as it settles.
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
    _draw_labels(c);
}

void LauncherDock::_draw_labels(Canvas& c) {
    if (!label_font) return;
    for (const Label& lb : _p->labels) {
        TextStyle st;
        st.size = 21;
        st.color = hex("#fff3bf");
        st.alpha = float(std::min(1.0, 2 * lb.life));
        st.outline = 2;
        st.outline_color = hex("#152046").faded(0.45f);
        st.shadows = {{{0, 0}, hex("#152046").faded(0.35f)}};
        // A pop at the wall or under the HUD still shows its points in full.
        const float half = text_width(*label_font, lb.text, st.size, st.spacing) / 2;
        const float lo = half + LABEL_MARGIN, hi = W - half - LABEL_MARGIN;
        const float x = lo <= hi ? std::clamp(float(lb.x), lo, hi) : W / 2;
        centred_text(c, label_font, lb.text, {x, std::max(float(lb.y), LABEL_TOP)}, st);
    }
}

// ---- Companion ---------------------------------------------------------------------------------

std::string LauncherDock::companion_event(const VantuPlay& p, double t) {
    if (mode_in(p.mode(), {Mode::win, Mode::rush})) return "win";
    if (mode_in(p.mode(), {Mode::loss, Mode::failing})) return "lose";
    if (p.mode() == Mode::duel_end) return p.comp_event;
    const std::string& e = p.comp_event;
    // News shows for 1100 ms, long enough to read, short enough not to linger into the next shot.
    if ((e == "match" || e == "combo" || e == "miss" || e == "nervous") && t - p.comp_event_at < 1100) return e;
    if (p.fever_active) return "fever";
    if (p.kelo_pose == "worried") return "nervous";
    return "idle";
}

void LauncherDock::_draw_companion(Canvas& c, double t, double aim, bool cycle, double progress, double swap) {
    const VantuPlay& p = *_p;
    _companion = {};
    if (!Companion::ready_to_draw(p.companion_id)) return;
    const Vec2 foot = Companion::LAYOUT;
    ground_shadow(c, {foot.x, foot.y}, 31, 5, Color{0.063f, 0.227f, 0.259f, 0.43f});
    const double since = t - p.fired_at;
    std::string_view pose;
    bool operating = true;
    double work = 0;
    if (cycle && !p.reduced) {
        const bool firing = since < 80;
        pose = Companion::carry_pose(since, std::clamp(progress, 0.0, 1.0), true);
        operating = pose == "ready" || firing;
        work = firing ? std::max(0.0, 1 - since / 90) : 0;
    } else if (swap >= 0 && !p.reduced) {
        pose = Companion::loading_pose(swap);
        operating = pose == "ready";
    } else {
        pose = Companion::resting_pose(companion_event(p, t));
    }
    // A happy companion bounces; one at the lever leans with the aim and jerks with the shot.
    const double hop = pose == "happy" && !p.reduced ? 3 * std::max(0.0, std::sin((t - p.comp_event_at) / 1000 * 12)) : 0;
    const double body_x = (operating ? Companion::lean(aim) : 0) + 2 * work;
    const Vec2 at = foot + Vec2{float(body_x), float(-hop)};
    Companion::draw(c, p.companion_id, pose, at);
    _companion = {std::string(pose), at};
}
