// VantuPlay: state, save data, level start, aiming, firing, the per-frame work and the mascot.
#include "game/play.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "game/kelo.h"
#include "game/play_flight.h"

namespace {

// A shot may follow (and a swap begin) this far into the reload cycle: the companion has the
// next bubble in hand by then, so the rhythm feels quick without shots overlapping.
constexpr double FIRE_GAP_MS = 0.75 * VantuPlay::LOAD_MS;  // 285
// The reload cycle starts a moment after the shot, once the muzzle flash has cleared.
constexpr double RELOAD_DELAY_MS = 60;
// Sparks come out at the muzzle's tip, not its pivot.
constexpr double MUZZLE_LENGTH = 46;
// Falling bubbles drop faster than sparks: they are heavy, sparks drift.
constexpr double BUBBLE_GRAVITY = 900;
constexpr double SPARK_GRAVITY = 420;
// Labels float up while they fade.
constexpr double LABEL_RISE = 35;
// A rocket of the rush takes this long to reach its target.
constexpr double ROCKET_SECONDS = 0.45;
// The mascot worries once the lowest bubble is this far into the warning band above the line.
constexpr double DANGER_WORRY = 0.55;
constexpr double TAU = 2 * std::numbers::pi;

template <class T>
void age(std::vector<T>& list, double dt) {
    for (T& item : list) item.life -= dt;
    std::erase_if(list, [](const T& item) { return item.life <= 0; });
}

SaveList as_save_list(const std::vector<int>& values) {
    return SaveList(values.begin(), values.end());
}

int clamp_int(int64_t v, int lo, int hi) {
    return static_cast<int>(std::clamp<int64_t>(v, lo, hi));
}

}  // namespace

VantuPlay::VantuPlay() : _timers(engine::scheduler()) { engine::hook_rules_log(); }

VantuPlay::~VantuPlay() = default;

// ---- State queries and helpers -----------------------------------------------------------------

double VantuPlay::now() { return engine::now_ms(); }

bool VantuPlay::racing() const { return duel != nullptr && duel->active(); }

FieldPoint VantuPlay::point(int r, int c) const {
    return {VantuGeometry::px(r, c), VantuGeometry::py(r) + shift_y};
}

double VantuPlay::lowest_y() const {
    if (board.empty()) return 0;
    double lowest = -std::numeric_limits<double>::infinity();
    for (const BubbleRecord& b : board) lowest = std::max(lowest, point(b.r, b.c).y + R);
    return lowest;
}

std::vector<int> VantuPlay::palette() const {
    std::vector<int> colours;
    for (const BubbleRecord& b : board) {
        if (b.kind == BubbleKind::stone) continue;
        if (std::find(colours.begin(), colours.end(), b.color) == colours.end()) {
            colours.push_back(b.color);
        }
    }
    std::sort(colours.begin(), colours.end());
    return colours;
}

std::vector<int> VantuPlay::available() const {
    std::vector<int> colours = palette();
    if (colours.empty()) colours = {0, 1, 2};
    return colours;
}

int VantuPlay::pick() {
    const std::vector<int> colours = available();
    return colours[engine::random().below(static_cast<uint32_t>(colours.size()))];
}

void VantuPlay::sfx(std::string_view cue, std::optional<int> a, std::optional<int> b) {
    if (audio != nullptr) audio->play(cue, a, b);
}

void VantuPlay::later(double ms, std::function<void()> fn) {
    if (!(ms > 0)) {
        fn();
        return;
    }
    _timers.after(ms, std::move(fn));
}

double VantuPlay::back_out(double k, double s) {
    const double m = k - 1;
    return 1 + (s + 1) * m * m * m + s * m * m;
}

std::string VantuPlay::bubbles(int64_t n) { return _fmt(n) + (n == 1 ? " bubble" : " bubbles"); }

