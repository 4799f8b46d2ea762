#pragma once
// tools/balance/bot: a simple aiming bot for the solo game.
//
// For the loaded bubble and for the next one (a swap is free), it tries a fan of aims, flies each
// exactly as the play controller will (ShotFlight::predict, frame by frame at the frame length the
// caller runs at), settles the landing with the solo rules (solo_settle, or apply_powerup for a
// powered shot) and scores the outcome: pops and drops are good, bubbles left hanging low are bad,
// a shot that sets up a later match is a little good. A little noise keeps it from playing the same
// game every time. It never arms boosters; earned powers and fever rainbows it plays as they come.
//
// The bot only reads the controller; the caller swaps and fires. No failures: on a board where no
// aim lands, it aims straight up.

#include <cstdint>

#include "engine/random.h"
#include "game/play.h"

struct BotChoice {
    double angle = -1.5707963267948966;
    bool swap = false;   // swap first, then fire
    double value = 0;    // how good the bot thinks the shot is
};

class AimBot {
public:
    static constexpr int AIMS = 56;       // aims tried per colour
    static constexpr double NOISE = 0.35;  // the most the bot's judgement wobbles per aim

    AimBot(uint64_t seed, double frame_seconds) : _noise(seed), _dt(frame_seconds) {}

    // The best shot for the controller's state as it is now.
    BotChoice choose(const VantuPlay& play);

private:
    double _judge(const VantuPlay& play, const SoloBoard& after, int popped, int dropped,
                  const BubbleRecord* placed) const;

    EngineRandom _noise;
    double _dt;
};
