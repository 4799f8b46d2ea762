#include "audio/proto_audio.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// One worker for the warm-up, one so an on-demand render never queues behind it.
constexpr int WORKERS = 2;

constexpr Wave SINE = Wave::SINE;
constexpr Wave SQUARE = Wave::SQUARE;
constexpr Wave SAWTOOTH = Wave::SAWTOOTH;
constexpr Wave TRIANGLE = Wave::TRIANGLE;

// The pitch `semitones` above a base frequency.
double above(double base, double semitones) { return base * std::pow(2.0, semitones / 12.0); }

// Index arithmetic that stays in 0..n-1 for negative arguments too.
int wrap(int i, int n) { return ((i % n) + n) % n; }

// ---- Recipes ---------------------------------------------------------------------------------
// Each gives the tones of one recipe name for the (already defaulted) arguments.

// A bright upward chirp: the bubble leaving the launcher.
ToneList shoot() { return {{300, 0.09, TRIANGLE, 0.12, 2.2, 0}}; }

// A dry tick off the side wall; short enough to repeat on every bounce.
ToneList bounce() { return {{900, 0.04, SQUARE, 0.05, 0, 0}}; }

// Rising bell-like blips, one per popped bubble (up to six), climbing the scale from the tier:
// a bigger combo starts higher, a bigger group rings longer.
ToneList pop(int tier, int count) {
    ToneList out;
    for (int k = 0; k < std::min(count, 6); ++k) {
        out.push_back({ProtoAudio::note(tier + k), 0.1, SINE, 0.14, 1.6, 0.035 * k});
    }
    return out;
}

// A falling patter after the pops: each dropped bubble a slightly lower, downward blip.
ToneList drop(int count) {
    ToneList out;
    for (int k = 0; k < std::min(count, 8); ++k) {
        out.push_back({1400.0 - 90 * k, 0.08, TRIANGLE, 0.07, 0.6, 0.1 + 0.04 * k});
    }
    return out;
}

// A soft downward thud: the shot joined nothing.
ToneList miss() { return {{220, 0.12, TRIANGLE, 0.1, 0.7, 0}}; }

// A quick major arpeggio fanfare, two semitones higher per tier.
ToneList announce(int tier) {
    ToneList out;
    const int steps[] = {0, 4, 7, 12};
    for (int k = 0; k < 4; ++k) {
        out.push_back({above(523.25, steps[k] + 2 * tier), 0.16, SQUARE, 0.06, 1.0, 0.06 * k});
    }
    return out;
}

// A long rising sawtooth sweep with a sparkling two-octave run on top: fever begins.
ToneList fever() {
    ToneList out = {{200, 0.9, SAWTOOTH, 0.07, 6.0, 0}};
    const int steps[] = {0, 4, 7, 12, 16, 19, 24};
    for (int k = 0; k < 7; ++k) out.push_back({above(659, steps[k]), 0.14, TRIANGLE, 0.1, 1.0, 0.2 + 0.05 * k});
    return out;
}

// A growl sinking into a sub-bass thump: the bomb.
ToneList boom() { return {{120, 0.4, SAWTOOTH, 0.16, 0.3, 0}, {60, 0.5, SINE, 0.25, 0.5, 0}}; }

// A high sawtooth diving two octaves and more: lightning, and garbage leaving for the rival.
ToneList zap() { return {{1800, 0.25, SAWTOOTH, 0.07, 0.2, 0}}; }

// One rocket of the end-of-level fireworks; successive rockets walk up the scale.
ToneList firework(int index) { return {{ProtoAudio::note(wrap(index, 10)), 0.18, TRIANGLE, 0.1, 1.5, 0}}; }

// A rising fifth-and-octave chime, a major third higher per star.
ToneList star(int index) {
    ToneList out;
    const int steps[] = {0, 7, 12};
    for (int k = 0; k < 3; ++k) out.push_back({above(784, steps[k] + 4 * index), 0.22, TRIANGLE, 0.12, 1.0, 0.05 * k});
    return out;
}

