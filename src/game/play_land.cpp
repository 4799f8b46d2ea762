// VantuPlay: a solo shot's landing, its outcomes, the ends of a level, and the effect makers.
#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "game/play.h"

namespace {

// Pops ripple out 16 ms apart, so a big group crackles instead of vanishing in one frame.
constexpr double POP_STAGGER_MS = 16;
// The rush: a breath after "BOARD CLEAR!", then one rocket per spare move, then the dialog.
constexpr double RUSH_FIRST_MS = 900;
constexpr double RUSH_STEP_MS = 150;
constexpr double RUSH_WIN_MS = 900;
constexpr int RUSH_POINTS = 500;
// Shortest time from load_start to the next shot being ready; land() applies it when a shot lands
// sooner than that.
constexpr double FIRE_GAP_MS = 0.75 * VantuPlay::LOAD_MS;
constexpr double TAU = 2 * std::numbers::pi;

// What a landing did to the board, from either kind of shot.
struct Outcome {
    SoloBoard board;
    SoloBoard popped;
    SoloBoard dropped;
    std::optional<BubbleRecord> placed;
};

std::string capitals(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return out;
}

Outcome settle_plain(const SoloBoard& board, FieldPoint at, int colour) {
    SoloSettleResult r = VantuSolo::solo_settle(board, {FieldSpot::point(at.x, at.y), colour});
    return {std::move(r.board), std::move(r.popped), std::move(r.dropped), r.placed};
}

}  // namespace

