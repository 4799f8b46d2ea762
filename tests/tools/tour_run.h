#pragma once
// Test support: runs a capture tour the way a developer starts one, as the real `vantu` program
// (headless) with QV_CAPTURE and the tour's other variables in its environment, and hands back
// what it left behind: its printed lines and its pictures.
//
// A run has a wall-clock limit: past it the program is killed and the run reports that it did
// not finish (a bound on a hung tour, not a measure of speed). Each tour runs once per test
// program (run_tour() keeps the runs), into `TOUR_OUT_ROOT/<tour>/`, a folder that stays after
// the tests for a person to look at, contact sheet included.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/image.h"

namespace tour_tests {

// The window size every tour is captured at: the narrowest phone screen a player has (smaller
// ones squeeze the layouts in ways no player sees), to keep software rendering cheap, and of
// the playfield's shape, so the field fills it (board units x 0.8 = pixels).
constexpr int SHOT_W = 320, SHOT_H = 569;

struct TourRun {
    std::string dir;                  // the output folder
    std::vector<std::string> lines;   // standard output and error, line by line
    bool finished = false;            // ended by itself within the limit
    int exit_code = -1;

    // The first line starting with prefix, or "".
    std::string line(const std::string& prefix) const;
    // The value of " key=" (or a leading "key=") in a line: up to the next space.
    static std::string field(const std::string& line, const std::string& key);
    // The named shot, decoded; none when it is missing or unreadable.
    std::optional<engine::Image> shot(const std::string& name) const;
    // The tour said it skipped this shot ("CAPTURE skipped NAME: why", NAME may hold one '*').
    bool skipped(const std::string& name) const;
};

// Runs (once per test program) the tour under this name with these extra variables, each
// "NAME=value", with a fresh save file and data folder of its own.
const TourRun& run_tour(const std::string& tour, const std::vector<std::string>& env, double limit_s);

}  // namespace tour_tests