// The level-won jingle: up the major chord, a little turn, then the octave above.
ToneList win() {
    ToneList out;
    const int steps[] = {0, 4, 7, 12, 7, 12, 16, 24};
    for (int k = 0; k < 8; ++k) out.push_back({above(523.25, steps[k]), 0.22, SQUARE, 0.07, 1.0, 0.09 * k});
    return out;
}

// Four slow falling notes, ending below where they started: the level is lost.
ToneList lose() {
    ToneList out;
    const int steps[] = {7, 4, 0, -5};
    for (int k = 0; k < 4; ++k) out.push_back({above(392, steps[k]), 0.3, TRIANGLE, 0.1, 1.0, 0.16 * k});
    return out;
}

// A tiny high ping; the chest's coins come one after another, each a step higher and a little
// later inside its own clip, so firing them together still sounds like a trickle.
ToneList coin(int k) { return {{1568.0 + wrap(k, 4) * 200, 0.07, SQUARE, 0.04, 1.0, 0.03 * k}}; }

// A short upward flick: the companion swaps the two bubbles.
ToneList swap() { return {{660, 0.06, TRIANGLE, 0.07, 1.3, 0}}; }

// A nasal downward beep: the ceiling is about to drop, or garbage is on its way.
ToneList warning() { return {{440, 0.18, SQUARE, 0.05, 0.8, 0}}; }

// A heavy grinding slam with a click on top: the ceiling comes down a row.
ToneList ceiling() {
    return {{90, 0.3, SAWTOOTH, 0.16, 0.45, 0}, {52, 0.38, SINE, 0.24, 0.6, 0}, {520, 0.08, SQUARE, 0.05, 0.5, 0.02}};
}

// ---- Rendering ---------------------------------------------------------------------------------

// Tone values kept to what the mixer can hold: no negative or unbounded delays (a negative one
// would write before the clip, a huge one would ask for gigabytes), no zero-length tones.
Tone sane(Tone t) {
    t.delay = std::clamp(std::isfinite(t.delay) ? t.delay : 0.0, 0.0, ProtoAudio::MAX_SECONDS);
    t.duration = std::clamp(std::isfinite(t.duration) ? t.duration : 0.0, 0.001, ProtoAudio::MAX_SECONDS);
    return t;
}

bool audible(const Tone& t) {
    return std::isfinite(t.f0) && t.f0 > 0 && std::isfinite(t.level) && t.level > 0 && std::isfinite(t.slide);
}

double wave_value(Wave wave, double phase) {
    switch (wave) {
        case Wave::SINE: return std::sin(2 * std::numbers::pi * phase);
        case Wave::SQUARE: return phase < 0.5 ? 1.0 : -1.0;
        case Wave::SAWTOOTH: return 2 * phase - 1;
        case Wave::TRIANGLE: break;
    }
    return 1 - 4 * std::abs(phase - 0.5);
}

