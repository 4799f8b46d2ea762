#pragma once
// game/play: VantuPlay, the controller of the one game in progress (a solo level or a race
// round).
//
// The app shell creates one at start-up and keeps it for the whole run. Its public fields are
// the game state that the renderers, the HUD, the field overlay and the duel controller read
// every frame (a few of them write some, as their comments say). The shell links `app`, `audio`
// and `duel` right after creation (game/play_links.h) and then drives it:
//   input ....... aim_at, fire, swap, select_booster (refused inputs simply do nothing)
//   every frame . frame(dt), dt in seconds, capped at 0.033 by the shell
//   flow ........ start / start(true) for solo levels; the duel controller calls begin_race,
//                 receive_game, refresh_game and back_to_solo for races
//
// Time: now() is the engine's monotonic clock in ms; delayed work (staggered pops, the
// board-clear rush) runs on engine timers, and a race shot's wait for the server's verdict is a
// coroutine. Both belong to the controller and are withdrawn when it is destroyed. Random draws
// come from the engine's global random source. Failures: none are reported; an input that is
// not allowed now is ignored, and the rules' own reports go to the engine's error log.
//
// The work is split by topic: play.cpp (state, save data, level start, aiming, firing, flight,
// mascot), play_land.cpp (landing, outcomes, effects), play_race.cpp (race mode).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scheduler.h"
#include "engine/task.h"
#include "game/navigation.h"
#include "game/play_effects.h"
#include "game/play_links.h"
#include "game/save_store.h"
#include "rules/geometry.h"
#include "rules/race.h"
#include "rules/solo_rules.h"
#include "wire/messages.h"

// What the duel controller tells begin_race about a new round.
struct RaceRoundInfo {
    std::string code;           // room code
    int round = 1;              // round number in the room
    std::string shape = "full";  // arena: "full", "mirror", "towers", "fortress"
};

class VantuPlay {
public:
    // ---- Constants -------------------------------------------------------------------------------
    static constexpr double W = VantuGeometry::W;
    static constexpr double H = VantuGeometry::H;
    static constexpr double R = VantuGeometry::R;
    static constexpr double TOP = VantuGeometry::TOP;
    static constexpr double LIMIT = VantuGeometry::LIMIT;
    static constexpr FieldPoint ORIGIN = VantuGeometry::ORIGIN;
    static constexpr FieldPoint NEXT_POD{ORIGIN.x - 86, H - 111};  // pod of the next bubble
    static constexpr double POD_R = 20;
    static constexpr FieldPoint MOVES_BADGE{ORIGIN.x + 78, ORIGIN.y + 16};
    static constexpr double SHOT_SPEED = 1000;  // units per second
    static constexpr double DROP_MS = 520;      // ceiling-drop animation
    static constexpr double LOAD_MS = 380;      // reload cycle
    static constexpr double ROW_H = 38 * 0.8660254037844386;  // one ceiling step = one row
    static constexpr double SWAP_MS = 340;      // the companion's loading swap
    static constexpr double AIM_MIN = -std::numbers::pi + 0.14;  // leftmost aim
    static constexpr double AIM_MAX = -0.14;                     // rightmost aim
    static constexpr double FEVER_MS = 8000;
    static constexpr double NEVER = -1000000000;  // "long ago" for the *_at stamps

    VantuPlay();
    ~VantuPlay();
    VantuPlay(const VantuPlay&) = delete;
    VantuPlay& operator=(const VantuPlay&) = delete;

    // ---- Links (set by the shell; not owned) -------------------------------------------------------
    PlayShell* app = nullptr;
    PlaySounds* audio = nullptr;  // none: cues are skipped
    PlayDuel* duel = nullptr;     // none: always solo
    bool reduced = false;         // reduced motion: no decorative motion, animations jump to the end