std::string VantuPlay::_fmt(int64_t n) {
    // Work on the magnitude as unsigned so the most negative number has a magnitude too.
    const bool negative = n < 0;
    const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(n)
                                        : static_cast<uint64_t>(n);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

// ---- Save data and level start -----------------------------------------------------------------

void VantuPlay::load_save(const SaveStore& store) {
    shooter_ix = clamp_int(store.read_int("qv-shooter", 3), 0, 6);
    for (const int64_t n : store.read_list("qv-shooters-owned")) {
        // Only real launchers: an index past the table would send a reader off its end.
        if (n < 0 || n > 6) continue;
        const int ix = static_cast<int>(n);
        if (std::find(owned_shooters.begin(), owned_shooters.end(), ix) == owned_shooters.end()) {
            owned_shooters.push_back(ix);
        }
    }
    unlocked = clamp_int(store.read_int("qv-unlocked", 1), 1, std::numeric_limits<int>::max());
    level_stars.clear();
    for (const auto& [key, stars] : store.read_map("qv-stars")) {
        level_stars[key] = clamp_int(stars, 0, 3);
    }
    coins = std::max<int64_t>(0, store.read_int("qv-coins", 0));
    best = store.read_int("lumbrel-best", 0);
}

// The furthest level on the map that is unlocked and still lacks a star; when every one has all
// three, the furthest unlocked. Levels past the map's last (reached by "Next") have no node, so
// the marker stays on the map.
int VantuPlay::resume_level() const {
    const int furthest = std::clamp(unlocked, 1, VantuSolo::LEVEL_COUNT);
    for (int n = furthest; n >= 1; --n) {
        const auto it = level_stars.find(std::to_string(n));
        if (it == level_stars.end() || it->second < 3) return n;
    }
    return furthest;
}

void VantuPlay::save() {
    if (app == nullptr) return;
    SaveMap stars;
    for (const auto& [key, n] : level_stars) stars[key] = n;
    app->save_value("qv-shooter", int64_t{shooter_ix});
    app->save_value("qv-shooters-owned", as_save_list(owned_shooters));
    app->save_value("qv-unlocked", int64_t{unlocked});
    app->save_value("qv-stars", stars);
    app->save_value("qv-coins", coins);
    app->save_value("lumbrel-best", best);
    app->report_score();
}

void VantuPlay::advance_level() {
    level += 1;
    level_start_score = score;
}

void VantuPlay::move_marker_on() {
    level = std::min(unlocked, level + 1);
    level_start_score = score;
}

bool VantuPlay::spend_coins(int64_t price) {
    if (coins < price) return false;
    coins -= price;
    return true;
}

void VantuPlay::own_shooter(int n) {
    if (std::find(owned_shooters.begin(), owned_shooters.end(), n) == owned_shooters.end()) owned_shooters.push_back(n);
}

void VantuPlay::add_moves(int n) {
    moves_left += n;
    hide_board = false;
}

void VantuPlay::take_colours(int loaded, int next) {
    current = loaded;
    next_colour = next;
}

bool VantuPlay::apply_world() {
    int index = 0;
    if (racing()) {
        // A race round keeps the theme begin_race chose; it only decides day or night.
        index = world_index >= 0 ? world_index : 0;
        night = index % 2 == 1;
        world_art = night ? "night" : "day";
        world_name = night ? "Moonlit Garden" : "Candy Coast";
    } else {
        const WorldInfo world = VantuSolo::world_for(level);
        index = world.index;
        world_art = std::string(world.art);
        night = world.key == "night";
        world_name = std::string(world.name);
    }
    const bool changed = index != world_index;
    world_index = index;
    if (app != nullptr) app->world_changed();
    return changed;
}

void VantuPlay::start(bool reset) {
    // The colours of a level are drawn anew every time it starts.
    start_level(VantuSolo::solo_level(level, engine::random()), reset);
}

void VantuPlay::start_level(SoloLevel built, bool reset) {
    if (reset) score = level_start_score;
    apply_world();

    _replace_board(std::move(built.board));
    initial = static_cast<int>(board.size());
    moves_left = built.moves;

    rockets.clear();
    shots = combo = misses = ceil_rows = 0;
    shift_y = shift_goal = 0;
    drop_anim.reset();
    ceil_warn = false;
    fail_at = 0;
    hide_board = false;
    load_start = 0;
    await_next = slide_skip = false;
    ceil_every = racing() ? 0 : VantuSolo::ceiling_every_for(level);

    // A level restarted during fever must take the fever wash down with it.
    const bool fever_was_on = fever_active;
    meter = 0;
    fever_active = false;
    fever_until = 0;
    current_power.clear();
    next_power.clear();
    selected_booster.clear();

    booster_counts = {{"bomb", 2 + reward_bombs}, {"rainbow", 2}, {"lightning", 1}, {"fire", 1}};
    reward_bombs = 0;

    current = pick();
    next_colour = pick();
    projectile.reset();

    particles.clear();
    rings.clear();
    landing_ripples.clear();
    labels.clear();
    flashes.clear();
    arrivals.clear();

    _nav.go(NavEvent::level_started);
    angle = -std::numbers::pi / 2;
    set_kelo("idle");
    if (app != nullptr) {
        if (fever_was_on) app->fever_changed();
        app->close_modal();
        app->sync_ui();
    }
}

void VantuPlay::_replace_board(SoloBoard next) {
    board = std::move(next);
    ++board_rev;
}

// ---- Aiming and firing -------------------------------------------------------------------------

void VantuPlay::aim_at(double x, double y) {
    const double raw = std::atan2(y - ORIGIN.y, x - ORIGIN.x);
    if (std::isnan(raw)) return;
    // An aim at or below the muzzle's height goes to the nearer side's limit: a point down and
    // to the left must not swing the launcher over to the right.
    if (raw > 0 || raw < AIM_MIN) {
        angle = x < ORIGIN.x ? AIM_MIN : AIM_MAX;
    } else {
        angle = std::min(raw, AIM_MAX);
    }
    if (fever_active || kelo_pose == "worried") return;
    const double lean = Kelo::lean_for(angle);
    set_kelo(lean < -0.35 ? "push" : lean > 0.35 ? "pull" : "point");
}

bool VantuPlay::_has_booster(std::string_view kind) const {
    const auto found = booster_counts.find(std::string(kind));
    return found != booster_counts.end() && found->second > 0;
}

void VantuPlay::fire() {
    if (app != nullptr && app->lobby_open()) return;
    if (mode() != Mode::play || projectile || drop_anim || (duel != nullptr && duel->busy()) ||
        swapping()) {
        return;
    }
    const bool solo = !racing();
    const double t = now();
    if (solo && load_start > 0 && t - load_start < FIRE_GAP_MS) return;
    if (solo && moves_left <= 0) return;
    if (!solo && !duel->playing()) return;

    // The shot's power (solo only): an armed booster, else the power the bubble carries, else
    // fever's rainbow. An armed booster with none left refuses the shot before anything is sent.
    std::string kind;
    std::string source;
    const bool booster = solo && !selected_booster.empty();
    if (booster) {
        if (!_has_booster(selected_booster)) return;
        kind = selected_booster;
        source = "booster";
    } else if (solo && !current_power.empty()) {
        kind = current_power;
        source = "ammo";
    } else if (solo && fever_active) {
        kind = "rainbow";
        source = "fever";
    }

    if (!solo) {
        shot_angle = angle;
        shot_reply = duel->shoot(angle);
    }
    if (solo) {
        moves_left -= 1;
        if (booster) booster_counts[selected_booster] -= 1;
        selected_booster.clear();
    }

    Shot shot = ShotFlight::launch(angle, current, kind);
    shot.booster = booster;
    shot.power_source = source;
    projectile = std::move(shot);

    trail.clear();
    fired_at = t;
    spark(ORIGIN.x + MUZZLE_LENGTH * std::cos(angle), ORIGIN.y + MUZZLE_LENGTH * std::sin(angle),
          current, 4);
    kick(0.03);
    if (app != nullptr) app->buzz({6});
    shots += 1;
    sfx("shoot");
    if (!kind.empty()) sfx("combo", 2);
    comp_trigger("idle");
    if (solo) {
        load_start = t + RELOAD_DELAY_MS;
        await_next = true;
        slide_skip = true;
    }
    if (app != nullptr) app->sync_ui();
}

void VantuPlay::swap() {
    if (mode() != Mode::play || projectile || swapping()) return;
    const bool solo = !racing();
    const double t = now();
    if (solo && load_start > 0 && t - load_start < FIRE_GAP_MS) return;
    slide_skip = false;
    if (!solo) {
        duel->swap();
        return;
    }
    swap_at = t;
    comp_trigger("idle");
    std::swap(current, next_colour);
    std::swap(current_power, next_power);
    reload_at = t;
    sfx("swap");
    if (app != nullptr) app->sync_ui();
}

void VantuPlay::select_booster(std::string_view kind) {
    if (racing() || mode() != Mode::play || projectile) return;
    if (!_has_booster(kind)) return;
    if (selected_booster == kind) {
        selected_booster.clear();
    } else {
        selected_booster = std::string(kind);
    }
    sfx("toggle");
    if (app != nullptr) app->sync_ui();
}

bool VantuPlay::swapping() const { return !racing() && now() - swap_at < SWAP_MS; }

double VantuPlay::load_progress(double t) const {
    if (racing() || !(load_start > 0)) return 2.0;
    return (t - load_start) / LOAD_MS;
}

bool VantuPlay::reload_cycle(double t) const {
    if (racing() || !(load_start > 0)) return false;
    return await_next || load_progress(t) < 1;
}

// ---- Per-frame work ----------------------------------------------------------------------------

void VantuPlay::frame(double dt) {
    const double t = now();
    _mascot_danger_check();

    if (drop_anim) {
        const double k = std::min(1.0, (t - drop_anim->at) / DROP_MS);
        const double ease = reduced ? 1.0 : back_out(k, 1.15);
        shift_y = drop_anim->from + (drop_anim->to - drop_anim->from) * ease;
        if (k >= 1) {
            shift_y = drop_anim->to;
            drop_anim.reset();
            dust_at_ceiling();
        }
    }

    const bool warn = mode() == Mode::play && !racing() && !drop_anim &&
                      VantuSolo::ceiling_step(misses, ceil_every, ceil_rows).warn;
    if (warn && !ceil_warn) sfx("warning");
    ceil_warn = warn;

    if (fail_at > 0) fail_step(t);

    if (!racing() && fever_active && t >= fever_until) {
        fever_active = false;
        meter = 0;
        if (app != nullptr) {
            app->fever_changed();
            app->sync_ui();
        }
    }

    trauma = std::max(0.0, trauma - 1.6 * dt);
    age(arrivals, dt);

    if (mode_in(mode(), {Mode::play, Mode::rush, Mode::failing}) || (mode() == Mode::network && projectile)) {
        update(dt);
    }
    kelo_lean = Kelo::lean_for(angle);
}

void VantuPlay::update(double dt) {
    // Rockets fly on; one that arrives bursts into a firework at its target.
    std::vector<Rocket> arrived;
    for (Rocket& rocket : rockets) {
        rocket.t += dt / ROCKET_SECONDS;
        if (rocket.t >= 1) arrived.push_back(rocket);
    }
    std::erase_if(rockets, [](const Rocket& rocket) { return rocket.t >= 1; });
    for (const Rocket& rocket : arrived) burst_at(rocket.tx, rocket.ty, rocket.color, 18);

    age(trail, dt);
    if (projectile) _sub_step_flight(dt);
    _age_particles(dt);
    age(rings, dt);
    age(landing_ripples, dt);
    age(flashes, dt);
    for (Label& label : labels) label.y -= LABEL_RISE * dt;
    age(labels, dt);
}

void VantuPlay::_sub_step_flight(double dt) {
    if (!reduced) trail.push_back({projectile->x, projectile->y, 0.18});
    const ShotFlight flight(board, shift_y);
    const int colour = projectile->color;
    const bool landed_now = flight.advance(*projectile, dt, [&](double x, double y) {
        spark(x, y, colour, 4);
        sfx("wallBounce");
    });
    if (landed_now) land();
}

void VantuPlay::_age_particles(double dt) {
    for (Particle& p : particles) {
        if (p.hold > 0) {
            p.hold -= dt;
            continue;
        }
        p.x += p.vx * dt;
        p.y += p.vy * dt;
        p.vy += (p.bubble ? BUBBLE_GRAVITY : SPARK_GRAVITY) * dt;
        p.life -= dt;
        p.rot += p.spin * dt;
    }
    std::erase_if(particles, [](const Particle& p) { return p.hold <= 0 && p.life <= 0; });
}

void VantuPlay::kick(double amount) {
    if (reduced) return;
    trauma = std::min(1.0, trauma + amount);
}

void VantuPlay::spark(double x, double y, int colour, int n) {
    if (reduced) return;
    EngineRandom& random = engine::random();
    for (int i = 0; i < n; ++i) {
        const double direction = random.next() * TAU;
        const double speed = 40 + random.next() * 90;
        Particle p;
        p.x = x;
        p.y = y;
        p.vx = std::cos(direction) * speed;
        p.vy = std::sin(direction) * speed;
        p.color = colour;
        p.life = 0.25 + random.next() * 0.2;
        p.max = 0.45;
        p.size = 1.2 + random.next() * 1.6;
        particles.push_back(p);
    }
}

// ---- Mascot and companion ----------------------------------------------------------------------

void VantuPlay::_mascot_danger_check() {
    if (!mode_in(mode(), {Mode::play, Mode::rush}) || board.empty()) return;
    if (Kelo::danger_near(lowest_y(), LIMIT) >= DANGER_WORRY || ceil_warn) {
        react_kelo(true);
    } else if (kelo_pose == "worried") {
        react_kelo(false);
    }
}

void VantuPlay::set_kelo(std::string_view pose) {
    if (pose == kelo_pose) return;
    kelo_pose_at = now();
    kelo_pose = std::string(pose);
    if (app != nullptr) app->kelo_changed();
}

void VantuPlay::react_kelo(bool danger, int popped) {
    set_kelo(Kelo::pose_for(mode(), danger, popped, now(), kelo_pose, kelo_pose_at));
}

void VantuPlay::comp_trigger(std::string_view event) {
    comp_event = std::string(event);
    comp_event_at = now();
}