// Adds one tone into the mixing buffer, stopping at its end.
//
// The amplitude is a linear attack, an exponential decay from the peak to FLOOR over the rest
// of the duration (a plucked, percussive shape that never sustains), then a linear fade from
// FLOOR to silence over the release, so no tone can end on a click. The pitch glides
// exponentially (an even slide in pitch) over the duration and holds after it. Both
// exponentials are stepped by one constant factor per sample instead of a pow() per sample:
// the same curve, several times faster, and still the same samples on every run.
void add_tone(const Tone& t, std::vector<float>& mix) {
    constexpr double RATE = ProtoAudio::RATE;
    const double peak = 2 * t.level;
    const size_t first = static_cast<size_t>(std::floor(t.delay * RATE));
    const double f1 = t.slide != 0 ? std::max(ProtoAudio::LOWEST_HZ, t.f0 * t.slide) : t.f0;
    const size_t length = static_cast<size_t>(std::floor((t.duration + ProtoAudio::RELEASE) * RATE));
    const size_t count = std::min(mix.size() - std::min(mix.size(), first), length);

    const double hz_step = f1 != t.f0 ? std::pow(f1 / t.f0, 1 / (t.duration * RATE)) : 1.0;
    const double span = std::max(t.duration - ProtoAudio::ATTACK, 0.001);
    const double fall = ProtoAudio::FLOOR / peak;
    const double decay_step = std::pow(fall, 1 / (span * RATE));
    double hz = t.f0;
    double decay = -1;  // the decay's amplitude, set at its first sample
    double phase = 0;
    for (size_t s = 0; s < count; ++s) {
        const double tau = static_cast<double>(s) / RATE;
        const bool held = tau < t.duration;
        phase += (held ? hz : f1) / RATE;
        if (phase >= 1) phase -= std::floor(phase);  // keep the fractional part
        if (held) hz *= hz_step;

        double amp;
        if (tau < ProtoAudio::ATTACK) {
            amp = peak * tau / ProtoAudio::ATTACK;
        } else if (held) {
            decay = decay < 0 ? peak * std::pow(fall, (tau - ProtoAudio::ATTACK) / span) : decay * decay_step;
            amp = decay;
        } else {
            amp = ProtoAudio::FLOOR * (1 - (tau - t.duration) / ProtoAudio::RELEASE);
        }
        mix[first + s] += static_cast<float>(wave_value(t.wave, phase) * amp);
    }
}

}  // namespace

// ---- ProtoAudio ----------------------------------------------------------------------------------

ProtoAudio::ProtoAudio(engine::AudioMixer& mixer) : ProtoAudio(mixer, Options{}) {}

ProtoAudio::ProtoAudio(engine::AudioMixer& mixer, Options options)
    : _mixer(mixer), _options(std::move(options)), _workers(WORKERS) {
    if (_options.warm_up) _workers.submit([this] { _warm_up(); });
}

// The workers are the last member, so they are joined first, while the cache still exists.
ProtoAudio::~ProtoAudio() = default;

float ProtoAudio::note(int i) {
    return static_cast<float>(above(523.25, SCALE[static_cast<size_t>(std::clamp(i, 0, 10))]));
}

std::string_view ProtoAudio::recipe_name(std::string_view cue) {
    for (const auto& [name, recipe] : ALIAS) {
        if (name == cue) return recipe;
    }
    return cue;
}

ToneList ProtoAudio::tones(std::string_view cue, std::optional<int> a, std::optional<int> b) {
    const std::string_view r = recipe_name(cue);
    if (r == "shoot") return shoot();
    if (r == "bounce") return bounce();
    if (r == "pop") return pop(a.value_or(1), b.value_or(3));
    if (r == "drop") return drop(a.value_or(3));
    if (r == "miss") return miss();
    if (r == "announce") return announce(a.value_or(1));
    if (r == "fever") return fever();
    if (r == "boom") return boom();
    if (r == "zap") return zap();
    if (r == "firework") return firework(a.value_or(0));
    if (r == "star") return star(a.value_or(0));
    if (r == "win") return win();
    if (r == "lose") return lose();
    if (r == "coin") return coin(a.value_or(0));
    if (r == "swap") return swap();
    if (r == "warning") return warning();
    if (r == "ceiling") return ceiling();
    return {};
}

std::vector<int16_t> ProtoAudio::render(const ToneList& tones) {
    ToneList usable;
    for (const Tone& t : tones) {
        if (audible(t)) usable.push_back(sane(t));
    }
    // The clip ends with the release of its longest-reaching tone.
    double length = 0;
    for (const Tone& t : usable) length = std::max(length, t.delay + t.duration + RELEASE);
    std::vector<float> mix(static_cast<size_t>(std::floor(length * RATE)) + 1, 0.0f);
    for (const Tone& t : usable) add_tone(t, mix);

    std::vector<int16_t> out(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) {
        out[i] = static_cast<int16_t>(std::clamp(mix[i], -1.0f, 1.0f) * 32767.0f);  // truncates toward 0
    }
    return out;
}