    // ---- Board and progress ------------------------------------------------------------------------
    SoloBoard board;        // unshifted coordinates
    int board_rev = 0;      // raised whenever board is replaced; renderers cache on it
    int level = 1;          // solo level; 1 during a race
    int64_t score = 0;      // solo running score (carried by "Next"); race: the server's
    int64_t level_start_score = 0;
    int64_t best = 0;
    int shots = 0;
    int combo = 0;          // shots in a row that popped
    int misses = 0;         // shots in a row that popped nothing (reset by a ceiling drop)
    int initial = 0;        // bubbles when the level began
    int moves_left = 0;

    // ---- Ammunition and fever ----------------------------------------------------------------------
    int current = 0;               // colour of the loaded bubble
    int next_colour = 0;
    std::string current_power;     // "", or an earned "bomb", "lightning", "rainbow"
    std::string next_power;
    std::string selected_booster;  // armed for the next shot: "", "bomb", "rainbow", "lightning", "fire"
    std::map<std::string, int> booster_counts{{"bomb", 2}, {"rainbow", 2}, {"lightning", 1}, {"fire", 1}};
    int reward_bombs = 0;          // extra bombs at the next level start (a win sets 1)
    double meter = 0;              // fever meter 0..100
    bool fever_active = false;
    double fever_until = 0;        // ms

    // ---- Aim and flight ------------------------------------------------------------------------------
    double angle = -std::numbers::pi / 2;
    bool aiming = false;           // written by the shell while the player drags
    std::optional<Shot> projectile;
    std::vector<TrailPoint> trail;
    double fired_at = NEVER;
    double reload_at = NEVER;      // the launcher last received a bubble
    double swap_at = NEVER;        // the last solo swap began
    double load_start = 0;         // the current reload cycle began; 0: none this level
    bool await_next = false;       // a solo shot is on its way
    bool slide_skip = false;       // show the loaded bubble at the muzzle without its slide
    double trauma = 0;             // screen shake 0..1

    // ---- Effects -----------------------------------------------------------------------------------
    std::vector<Particle> particles;
    std::vector<Ring> rings;
    std::vector<LandingRipple> landing_ripples;
    std::vector<Label> labels;
    std::vector<Flash> flashes;
    std::vector<Rocket> rockets;
    std::vector<Arrival> arrivals;

    // ---- Ceiling and failure -------------------------------------------------------------------------
    int ceil_rows = 0;         // ceiling drops this level
    int ceil_every = 0;        // misses per drop; 0: no pressure
    bool ceil_warn = false;    // the next miss lowers the ceiling
    double shift_y = 0;        // current downward shift, animated
    double shift_goal = 0;     // ceil_rows x ROW_H
    std::optional<DropAnim> drop_anim;
    double fail_at = 0;        // ms the failure sequence began; 0: none
    int fail_row = 0;          // deepest row when it began
    bool fail_fallen = false;
    std::string fail_reason = "moves";  // "moves" or "danger"
    bool hide_board = false;

    // ---- World ---------------------------------------------------------------------------------------
    std::string world_art = "day";  // "day", "night", "fp", "lcc"
    bool night = false;
    std::string world_name = "Candy Coast";
    int world_index = -1;           // solo: world 0..3; race: theme 0..7

    // ---- Saved progress ------------------------------------------------------------------------------
    int64_t coins = 0;
    int unlocked = 1;                         // highest level that may be chosen
    std::map<std::string, int> level_stars;  // best stars by level number as decimal text
    int shooter_ix = 3;                       // chosen launcher 0..6
    std::vector<int> owned_shooters{0, 1, 2, 3};  // owned launchers, in the order acquired

    // ---- Race ----------------------------------------------------------------------------------------
    int incoming = 0;           // garbage announced against this player
    int landed = 0;             // garbage landings so far
    double garbage_due = 0;     // wall-clock ms at which the announced garbage lands
    int round_colors = 5;
    int race_return_level = 0;  // solo level to return to; 0: none remembered
    bool resolving = false;     // a race shot waits for the server
    int generation = 0;         // raised per round and when a race ends; older replies are ignored
    ShotReply shot_reply;       // the last race shot's pending reply (null: none)
    double shot_angle = 0;