// Settles the shot in flight and then runs the turn in a fixed order: board, score, meter, powers
// and colours, and last the end of the level. Later steps read what earlier ones wrote, so the
// order matters.
void VantuPlay::land() {
    if (!projectile) return;
    if (!reduced) landing_ripples.push_back({projectile->x, projectile->y, 0.9, 0.9});
    // The projectile is still set when land_duel() takes over; only the solo path below consumes
    // it here.
    if (racing()) {
        land_duel();
        return;
    }

    const Shot shot = std::move(*projectile);
    // Moving out of an optional leaves it engaged, so without this reset the guard at the top
    // would let the same shot land again.
    projectile.reset();
    // The rules work on the unshifted board: take the ceiling's shift off the landing point.
    const FieldPoint at{shot.x, shot.y - shift_goal};
    std::vector<FieldPoint> path;
    path.reserve(shot.path.size());
    for (const FieldPoint& p : shot.path) path.push_back({p.x, p.y - shift_goal});

    Outcome outcome;
    if (!shot.kind.empty()) {
        PowerResult r = VantuSolo::apply_powerup(shot.kind, board, FieldSpot::point(at.x, at.y),
                                                 path);
        if (r.error.empty()) {
            outcome = {std::move(r.board), std::move(r.popped), std::move(r.dropped), r.placed};
        } else {
            // The rules have logged the unknown kind. Their result carries no board, so taking
            // it would wipe the level; the shot lands as an ordinary bubble instead.
            outcome = settle_plain(board, at, shot.color);
        }
    } else {
        outcome = settle_plain(board, at, shot.color);
    }
    // Only the board is moved away; outcome.popped and outcome.dropped are still read below.
    _replace_board(std::move(outcome.board));
    const int popped = static_cast<int>(outcome.popped.size());
    const int dropped = static_cast<int>(outcome.dropped.size());
    const bool booster_shot = shot.power_source == "booster";
    // Read before the meter changes, so the shot that fills the meter is still scored at the old
    // tier and without fever.
    const int tier = VantuSolo::fever_tier(meter, fever_active);

    if (popped > 0) {
        // Raised before scoring, so the first popping shot after a miss scores with combo 1.
        combo += 1;
        misses = 0;
        react_kelo(false, popped);
        comp_trigger(popped + dropped >= 8 || combo >= 2 ? "combo" : "match");
        const int gain = VantuSolo::score_shot(popped, dropped, combo, tier, fever_active);
        score += gain;
        for (int i = 0; i < popped; ++i) {
            const BubbleRecord b = outcome.popped[i];
            // The bubble is captured by value because outcome is gone by the time the timer runs.
            // In a group of ten the last one bursts at 9 * 16 = 144 ms.
            later(i * POP_STAGGER_MS, [this, b] { burst(b); });
        }
        for (const BubbleRecord& b : outcome.dropped) burst(b, true);
        // Three pops give 0.16; the cap of 0.35 takes over from 13 pops, where the sum would be
        // 0.36.
        kick(std::min(0.35, 0.1 + 0.02 * popped));
        if (app != nullptr) {
            if (combo > 1) {
                app->buzz({14, 30, 14, 30, 24});
            } else if (dropped > 0) {
                app->buzz({16, 24, 30});
            } else {
                app->buzz({12});
            }
        }
        const FieldPoint label_at =
            outcome.placed ? point(outcome.placed->r, outcome.placed->c) : FieldPoint{shot.x, shot.y};
        labels.push_back({label_at.x, label_at.y, "+" + _fmt(gain), 1.2});
        sfx("pop", std::min(combo, 6), popped);
        if (dropped > 0) sfx("drop", dropped);
        if (shot.kind == "bomb") sfx("boom");
        if (shot.kind == "lightning") sfx("zap");
        if (app != nullptr) {
            // Largest group first, so a shot gets one message at most. A group of 8 or more, or a
            // combo of 3, hides the cascade toast; dropped bubbles do not count towards the group
            // sizes.
            if (popped >= 18) {
                app->announce("INSANE!", 3, false);
            } else if (popped >= 12) {
                app->announce("AMAZING!", 2, false);
            } else if (popped >= 8) {
                app->announce("GREAT!", 1, false);
            } else if (combo >= 3) {
                app->announce("COMBO ×" + std::to_string(combo), 1, false);
            } else if (dropped > 0) {
                // One bubble falling is no cascade.
                if (dropped == 1) app->toast("1 bubble dropped!");
                else app->toast(bubbles(dropped) + " cascade!");
            }
        }
    } else {
        combo = 0;
        misses += 1;
        set_kelo(misses >= 2 ? "sad" : "idle");
        comp_trigger("miss");
        sfx("miss");
    }

    // Uses the combo as just updated: raised by a pop, zero after a miss.
    meter = VantuSolo::meter_after(meter, popped, dropped, combo, popped == 0);
    if (meter >= 100 && !fever_active) start_fever();

    // Earned powers move along one slot per shot; a booster shot leaves them waiting.
    if (!booster_shot) {
        // Emptying next_power here makes room for a power this same shot may earn further down.
        current_power = next_power;
        next_power.clear();
    }
    const std::vector<int> colours = available();
    const bool next_still_there =
        std::find(colours.begin(), colours.end(), next_colour) != colours.end();
    // The colour shown as next is kept if available() still offers it after this landing;
    // otherwise a fresh one is picked.
    current = next_still_there ? next_colour : pick();
    next_colour = pick();

    await_next = false;
    // A shot that lands before the gap has passed waits for the rest of it; one that flew longer
    // can be followed at once.
    reload_at = std::max(now(), load_start + FIRE_GAP_MS);

    if (popped > 0 && !booster_shot) {
        const std::string_view reward =
            VantuSolo::earned_powerup(popped, dropped, combo, next_power.empty());
        if (!reward.empty()) {
            next_power = std::string(reward);
            if (app != nullptr) app->toast(capitals(reward) + " earned!");
            sfx("combo", 3);
        }
    }
    if (score > best) best = score;
    if (app != nullptr) app->sync_ui();

    // Tested before the losing conditions, so clearing the board with the last move wins.
    if (board.empty()) {
        sugar_rush();
        return;
    }
    // Only a miss can bring the ceiling down. lower_ceiling() raises shift_goal at once, which the
    // line test below relies on.
    if (popped == 0 && VantuSolo::ceiling_step(misses, ceil_every, ceil_rows).drop) {
        lower_ceiling();
    }
    // Measured against the shift the ceiling is heading for, so a drop that pushes the board over
    // the line loses in the same landing rather than after its animation.
    const bool over_line = std::any_of(board.begin(), board.end(), [&](const BubbleRecord& b) {
        return VantuGeometry::py(b.r) + shift_goal + R >= LIMIT;
    });
    if (over_line) {
        finish_lose("danger");
        return;
    }
    // Comes last, so a board over the line with no moves left is reported as "danger", not
    // "moves".
    if (moves_left <= 0) finish_lose("moves");
}

// ---- Effect makers -----------------------------------------------------------------------------

