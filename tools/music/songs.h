#pragma once
// tools/music songs: the track table the game plays and the composition for each track.

#include "synth.h"

#include <string>
#include <vector>

namespace music {

struct TrackPlan {
    std::string name;  // the player's track name
    std::string file;  // relative to the data root (the table's MP3 names become .ogg)
    double gain;       // the player's per-track gain, which the mastering level accounts for
};

std::vector<TrackPlan> track_plans();
Song song_for(const TrackPlan& plan);

}  // namespace music
