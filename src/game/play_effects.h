#pragma once
// game/play_effects: the records the play controller keeps for the renderers.
//
// The controller fills its effect lists (particles, rings, labels, rockets...) and ages them
// every frame; the board renderer only reads them. Lifetimes are in seconds, positions in field
// coordinates with the ceiling shift included, except arrivals, which name grid cells. Plain
// data, no behaviour.

#include <string>
#include <vector>

#include "rules/geometry.h"
#include "rules/solo_rules.h"

// A spark, or a bubble falling off the board (bubble set).
struct Particle {
    double x = 0, y = 0;
    double vx = 0, vy = 0;
    int color = 0;
    double life = 0;  // seconds left
    double max = 0;   // life when made, for fading
    double size = 0;  // sparks: radius
    bool bubble = false;  // a falling bubble: heavier gravity, drawn as a bubble
    BubbleKind kind = BubbleKind::plain;
    double hold = 0;  // seconds before it starts to move
    double rot = 0;
    double spin = 0;  // radians per second
    bool gray = false;  // part of a lost board
};

// The flat ring a popped bubble leaves.
struct Ring {
    double x = 0, y = 0;
    double life = 0.35;
    int color = 0;
};

// The ripple where any shot lands.
struct LandingRipple {
    double x = 0, y = 0;
    double life = 0.9;
    double max = 0.9;
};

// A floating score text.
struct Label {
    double x = 0, y = 0;
    std::string text;
    double life = 1.2;
};

// A light flash (no play event makes one; the renderer draws any that appear).
struct Flash {
    double x = 0, y = 0;
    double life = 0, max = 0;
    double amount = 0;
    bool hot = false;
};

// A firework rocket of the board-clear rush, from (x, y) to (tx, ty) as t goes 0 -> 1.
struct Rocket {
    double x = 0, y = 0;
    double tx = 0, ty = 0;
    double t = 0;
    int color = 0;
};

// A race garbage bubble that has just arrived on the board.
struct Arrival {
    int r = 0, c = 0;
    int color = 0;
    double life = 0.45;
};

// One point of the shot's trail.
struct TrailPoint {
    double x = 0, y = 0;
    double life = 0.18;
};

// The shot in flight.
struct Shot {
    double x = 0, y = 0;    // field coordinates, with the ceiling shift
    double vx = 0, vy = 0;  // units per second
    int color = 0;
    std::vector<FieldPoint> path;  // the muzzle, then (fire shots) every sub-step's position
    bool booster = false;          // fired with a booster
    std::string power_source;      // "booster", "ammo", "fever" or ""
    std::string kind;              // "", "bomb", "rainbow", "lightning" or "fire"
};

// A running ceiling drop: the shift goes from -> to, starting at `at` (ms).
struct DropAnim {
    double from = 0;
    double to = 0;
    double at = 0;
};
