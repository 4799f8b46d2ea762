#pragma once
// audio/proto_audio: ProtoAudio, every sound effect of the game, synthesized from short recipes
// of tones. There are no sound files for effects.
//
//   ProtoAudio sfx(platform.audio());    // makes the 12 players, starts the warm-up renders
//   sfx.play("pop", 2, 5);               // a cue by name with up to two whole-number arguments
//   sfx.enabled = false;                 // the sound switch: cues are dropped while false
//   sfx.volume = 0.8f;                   // the effects level, clamped to 0..1 on assignment
//
// A cue name goes through a small alias table to a recipe; the recipe yields a list of tones;
// the tones are mixed into a 16-bit mono clip at 44,100 Hz, cached under the exact tone list
// (so requests that sound the same share one clip) and played on the next of twelve players.
// Rendering is too slow for the moment a cue is needed, so it happens on worker threads: a
// warm-up job renders every cue the game sends right after creation, and a cue asked for before
// its clip exists starts its render and is skipped this once (never delayed).
//
// Threads: play(), enabled and volume belong to the frame thread. The clip cache and the set of
// keys whose render has begun are shared with the workers under one lock; rendering itself runs
// outside it. Destruction waits for the render in progress (a few milliseconds at most), drops
// the ones not started, and only then frees the cache, so no worker ever sees a dead object.
// Lifetimes: one instance for the whole run; the mixer must outlive it. Clips are never evicted.
// Failures: none. Unknown cues, requests while disabled or at zero volume, and requests whose
// clip is still rendering are dropped silently; out-of-range arguments are clamped or wrapped.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "engine/worker_pool.h"
#include "engine/audio.h"

// The four oscillator shapes of the recipes.
enum class Wave : uint8_t { SINE, SQUARE, SAWTOOTH, TRIANGLE };

// One tone of a recipe, in the recipe tables' order of values.
struct Tone {
    double f0 = 440;         // start frequency, Hz
    double duration = 0.1;   // seconds of sound before the 20 ms release
    Wave wave = Wave::SINE;
    double level = 0.1;      // the peak amplitude is twice the level
    double slide = 0;        // end frequency f0 * slide (at least 40 Hz); 0: no glide
    double delay = 0;        // seconds from the start of the clip

    auto operator<=>(const Tone&) const = default;
};

// A recipe's tones; the whole list, value by value, is the key of its clip.
using ToneList = std::vector<Tone>;

// A volume that clamps every assignment to 0..1 and reads back as a float.
class UnitVolume {
public:
    UnitVolume(float v = 0.5f) : _v(_clamp(v)) {}
    UnitVolume& operator=(float v) {
        _v = _clamp(v);
        return *this;
    }
    operator float() const { return _v; }

private:
    // NaN counts as silence, so a bad slider value can never reach the mixer.
    static float _clamp(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }
    float _v;
};

