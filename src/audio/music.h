#pragma once
// audio/music: the music player. One looping track at a time, cross-faded when it changes.
//
//   Music music(platform.audio(), data_root);
//   music.set_volume(0.15f);             // the saved music volume
//   every frame: music.set_track("race"); music.start(); music.frame(dt);   (or stop())
//
// Every track the player has touched keeps its own player (a channel of a MusicDeck on the
// mixer's "Music" bus) and its own level. Each frame every level moves toward its target (the
// master volume for the current track while music is wanted, 0 for the rest) at a rate
// proportional to the master volume, so a fade-in always takes FADE_IN seconds and a fade-out
// FADE_OUT, whatever the volume; a new track therefore fades in while the old one fades out.
// A per-track gain, applied after the fade, evens out the loudness of the recordings. A track
// that has faded out and is no longer current is dropped with its stream; coming back to it
// reloads the file and starts it from the beginning.
//
// Files: the track table names files relative to the data root; the engine decodes Ogg Vorbis,
// and the build writes the tracks the table lists as .mp3 as Ogg files of the same base name,
// which is what the player opens for them.
// Threads: frame thread only (the deck hands the audio thread its mix).
// Lifetimes: one instance for the whole run; the mixer must outlive it.
// Failures: none reported. An unknown track name is ignored; a missing music file gives a
// player without a stream, which stays silent (a file that exists but does not decode is
// logged by the engine's decoder).

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/music_deck.h"
#include "engine/audio.h"

// A track's music file, read once: the encoded bytes, each start decoding them afresh.
class MusicStream {
public:
    MusicStream(std::string path, std::shared_ptr<const std::vector<uint8_t>> bytes)
        : _path(std::move(path)), _bytes(std::move(bytes)) {}
    // The file it was read from.
    const std::string& path() const { return _path; }
    // True when the file was missing or empty.
    bool missing() const { return !_bytes || _bytes->empty(); }
    // A looping decoder from the beginning of the track; null when missing.
    std::unique_ptr<engine::MusicSource> open() const;

private:
    std::string _path;
    std::shared_ptr<const std::vector<uint8_t>> _bytes;
};

class Music {
public:
    // ---- Constants -------------------------------------------------------------------------
    static constexpr double FADE_IN = 1.5;    // s from silence to full: a new track eases in
    static constexpr double FADE_OUT = 0.6;   // s from full to silence: the old one gets out of the way
    static constexpr double DUCK = 0.25;      // target factor while ducked
    static constexpr double DEFAULT_VOLUME = 0.35;
    static constexpr double SILENT = 0.0001;  // -80 dB: the gain of a player that has just been made
    // Track name -> music file, relative to the data root.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> TRACK_FILES = {{
        {"solo", "audio/music-solo.ogg"},
        {"race", "audio/music-race.ogg"},
        {"menu", "audio/worlds/menu-title.ogg"},
        {"autumn", "audio/worlds/autumn-stage-select.ogg"},
        {"snow", "audio/worlds/snow-icy-realm.mp3"},
        {"beach", "audio/worlds/beach-in-game-1.ogg"},
        {"reef", "audio/worlds/reef-heavenly-loop.ogg"},
        {"candy", "audio/worlds/candy-champ-de-tournesol.mp3"},
        {"cherry", "audio/worlds/cherry-another-august.mp3"},
        {"canyon", "audio/worlds/canyon-soaking-wet.mp3"},
    }};
    // Track name -> gain that brings its recording to the common loudness.
    static constexpr std::array<std::pair<std::string_view, double>, 10> GAIN = {{
        {"solo", 1.0}, {"race", 0.89}, {"menu", 0.85}, {"autumn", 1.05}, {"snow", 1.25},
        {"beach", 0.98}, {"reef", 3.0}, {"candy", 1.35}, {"cherry", 2.1}, {"canyon", 1.55},
    }};

    // A player with no track loaded yet; music is off until start().
    Music(engine::AudioMixer& mixer, std::string data_root);
    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;

    // ---- Control (frame thread) --------------------------------------------------------------
    // Music is wanted: the current track starts (if not sounding) and fades in.
    void start();
    // Music is not wanted: the current track fades out and its player stops at silence.
    void stop();
    // Changes the current track (unknown names and the current one are ignored); cross-fades.
    void set_track(std::string_view next);
    // The master volume, clamped to 0..1; while playing the current level jumps to it at once.
    void set_volume(double v);
    // Ducks (or restores) the current track to DUCK times the volume, with the usual fades.
    void duck(bool on);
    // Moves every level toward its target over dt seconds and drops finished tracks.
    void frame(double dt);

    // ---- State -------------------------------------------------------------------------------
    bool playing() const { return _playing; }
    double volume() const { return _volume; }
    const std::string& track() const { return _track; }
    bool ducked() const { return _ducked; }
    // The current track's level (0 if it has no player yet).
    double level() const { return level_of(_track); }
    // The looping stream of a track, loaded on first use and kept while the track is in use
    // (a missing file is remembered as missing); null for a name not in the table.
    std::shared_ptr<const MusicStream> stream_for(std::string_view name);

    // ---- Looking in (tests, debug overlay) ---------------------------------------------------
    // Whether a track has a player, its level, the linear gain its player is set to, whether
    // the player is sounding, and the stereo frames it has played since it was last started.
    bool has_player(std::string_view name) const;
    double level_of(std::string_view name) const;
    float player_gain(std::string_view name) const;
    bool sounding(std::string_view name) const;
    size_t position(std::string_view name) const;
    // The file a track name stands for, and its gain (1 for a name not in the table).
    static std::string_view file_of(std::string_view name);
    // The file the build actually writes for a track (MP3 names come as Ogg), or "" if unknown.
    static std::string disk_file_of(std::string_view name);
    static double gain_of(std::string_view name);

private:
    struct Track {
        MusicDeck::Channel channel = 0;
        double level = 0;
        bool sounding = false;
    };

    double _target(const std::string& name) const;
    Track& _player(const std::string& name);
    void _sound(const std::string& name);
    void _apply_gain(const std::string& name, const Track& t);
    const Track* _find(std::string_view name) const;

    std::string _data_root;
    bool _playing = false;
    double _volume = DEFAULT_VOLUME;
    std::string _track = "solo";
    bool _ducked = false;
    std::map<std::string, Track, std::less<>> _tracks;
    std::map<std::string, std::shared_ptr<const MusicStream>, std::less<>> _streams;
    MusicDeck _deck;
};