void VantuPlay::burst(const BubbleRecord& b, bool fall, double hold) {
    if (reduced) return;
    EngineRandom& random = engine::random();
    const FieldPoint p = point(b.r, b.c);
    if (fall) {
        Particle f;
        f.x = p.x;
        f.y = p.y;
        f.vx = (random.next() - 0.5) * 110;
        f.vy = -(40 + random.next() * 40);  // a small toss upward before it falls
        f.color = b.color;
        f.life = f.max = 1.5;
        f.size = R;
        f.bubble = true;
        f.kind = b.kind;
        f.hold = hold;
        f.spin = (random.next() - 0.5) * 6;
        particles.push_back(f);
        return;
    }
    rings.push_back({p.x, p.y, 0.35, b.color});
    for (int i = 0; i < 10; ++i) {
        const double direction = random.next() * TAU;
        const double speed = 50 + random.next() * 160;
        Particle s;
        s.x = p.x;
        s.y = p.y;
        s.vx = std::cos(direction) * speed;
        s.vy = std::sin(direction) * speed;
        s.color = b.color;
        s.life = 0.4 + random.next() * 0.4;
        // The longest life the formula above is meant to reach, not this spark's own. A spark
        // drawn with life 0.4 therefore starts at half of max.
        s.max = 0.8;
        s.size = 1.5 + random.next() * 3;
        particles.push_back(s);
    }
}

void VantuPlay::burst_at(double x, double y, int colour, int n, double speed) {
    // Fireworks mark the big moments, so they stay even with reduced motion.
    EngineRandom& random = engine::random();
    for (int k = 0; k < n; ++k) {
        const double direction = random.next() * TAU;
        const double v = 45 + random.next() * speed;
        Particle s;
        s.x = x;
        s.y = y;
        s.vx = std::cos(direction) * v;
        // A fast firework is thrown a little upward so it falls back over the field.
        s.vy = std::sin(direction) * v - (speed > 150 ? 60 : 0);
        // Colours cycle from spark to spark. The second modulo keeps the index in range for a
        // negative sum: -1 becomes COLORS - 1.
        s.color = ((colour + k) % VantuGeometry::COLORS + VantuGeometry::COLORS) %
                  VantuGeometry::COLORS;
        s.life = 0.7 + random.next() * 0.4;
        s.max = 1.1;
        s.size = 1.5 + random.next() * 2.5;
        particles.push_back(s);
    }
}

void VantuPlay::arrive(const GridBoard& cells) {
    if (reduced) return;
    for (const GridCell& cell : cells) arrivals.push_back({cell.r, cell.c, cell.color, 0.45});
}

void VantuPlay::dust_at_ceiling() {
    kick(0.12);
    if (reduced) return;
    EngineRandom& random = engine::random();
    // The ceiling's edge, one radius above the centres of the top row. It follows the shift as
    // drawn now, not the one being headed for.
    const double line = TOP - R + shift_y;
    for (int i = 0; i < 16; ++i) {
        Particle s;
        s.x = 12 + random.next() * (W - 24);
        s.y = line + 2;
        s.vx = (random.next() - 0.5) * 60;
        s.vy = 20 + random.next() * 50;
        s.color = 2;
        s.life = 0.35 + random.next() * 0.3;
        s.max = 0.65;
        s.size = 1.4 + random.next() * 2;
        particles.push_back(s);
    }
}

// ---- Ceiling, fever, and the ends of a level ---------------------------------------------------

void VantuPlay::lower_ceiling() {
    ceil_rows += 1;
    shift_goal = ceil_rows * ROW_H;
    if (reduced) {
        shift_y = shift_goal;
        drop_anim.reset();
    } else {
        drop_anim = DropAnim{shift_y, shift_goal, now()};
    }
    // The count starts again, so the misses that caused this drop do not count towards the next.
    misses = 0;
    ceil_warn = false;
    kick(0.3);
    sfx("ceiling");
    if (app != nullptr) app->buzz({30, 30, 60});
    comp_trigger("nervous");
    set_kelo("wow");
}

void VantuPlay::start_fever() {
    if (fever_active || racing()) return;
    sfx("fever");
    fever_active = true;
    fever_until = now() + FEVER_MS;
    // Fever begins with exactly 100 on the meter, whatever value triggered it.
    meter = 100;
    set_kelo("dance");
    if (app != nullptr) {
        app->announce("FEVER!", 4, true);
        app->fever_changed();
        app->sync_ui();
    }
}

void VantuPlay::sugar_rush() {
    _nav.go(NavEvent::board_cleared);
    if (app != nullptr) app->announce("BOARD CLEAR!", 3, true);
    burst_at(W / 2, H * 0.35, 0, 70, 260);
    // Fixed before the rush because each step lowers moves_left; the steps compare against this
    // copy.
    const int spare = moves_left;
    later(reduced ? 0 : RUSH_FIRST_MS, [this, spare] { _rush_step(0, spare); });
}