    // ---- Mascot and companion ------------------------------------------------------------------------
    std::string kelo_pose = "idle";
    double kelo_pose_at = 0;
    double kelo_lean = 0;             // -1..1
    std::string companion_id = "peach";  // set by the shell from the save file
    std::string comp_event = "idle";
    double comp_event_at = NEVER;

    // ---- What is on screen ------------------------------------------------------------------------
    // The game's one navigation state (game/navigation): read it here, change it by raising an
    // event on nav().
    Mode mode() const { return _nav.mode(); }
    Navigation& nav() { return _nav; }
    const Navigation& nav() const { return _nav; }

    // ---- State queries and helpers -------------------------------------------------------------------
    // The monotonic clock in ms.
    static double now();
    // A duel controller is linked and the player is in a room.
    bool racing() const;
    // The field point of a cell, moved down by the ceiling shift.
    FieldPoint point(int r, int c) const;
    // The largest lower bubble edge on the field; 0 for the empty board.
    double lowest_y() const;
    // Distinct colours on the board, stones left out, ascending.
    std::vector<int> palette() const;
    // palette(), or [0, 1, 2] for a board without colours.
    std::vector<int> available() const;
    // A random colour of available().
    int pick();
    // Plays a sound cue when a player is linked.
    void sfx(std::string_view cue, std::optional<int> a = {}, std::optional<int> b = {});
    // Runs fn after ms on a one-shot timer of this controller; at once for ms <= 0.
    void later(double ms, std::function<void()> fn);
    // The overshooting ease-out, 0 -> 1 (also used by the renderers).
    static double back_out(double k, double s = 1.7);
    // The shared number format: digits grouped in threes by "," ("-" in front when negative).
    static std::string _fmt(int64_t n);
    // A count of bubbles in words: "1 bubble", "12 bubbles", "1,200 bubbles".
    static std::string bubbles(int64_t n);

    // ---- Save data and level start ------------------------------------------------------------------
    // Reads the saved progress (launchers, unlocked levels, stars, coins, best); the level
    // played stays (the save may be read again mid-game, when another copy wrote it).
    void load_save(const SaveStore& store);
    // The furthest unlocked level of the map not yet won with three stars; the furthest
    // unlocked one when all are: where a returning player resumes.
    int resume_level() const;
    // Writes the six progress keys through the shell, then asks it to report the score.
    void save();
    // Sets the world look for the solo level or the race round; true when the index changed.
    bool apply_world();
    // Starts solo level `level` with freshly drawn colours; reset: the score returns to where
    // the level began.
    void start(bool reset = false);
    // The level start itself, for a level built elsewhere (an exact board in tests, tools).
    void start_level(SoloLevel built, bool reset = false);

    // ---- Progress and choices (what the screens ask for) ----------------------------------------------
    // The solo level the next start() plays (a map node, the command line, a tool).
    void go_to_level(int n) { level = n; }
    // "Next" after a win: the next level, its score counted from where this one ended.
    void advance_level();
    // The map's marker after a win left by its Map link: the next level, never past unlocked.
    void move_marker_on();
    void add_coins(int64_t n) { coins += n; }
    // Takes the price from the coins; false, changing nothing, when they are fewer.
    bool spend_coins(int64_t price);
    // Adds launcher n to the owned set (once).
    void own_shooter(int n);
    void choose_shooter(int n) { shooter_ix = n; }
    void choose_companion(std::string_view id) { companion_id = std::string(id); }
    // Play on after a lost level with this many more moves: the board shows again.
    void add_moves(int n);
    // The best solo score is at least the score.
    void keep_best() { best = std::max(best, score); }
    // The race server's swap: these are the loaded and the next colour now.
    void take_colours(int loaded, int next);