std::vector<ProtoAudio::Job> ProtoAudio::warm_up_jobs() {
    std::vector<Job> jobs;
    for (std::string_view cue : {"shoot", "wallBounce", "miss", "swap", "toggle", "warning", "boom", "zap",
                                 "garbageReceive", "garbageSend", "newRow"}) {
        jobs.push_back({cue, {}, {}});
    }
    for (int i = 0; i <= 6; ++i) {
        for (int n = 1; n <= 6; ++n) jobs.push_back({"pop", i, n});
        jobs.push_back({"pop", i, {}});
    }
    for (int n = 1; n <= 8; ++n) jobs.push_back({"drop", n, {}});
    for (int i = 0; i <= 5; ++i) jobs.push_back({"combo", i, {}});
    for (int k = 0; k <= 4; ++k) jobs.push_back({"coin", k, {}});
    for (int i = 0; i <= 9; ++i) jobs.push_back({"firework", i, {}});
    for (int i = 0; i <= 4; ++i) jobs.push_back({"star", i, {}});
    for (std::string_view cue : {"fever", "ceiling", "win", "gameOver"}) jobs.push_back({cue, {}, {}});
    return jobs;
}

void ProtoAudio::play(std::string_view cue, std::optional<int> a, std::optional<int> b) {
    if (!enabled || volume <= 0) return;
    ToneList key = tones(cue, a, b);
    if (key.empty()) return;
    engine::Clip clip;
    bool render_now = false;
    {
        // Looking up and marking in one hold, so a key is never submitted twice.
        std::lock_guard<std::mutex> hold(_lock);
        if (auto it = _cache.find(key); it != _cache.end()) {
            clip = it->second;
        } else {
            render_now = _queued.insert(key).second;
        }
    }
    if (clip) {
        _start(clip);
    } else if (render_now) {
        // Skipped, not delayed: a late effect sound is worse than a missing one.
        _workers.submit([this, key = std::move(key)] { _render_and_store(key); });
    }
}

engine::Clip ProtoAudio::cached(const ToneList& key) const {
    std::lock_guard<std::mutex> hold(_lock);
    auto it = _cache.find(key);
    return it == _cache.end() ? nullptr : it->second;
}

bool ProtoAudio::queued(const ToneList& key) const {
    std::lock_guard<std::mutex> hold(_lock);
    return _queued.contains(key);
}

int ProtoAudio::renders() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _renders;
}

void ProtoAudio::_warm_up() {
    for (const Job& job : warm_up_jobs()) {
        if (_workers.stopping()) return;
        const ToneList key = tones(job.cue, job.a, job.b);
        // Equal tone lists ("toggle" and "coin" 0) and keys that play() got to first are skipped.
        if (_claim(key)) _render_and_store(key);
    }
}

bool ProtoAudio::warm_up_next() {
    static const std::vector<Job> jobs = warm_up_jobs();
    while (_warm_next < jobs.size()) {
        const Job& job = jobs[_warm_next++];
        const ToneList key = tones(job.cue, job.a, job.b);
        if (_claim(key)) {
            _render_and_store(key);
            break;
        }
    }
    return _warm_next < jobs.size();
}

// Whether the caller is the one to render the key: not empty, not rendered, not begun.
bool ProtoAudio::_claim(const ToneList& key) {
    if (key.empty()) return false;
    std::lock_guard<std::mutex> hold(_lock);
    return !_cache.contains(key) && _queued.insert(key).second;
}

void ProtoAudio::_render_and_store(const ToneList& key) {
    if (_options.before_render) _options.before_render(key);
    engine::Clip clip = engine::make_clip(render(key));
    std::lock_guard<std::mutex> hold(_lock);
    _cache.emplace(key, std::move(clip));
    ++_renders;
}

void ProtoAudio::_start(const engine::Clip& clip) {
    // Round robin over the pool: the player taken is the one started longest ago, and if it is
    // still sounding it is cut off, so no more than twelve cues ever overlap.
    engine::VoiceId& player = _players[static_cast<size_t>(_next_player)];
    _next_player = (_next_player + 1) % PLAYERS;
    if (player != 0) _mixer.stop(player);
    // The gain is 20*log10(volume) dB, which as a linear factor is the volume itself.
    player = _mixer.play(clip, volume);
}
