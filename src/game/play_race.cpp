// VantuPlay: race mode. The server owns the board; the controller flies the shot, shows its
// predicted outcome at contact, and takes the server's state when the verdict arrives.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "game/play.h"
#include "game/theme.h"
#include "rules/board.h"
#include "wire/errors.h"
#include "wire/messages.h"

using nlohmann::json;

namespace {

// Every cell becomes a plain bubble because GridCell has no kind to carry over.
SoloBoard as_records(const GridBoard& cells) {
    SoloBoard records;
    records.reserve(cells.size());
    for (const GridCell& cell : cells) records.push_back({cell.r, cell.c, cell.color, BubbleKind::plain});
    return records;
}

// The inverse of as_records, except that the bubble's kind is lost. The predictor takes boards in
// this form.
GridBoard as_cells(const SoloBoard& board) {
    GridBoard cells;
    cells.reserve(board.size());
    for (const BubbleRecord& b : board) cells.push_back({b.r, b.c, b.color});
    return cells;
}

// Changes only an ASCII a to z in first place, so "ring" gives "Ring"; empty text and other first
// bytes come back unchanged.
std::string first_capital(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

}  // namespace

void VantuPlay::begin_race(const json& s, const RaceRoundInfo& info) { begin_race(wire_read<WireGame>(s).value, info); }

std::string VantuPlay::receive_game(const json& s, bool animate, double garbage_in) {
    return receive_game(wire_read<WireGame>(s).value, animate, garbage_in);
}

void VantuPlay::refresh_game(const json& s, double garbage_in) { refresh_game(wire_read<WireGame>(s).value, garbage_in); }

void VantuPlay::begin_race(const WireGame& s, const RaceRoundInfo& info) {
    // A shot task still waiting for its reply compares this number with the one it started with,
    // so raising it makes that task drop the reply.
    generation += 1;

    ceil_rows = 0;
    shift_y = shift_goal = 0;
    drop_anim.reset();
    ceil_warn = false;
    ceil_every = 0;
    fail_at = 0;
    hide_board = false;
    load_start = 0;
    await_next = false;
    fever_active = false;
    selected_booster.clear();
    current_power.clear();
    next_power.clear();

    apply_race_world(info.code, info.round);
    // Remember only the first round's origin, so a chain of rematches returns to the level
    // played before the race.
    if (race_return_level == 0) race_return_level = level;

    // Has to follow the save above: set earlier, race_return_level would hold 1 and a player who
    // came from level 7 would go back to level 1.
    level = 1;
    level_start_score = 0;
    projectile.reset();
    resolving = false;
    particles.clear();
    rings.clear();
    labels.clear();
    arrivals.clear();
    incoming = landed = 0;
    angle = -std::numbers::pi / 2;

    if (app != nullptr) {
        app->fever_changed();
        app->close_modal();
    }
    // With animate false, bubbles that landed or queued before this state count as already known:
    // no arrival effect, sound or message, only the new baseline in landed and incoming.
    receive_game(s, false);

    if (!info.shape.empty() && info.shape != "full" && app != nullptr) {
        app->announce("Arena: " + first_capital(info.shape), 2, true);
    }
}

void VantuPlay::apply_race_world(std::string_view code, int round_number) {
    // The index depends on code and round alone, and its parity picks the look: 3 gives night, 4
    // gives day.
    world_index = RaceTheme::for_match(code, round_number);
    night = world_index % 2 == 1;
    world_art = night ? "night" : "day";
    world_name = night ? "Moonlit Garden" : "Candy Coast";
    if (app != nullptr) app->world_changed();
}

void VantuPlay::_take_race_board(const GridBoard& cells) { _replace_board(as_records(cells)); }

std::string VantuPlay::receive_game(const WireGame& s, bool animate, double garbage_in) {
    // Both comparisons need the counters from the previous state, so they run before the fields
    // below are overwritten. With landed at 4 and a server count of 7, hit takes the last landing;
    // with equal counts it stays empty.
    const GridBoard hit = animate && s.landed > landed ? s.last_landing : GridBoard{};
    const bool warned = animate && s.incoming > incoming;

    _take_race_board(s.board);
    score = s.score;
    shots = s.shots;
    misses = s.misses;
    combo = s.combo;
    initial = s.initial;
    current = s.current;
    next_colour = s.next;
    incoming = s.incoming;
    landed = s.landed;
    // A state without colours keeps the set already in use.
    round_colors = s.colors.value_or(round_colors);
    // garbage_in is a remaining time in milliseconds; adding it to the wall clock gives a fixed
    // moment to count down to. With nothing incoming, the old moment stays.
    if (incoming > 0) garbage_due = engine::wall_ms() + garbage_in;
    if (app != nullptr) app->sync_ui();

    // A landing outranks a warning, so a state that brings both reports the landing alone. The
    // text is returned, not shown, which lets _land_duel weigh it against its own messages.
    if (!hit.empty()) {
        arrive(hit);
        sfx("garbageReceive");
        return bubbles(static_cast<int64_t>(hit.size())) + " landed!";
    }
    if (warned) {
        sfx("warning");
        return "Incoming ×" + std::to_string(incoming) + "!";
    }
    return "";
}

// Takes in only what the rival's side can change: landed bubbles, the incoming count and the
// colours. Score, shots, combo and the loaded colours are left as they are, and the board is
// replaced only when the landed count has risen.
void VantuPlay::refresh_game(const WireGame& s, double garbage_in) {
    const int new_landed = s.landed;
    const int new_incoming = s.incoming;
    if (new_landed > landed) {
        const GridBoard& hit = s.last_landing;
        arrive(hit);
        landed = new_landed;
        _take_race_board(s.board);
        if (app != nullptr) app->sync_ui();
        sfx("garbageReceive");
        if (app != nullptr) app->toast(bubbles(static_cast<int64_t>(hit.size())) + " landed!");
    } else if (new_incoming > incoming) {
        sfx("warning");
        if (app != nullptr) app->toast("Incoming ×" + std::to_string(new_incoming) + "!");
    }
    incoming = new_incoming;
    round_colors = s.colors.value_or(round_colors);
    if (incoming > 0) garbage_due = engine::wall_ms() + garbage_in;
    if (app != nullptr) app->sync_ui();
}

void VantuPlay::back_to_solo(bool preserve) {
    apply_world();
    if (preserve) {
        // Only the lobby was visited: the solo game is untouched.
        _nav.go(NavEvent::lobby_left);
        if (app != nullptr) {
            app->sync_ui();
            if (mode() == Mode::home) app->open_home();
            if (mode() == Mode::map) app->open_map();
        }
        return;
    }
    generation += 1;  // a shot reply still on its way is dropped
    resolving = false;
    arrivals.clear();
    incoming = landed = 0;
    // Zero means no level is saved. Clearing it after use lets the next race save its own starting
    // level.
    if (race_return_level > 0) {
        level = race_return_level;
        race_return_level = 0;
    }
    // Repeated because level may just have changed since the call at the top.
    apply_world();
    round_colors = VantuGeometry::level_colors(level);
    level_start_score = 0;
    score = 0;
    start();
    if (app != nullptr) app->open_home();
}

// The task receives the generation by value, so it keeps the number of the round in which the shot
// was fired.
void VantuPlay::land_duel() { _tasks.start(_land_duel(generation)); }

// Runs in two halves around one wait: first the predicted landing is shown, then the server's
// state replaces it. The effects play a second time only if the two disagree.
Task<void> VantuPlay::_land_duel(int own) {
    projectile.reset();
    resolving = true;
    _nav.go(NavEvent::shot_sent);

    // The local flight only decides when to show the outcome; the outcome itself comes from the
    // shot's angle, exactly as the server computes it.
    std::optional<LandingView> guess;
    // Must run before _show_landing, which changes the board, current and combo that the
    // prediction reads.
    const RaceShot predicted = VantuRace::predict(as_cells(board), current, combo, shot_angle);
    if (predicted.ok() && predicted.placed != VantuGeometry::INVALID) {
        guess = LandingView{predicted.popped, predicted.dropped, predicted.gain, predicted.sent,
                            predicted.combo,  predicted.placed,  predicted.board};
        _show_landing(*guess, predicted.combo);
    }

    const json reply = co_await duel->await_shot(shot_reply);
    // Leaves resolving alone: begin_race and back_to_solo have already cleared it, and by now it
    // may belong to a newer shot.
    if (generation != own) co_return;  // a new round began or the race was left meanwhile
    resolving = false;
    if (duel == nullptr || !duel->active()) co_return;
    if (error_of(reply)) {
        duel->failed(words_for(reply));
        co_return;
    }

    const RoomSnapshot state = wire_read<RoomSnapshot>(reply).value;
    const WireYou you = state.you.value_or(WireYou{});
    // Overwrites the predicted board, score, shots and combo with the server's totals, so a wrong
    // guess leaves nothing behind and a right one is not counted twice.
    const std::string news = receive_game(you.game.value_or(WireGame{}), true, static_cast<double>(you.garbage_in));

    const WireEffects e = state.effects.value_or(WireEffects{});
    // Its board stays unset, so passing it to _show_landing plays effects without touching the
    // state just received.
    LandingView shown;
    shown.popped = e.popped;
    shown.dropped = e.dropped;
    shown.gain = e.gain;
    shown.sent = e.sent;
    shown.placed = {e.placed.r, e.placed.c, 0};
    // Compares the numbers of popped and dropped bubbles and the gain, not the cells themselves.
    // Without a guess it is false, and the server's effects are the first ones shown.
    const bool agrees = guess && guess->popped.size() == shown.popped.size() &&
                        guess->dropped.size() == shown.dropped.size() &&
                        guess->gain == shown.gain;
    // combo is the server's value here, since receive_game has just set it.
    if (!agrees) _show_landing(shown, combo);

    // At most one message per shot, in this order: landing or warning, bubbles sent, combo. A
    // combo of 8 reads as 5.
    if (app != nullptr) {
        if (!news.empty()) {
            app->toast(news);
        } else if (shown.sent > 0) {
            app->toast("Sent " + std::to_string(shown.sent) + "!");
            sfx("garbageSend");
        } else if (shown.gain > 0 && combo > 1) {
            app->toast(std::to_string(std::min(combo, 5)) + "× combo!");
        }
    }
    _nav.go(NavEvent::verdict_in);
    duel->accept(reply);
}

void VantuPlay::_show_landing(const LandingView& e, int streak) {
    // Only a prediction carries a board. It adds its gain and one shot to the totals, which hold
    // until the server's state arrives.
    if (e.board) {
        _replace_board(as_records(*e.board));
        score += e.gain;
        shots += 1;
        combo = streak;
        const bool next_on_board = std::any_of(e.board->begin(), e.board->end(), [&](const GridCell& c) {
            return c.color == next_colour;
        });
        // The next colour is loaded only if the predicted board still contains it; otherwise
        // current stays until the server's state sets it.
        if (next_on_board) current = next_colour;
        if (app != nullptr) app->sync_ui();
    }
    for (const GridCell& cell : e.popped) burst({cell.r, cell.c, cell.color, BubbleKind::plain});
    for (const GridCell& cell : e.dropped) {
        burst({cell.r, cell.c, cell.color, BubbleKind::plain}, true);
    }
    reload_at = now();
    if (e.gain > 0) {
        const FieldPoint at = point(e.placed.r, e.placed.c);
        labels.push_back({at.x, at.y, "+" + std::to_string(e.gain), 1.2});
        // The kick grows with the size of the landing: 3 popped and 2 dropped give 0.16 + 0.15 +
        // 0.12 = 0.43.
        kick(0.16 + 0.05 * static_cast<double>(e.popped.size()) +
             0.06 * static_cast<double>(e.dropped.size()));
        if (app != nullptr) app->buzz({12});
        comp_trigger(streak > 1 ? "combo" : "match");
        sfx("pop", streak);
    }
}