// Fires one rocket and books the next step, or books the win once all spare moves are spent. With
// three spare moves and full motion, rockets leave 900, 1050 and 1200 ms after the clear, 1500
// points are added, and finish_win() runs at 2250 ms.
void VantuPlay::_rush_step(int i, int spare) {
    if (i >= spare) {
        later(RUSH_WIN_MS, [this] { finish_win(); });
        return;
    }
    EngineRandom& random = engine::random();
    moves_left = std::max(0, moves_left - 1);
    score += RUSH_POINTS;
    Rocket rocket;
    rocket.x = ORIGIN.x;
    rocket.y = ORIGIN.y;
    rocket.tx = 40 + random.next() * (W - 80);
    rocket.ty = 40 + random.next() * 220;
    rocket.color = i % VantuGeometry::COLORS;
    rockets.push_back(rocket);
    sfx("firework", i);
    if (app != nullptr) app->sync_ui();
    later(RUSH_STEP_MS, [this, i, spare] { _rush_step(i + 1, spare); });
}

void VantuPlay::finish_win() {
    // Stars rate only the points made in this level, rocket points included, and never see a
    // negative number.
    const int stars = VantuSolo::stars_for(std::max<int64_t>(0, score - level_start_score), initial);
    const int award = VantuSolo::coins_for(stars);
    // land() has already raised best to a record score before the rush, so an equal score must
    // count as a new best too.
    const bool new_best = score >= best;
    coins += award;
    reward_bombs = 1;
    // Replaying an earlier level must not lock later ones again: winning level 3 with 10 unlocked
    // leaves 10.
    unlocked = std::max(unlocked, level + 1);
    int& kept = level_stars[std::to_string(level)];
    // kept refers into level_stars, so this writes the better result back and a poorer replay
    // loses nothing.
    kept = std::max(kept, stars);

    set_kelo("dance");
    _nav.go(NavEvent::level_won);
    if (app != nullptr) {
        app->sync_ui();
        app->modal(Mode::win, ModalData{stars, award, new_best, ""});
    }
    // Comes after the coins, unlocked level and stars are all updated, so the save can include
    // them.
    save();
    if (app != nullptr) app->buzz({30, 40, 30, 40, 90});
    sfx("win");
}

void VantuPlay::finish_lose(std::string_view reason) {
    // A running fail sequence has fail_at set; a second loss must not restart it or replace its
    // reason.
    if (fail_at > 0) return;
    set_kelo("sad");
    fail_reason = std::string(reason);
    if (reduced || board.empty()) {
        show_loss(reason);
        return;
    }
    _nav.go(NavEvent::fail_began);
    fail_row = 0;
    // The lowest occupied row sets the timing: fail_step() passes it to the rules for both the
    // fall and the end of the sequence.
    for (const BubbleRecord& b : board) fail_row = std::max(fail_row, b.r);
    fail_fallen = false;
    fail_at = now();
    kick(0.4);
    if (app != nullptr) app->buzz({40, 30, 40});
    sfx("miss");
}

// Advances the fail sequence to time t, on the same clock as now(). The fall happens once, guarded
// by fail_fallen, and the dialog follows when the total time is over.
void VantuPlay::fail_step(double t) {
    const double ms = t - fail_at;
    if (!fail_fallen && ms >= VantuSolo::fail_fall_at(fail_row)) {
        fail_fallen = true;
        hide_board = true;
        kick(0.35);
        sfx("drop", 8);
        // The grey board lets go from the bottom up, with a little ripple along each row.
        for (const BubbleRecord& b : board) {
            // Gives 0 to 3 even for a negative column: -1 becomes 3.
            const int column_step = ((b.c % 4) + 4) % 4;
            // Seconds of delay: with fail_row 10, a bubble at row 8, column 5 waits 2 * 0.045 + 1
            // * 0.02 = 0.11, while the bottom row starts almost at once.
            burst(b, true, std::max(0, fail_row - b.r) * 0.045 + column_step * 0.02);
        }
        // Runs after the bursts so the new particles are included; bubbles still falling from an
        // earlier shot turn grey as well.
        for (Particle& p : particles) {
            if (p.bubble) p.gray = true;
        }
    }
    if (ms >= VantuSolo::fail_total(fail_row)) {
        fail_at = 0;
        show_loss(fail_reason);
    }
}

void VantuPlay::show_loss(std::string_view reason) {
    // Ends any fail sequence, so the guard in finish_lose() lets a later loss through.
    fail_at = 0;
    _nav.go(NavEvent::level_lost);
    const std::string kept(reason);  // reason may be fail_reason itself
    if (app != nullptr) app->modal(Mode::loss, ModalData{1, 0, false, kept});
    sfx("gameOver");
    if (app != nullptr) app->buzz({70, 40, 140});
}
