#pragma once
// tools/music synth: the small synthesizer and sequencer the music tool composes with.
//
// A Song is a tempo, a key, a chord per bar and a list of parts; rendering places every note of
// one pass of the loop into a stereo buffer that is longer than the loop by a tail, runs the
// reverb over it, then folds the tail back onto the head: what rings past the loop's end
// (releases, echoes, reverb) is exactly what would ring into the next pass, so the loop joins
// without a click. Levels are evened afterwards (RMS to a target) with a static soft limiter.
// Everything is deterministic: noise comes from a seeded generator.

#include <cstdint>
#include <string>
#include <vector>

namespace music {

constexpr int RATE = 44100;

enum class Voice { Lead, Square, Pluck, Bell, Marimba, Keys, Pad, Bass, SubBass, Kick, Snare, Hat, OpenHat, Clap, Shaker, Tom };

struct Note {
    double beat;     // start, in beats from the loop start
    double length;   // in beats
    double pitch;    // MIDI note number (drums ignore it)
    double velocity; // 0..1
    Voice voice;
    double pan;      // -1 left .. +1 right
    double send;     // reverb send 0..1
};

struct Song {
    std::string name;
    double bpm = 120;
    int bars = 32;
    uint64_t seed = 1;
    double target_rms = 0.12;  // of the finished file
    double reverb = 0.3;       // room size feel 0..1
    double echo = 0.0;         // dotted-eighth echo on sends
    std::vector<Note> notes;

    double seconds() const { return bars * 4 * 60.0 / bpm; }
};

struct Stereo {
    std::vector<float> l, r;
};

// Renders one seamless pass of the loop.
Stereo render(const Song& song);

// Ogg Vorbis encoding at the given quality (-0.1 .. 1.0); false on failure.
bool write_ogg(const Stereo& pcm, const std::string& path, double quality, uint32_t serial);

// Measurements used by the tool's log (and mirrored by the tests).
double rms(const Stereo& pcm);

}  // namespace music