    // ---- Aiming and firing ---------------------------------------------------------------------------
    // The player holds an aim (a finger or the mouse button is down on the field).
    void set_aiming(bool on) { aiming = on; }
    // Aims at this angle, within AIM_MIN..AIM_MAX (no mascot reaction, unlike aim_at).
    void aim_angle(double a) { angle = std::clamp(a, AIM_MIN, AIM_MAX); }
    // Turns the aim by this many radians (the arrow keys), within AIM_MIN..AIM_MAX.
    void turn_aim(double by) { aim_angle(angle + by); }
    void aim_at(double x, double y);
    void fire();
    void swap();
    void select_booster(std::string_view kind);
    // A solo swap is still being animated.
    bool swapping() const;
    // Progress of the reload cycle at t: 0 -> 1 over LOAD_MS; 2.0 when none runs.
    double load_progress(double t) const;
    // The launcher is reloading at t (solo).
    bool reload_cycle(double t) const;

    // ---- Per-frame work ------------------------------------------------------------------------------
    void frame(double dt);
    void update(double dt);
    // Adds screen shake.
    void kick(double amount);
    // n small sparks at a point.
    void spark(double x, double y, int colour, int n = 4);

    // ---- Landing and outcomes ------------------------------------------------------------------------
    // The flying shot touched the ceiling or a bubble.
    void land();
    // Effects for one bubble: a ring and sparks, or (fall) a falling bubble held for `hold` s.
    void burst(const BubbleRecord& b, bool fall = false, double hold = 0);
    // A firework of n sparks.
    void burst_at(double x, double y, int colour, int n, double speed = 115);
    // Arrival effects for race garbage.
    void arrive(const GridBoard& cells);
    void start_fever();
    void sugar_rush();
    void finish_win();
    void finish_lose(std::string_view reason = "moves");
    void show_loss(std::string_view reason);
    void fail_step(double t);
    void lower_ceiling();
    void dust_at_ceiling();

    // ---- Race mode -----------------------------------------------------------------------------------
    // A new round: race play on the round's state s (the game of the room state's `you`).
    void begin_race(const WireGame& s, const RaceRoundInfo& info);
    // Takes the whole own state from s; returns a news text ("3 bubbles landed!") or "".
    std::string receive_game(const WireGame& s, bool animate = true, double garbage_in = 0);
    // Takes garbage news and counters from s (no shot in flight).
    void refresh_game(const WireGame& s, double garbage_in = 0);
    // The same, from the game object as it came on the wire.
    void begin_race(const nlohmann::json& s, const RaceRoundInfo& info);
    std::string receive_game(const nlohmann::json& s, bool animate = true, double garbage_in = 0);
    void refresh_game(const nlohmann::json& s, double garbage_in = 0);
    // Back to solo: preserve (only the lobby was visited) returns to the mode the lobby was
    // opened from; after a race the remembered level restarts afresh and home opens.
    void back_to_solo(bool preserve);
    // The round's look, the same for both players of a room.
    void apply_race_world(std::string_view code, int round_number);
    // Resolves the landed race shot: guess, wait for the server, reconcile.
    void land_duel();

    // ---- Mascot and companion ------------------------------------------------------------------------
    void set_kelo(std::string_view pose = "idle");
    void react_kelo(bool danger, int popped = 0);
    void comp_trigger(std::string_view event);

private:
    // What a race landing showed: a guess (with its board) or the server's effects.
    struct LandingView {
        GridBoard popped;
        GridBoard dropped;
        int gain = 0;
        int sent = 0;
        int combo = 0;
        GridCell placed{0, 0, 0};
        std::optional<GridBoard> board;  // only a guess has one
    };

    void _replace_board(SoloBoard next);
    void _take_race_board(const GridBoard& cells);
    void _sub_step_flight(double dt);
    void _age_particles(double dt);
    void _mascot_danger_check();
    void _rush_step(int i, int spare);
    Task<void> _land_duel(int own);
    void _show_landing(const LandingView& e, int streak);
    bool _has_booster(std::string_view kind) const;

    Navigation _nav;

    // Declared last: timers and tasks may use everything above, so they go first.
    TimerGroup _timers;
    TaskScope _tasks;
};
