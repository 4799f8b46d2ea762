#pragma once
// ui/rival_replay: a smooth miniature of the rival's game, made from the sparse room states of a
// race (one every 0.2 s or so).
//
// It only animates: the rival's board, an aim line easing toward the rival's latest aim, each new
// rival shot flying from the launcher and bouncing off the walls until it lands, and a small
// burst of particles where bubbles left the rival's board. The rival's real state always comes
// from the server. The field overlay owns one replay, feeds it the "opponent" object of every
// room state (update), advances it every frame while racing (step) and draws its public fields
// in the rival pip. The duel controller resets it at every new room and round and on leaving.

#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "rules/geometry.h"
#include "wire/messages.h"

class RivalReplay {
public:
    static constexpr double SPEED = 1000.0;   // units per second, as fast as a real shot
    static constexpr double AIM_EASE = 14.0;  // per second
    static constexpr double GRAVITY = 420.0;  // particles fall, units per second squared

    struct Shot {
        FieldPoint pos;
        FieldPoint vel;  // units per second
        int colour = 0;
    };
    struct Particle {
        FieldPoint pos;
        FieldPoint vel;
        int colour = 0;
        double life = 0;  // seconds left
        double size = 0;  // radius
    };

    RivalReplay();

    // ---- Shown state (read by the pip drawing) ----------------------------------------------
    GridBoard board;
    double aim = -std::numbers::pi / 2;
    double target = -std::numbers::pi / 2;
    int current = -1;  // the rival's loaded colour; -1 for none
    std::optional<Shot> shot;
    std::vector<Particle> particles;
    bool reduced_motion = false;  // fewer particles

    // Back to "nothing seen".
    void reset();
    // Takes the opponent of a room state; none resets.
    void update(const std::optional<WireRival>& rival);
    // The same from the opponent object as it came (anything but a non-empty object is none).
    void update(const nlohmann::json& rival);
    // Advances the aim, the shot and the particles by dt seconds.
    void step(double dt);

private:
    void _land();
    void _burst(const GridCell& gone);
    double _uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(_random); }

    GridBoard _pending;
    bool _has_pending = false;
    int _seen = -1;  // the rival shot counter already replayed; -1: nothing seen since reset
    std::mt19937 _random;  // for the particles only
};