class ProtoAudio {
public:
    // ---- Constants -------------------------------------------------------------------------
    static constexpr int RATE = 44100;
    // A major pentatonic scale over two octaves, in semitones: any run of its notes is consonant,
    // which is what lets a combo climb freely.
    static constexpr std::array<int, 11> SCALE = {0, 2, 4, 7, 9, 12, 14, 16, 19, 21, 24};
    static constexpr int PLAYERS = 12;
    static constexpr double ATTACK = 0.008;    // s: fast enough to feel instant, slow enough not to click
    static constexpr double RELEASE = 0.02;    // s of fade after each tone's duration
    static constexpr double FLOOR = 0.0008;    // amplitude the decay reaches at the end of a tone
    static constexpr double LOWEST_HZ = 40;    // slides never glide below this
    static constexpr double MAX_SECONDS = 8;   // longest delay or duration a tone may have
    // Cue name -> recipe name; every other cue is its own recipe.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> ALIAS = {{
        {"wallBounce", "bounce"},
        {"combo", "announce"},
        {"newRow", "drop"},
        {"garbageReceive", "drop"},
        {"garbageSend", "zap"},
        {"gameOver", "lose"},
        {"toggle", "coin"},
    }};

    // Test and tool hooks; the defaults are what the game uses.
    struct Options {
        bool warm_up = true;   // submit the warm-up job on creation
        // Called on the worker just before each render, with the tones about to be rendered
        // (tests use it to hold a worker at a chosen moment).
        std::function<void(const ToneList&)> before_render;
    };

    // One request of the warm-up list.
    struct Job {
        std::string_view cue;
        std::optional<int> a, b;
    };

    // Makes the twelve players and submits the warm-up job ("audio warm-up").
    explicit ProtoAudio(engine::AudioMixer& mixer);
    ProtoAudio(engine::AudioMixer& mixer, Options options);
    // Waits for the render in progress, drops the others, then frees the cache.
    ~ProtoAudio();
    ProtoAudio(const ProtoAudio&) = delete;
    ProtoAudio& operator=(const ProtoAudio&) = delete;

    // ---- Settings (frame thread) -------------------------------------------------------------
    bool enabled = true;   // the sound switch: cues are dropped while false
    UnitVolume volume;     // effect volume, 0..1 (default 0.5); acts on the next cue

    // ---- Playing (frame thread) --------------------------------------------------------------
    // Plays a cue; a cue whose clip is not rendered yet starts its render and stays silent.
    void play(std::string_view cue, std::optional<int> a = {}, std::optional<int> b = {});

    // ---- Recipes (pure, any thread) ----------------------------------------------------------
    // The pitch of scale step i (clamped to 0..10): 523.25 Hz up to four times that.
    static float note(int i);
    // The recipe a cue name stands for.
    static std::string_view recipe_name(std::string_view cue);
    // The tones a cue makes with these arguments; empty for an unknown cue.
    static ToneList tones(std::string_view cue, std::optional<int> a = {}, std::optional<int> b = {});
    // Mixes tones into a clip: 16-bit mono samples at RATE, the same samples every time.
    static std::vector<int16_t> render(const ToneList& tones);
    // Every request the warm-up renders, in order: each combination the game sends.
    static std::vector<Job> warm_up_jobs();

    // ---- Looking in (tests, tools, benchmarks) -----------------------------------------------
    // The cached clip of a tone list, or null.
    engine::Clip cached(const ToneList& key) const;
    // Whether a render of the tone list has begun (or finished).
    bool queued(const ToneList& key) const;
    // Clips rendered so far, warm-up and on demand.
    int renders() const;
    // Blocks until the warm-up and every on-demand render have finished.
    void wait_idle() { _workers.wait_idle(); }

    // ---- Warm-up by steps (frame thread) -----------------------------------------------------
    // Renders the next clip of the warm-up list here, skipping those already rendered or begun;
    // false once the list is done. Without worker threads (the web) the warm-up would hold
    // start-up back, so there the game makes the player with warm_up off and calls this over
    // the frames after the first instead.
    bool warm_up_next();
    // The mixer voice of player i (0: never used), and the player the next cue takes.
    engine::VoiceId player_voice(int i) const { return _players[static_cast<size_t>(i)]; }
    int next_player() const { return _next_player; }

private:
    void _warm_up();
    bool _claim(const ToneList& key);
    void _render_and_store(const ToneList& key);
    void _start(const engine::Clip& clip);

    engine::AudioMixer& _mixer;
    Options _options;
    std::array<engine::VoiceId, PLAYERS> _players{};
    int _next_player = 0;

    mutable std::mutex _lock;  // guards _cache, _queued and _renders
    std::map<ToneList, engine::Clip> _cache;
    std::set<ToneList> _queued;
    int _renders = 0;
    size_t _warm_next = 0;  // warm_up_next()'s place in the warm-up list (frame thread)

    // Last, so it is destroyed (its queued renders dropped, the running ones finished) before
    // everything its jobs touch. On the shared worker pool, two renders at once at most.
    engine::WorkGroup _workers;
};
