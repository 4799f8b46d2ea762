// ProtoAudio's recipes and rendering, and playing cues on the mixer: the switch, the volume, the
// pool of twelve players and the play controller's link.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "audio/proto_audio.h"
#include "game/proto_audio_link.h"
#include "engine/sim_engine.h"
#include "game/play.h"

namespace {

using Samples = std::vector<int16_t>;

int peak(const Samples& s, size_t from = 0, size_t to = std::numeric_limits<size_t>::max()) {
    int p = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::abs(static_cast<int>(s[i])));
    return p;
}

// Sign changes per second between two times: twice the frequency of a clean tone.
double crossings_per_second(const Samples& s, double from, double to) {
    const size_t a = static_cast<size_t>(from * ProtoAudio::RATE), b = static_cast<size_t>(to * ProtoAudio::RATE);
    int n = 0;
    for (size_t i = a + 1; i < b; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
    return n / (to - from);
}

std::string label(const char* cue, std::optional<int> a, std::optional<int> b) {
    std::string l = cue;
    for (const std::optional<int>& arg : {a, b}) {
        if (!arg) continue;
        l += ' ';
        l += std::to_string(*arg);
    }
    return l;
}

// ---- Recipes ---------------------------------------------------------------------------------

struct CueCase {
    const char* cue;
    std::optional<int> a, b;
    double seconds;  // the longest delay + duration, plus the 20 ms release
};

// Every recipe and every alias, with default and with typical arguments.
const CueCase EVERY_CUE[] = {
    {"shoot", {}, {}, 0.11},     {"bounce", {}, {}, 0.06},       {"pop", {}, {}, 0.19},
    {"pop", 6, 6, 0.295},        {"pop", 0, 1, 0.12},            {"drop", {}, {}, 0.28},
    {"drop", 1, {}, 0.20},       {"drop", 12, {}, 0.48},         {"miss", {}, {}, 0.14},
    {"announce", {}, {}, 0.36},  {"announce", 5, {}, 0.36},      {"fever", {}, {}, 0.92},
    {"boom", {}, {}, 0.52},      {"zap", {}, {}, 0.27},          {"firework", {}, {}, 0.20},
    {"firework", 9, {}, 0.20},   {"star", {}, {}, 0.34},         {"star", 4, {}, 0.34},
    {"win", {}, {}, 0.87},       {"lose", {}, {}, 0.80},         {"coin", {}, {}, 0.09},
    {"coin", 4, {}, 0.21},       {"swap", {}, {}, 0.08},         {"warning", {}, {}, 0.20},
    {"ceiling", {}, {}, 0.40},   {"wallBounce", {}, {}, 0.06},   {"combo", 2, {}, 0.36},
    {"newRow", {}, {}, 0.28},    {"garbageReceive", {}, {}, 0.28}, {"garbageSend", {}, {}, 0.27},
    {"gameOver", {}, {}, 0.80},  {"toggle", {}, {}, 0.09},
};

TEST(ProtoAudioRender, EveryCueIsAudibleUnclippedAsLongAsItsRecipeAndClickFree) {
    for (const CueCase& c : EVERY_CUE) {
        SCOPED_TRACE(label(c.cue, c.a, c.b));
        const Samples s = ProtoAudio::render(ProtoAudio::tones(c.cue, c.a, c.b));
        EXPECT_NEAR(static_cast<double>(s.size()), c.seconds * ProtoAudio::RATE + 1, 1.5);  // the sum may round either way
        EXPECT_GT(peak(s), 2000);   // the quietest cue peaks at 0.08 of full scale
        EXPECT_LT(peak(s), 32767);  // the sum of its tones never reaches full scale
        // Starts from silence and ends in the tail of a release: no click either way.
        EXPECT_EQ(s.front(), 0);
        EXPECT_LE(std::abs(s[1]), 300);
        EXPECT_LE(peak(s, s.size() - ProtoAudio::RATE / 200), 33);  // last 5 ms under 0.1 %
    }
}

TEST(ProtoAudioRender, SameTonesGiveTheSameSamples) {
    for (const CueCase& c : EVERY_CUE) {
        EXPECT_EQ(ProtoAudio::render(ProtoAudio::tones(c.cue, c.a, c.b)),
                  ProtoAudio::render(ProtoAudio::tones(c.cue, c.a, c.b)))
            << label(c.cue, c.a, c.b);
    }
}

TEST(ProtoAudioRender, BounceIsExactly2647SamplesLong) {
    EXPECT_EQ(ProtoAudio::render(ProtoAudio::tones("wallBounce")).size(), 2647u);
}

TEST(ProtoAudioRecipes, ScaleNotesAreClampedPentatonicSteps) {
    const struct {
        int i;
        double hz;
    } cases[] = {{0, 523.25}, {1, 587.33}, {3, 783.99}, {5, 1046.5}, {10, 2093.0}, {-4, 523.25}, {11, 2093.0}};
    for (const auto& c : cases) EXPECT_NEAR(ProtoAudio::note(c.i), c.hz, 0.01) << c.i;
}

TEST(ProtoAudioRecipes, ArgumentsAreDefaultedCappedClampedAndWrapped) {
    const struct {
        const char* cue;
        std::optional<int> a, b;
        size_t tones;
        double first_hz, last_hz, last_delay;
    } cases[] = {
        {"pop", {}, {}, 3, 587.33, 783.99, 0.07},         // tier 1, three notes
        {"pop", 6, 6, 6, 1174.66, 2093.0, 0.175},         // steps 6..11, the last clamped to 10
        {"pop", 2, 40, 6, 659.26, 1318.51, 0.175},        // at most six notes
        {"pop", 1, 0, 0, 0, 0, 0},                        // nothing popped, nothing heard
        {"drop", 12, {}, 8, 1400, 770, 0.38},             // at most eight, the lowest 770 Hz
        {"newRow", {}, {}, 3, 1400, 1220, 0.18},          // the drop of three
        {"firework", 13, {}, 1, 783.99, 783.99, 0},       // index modulo 10
        {"firework", -1, {}, 1, 1760.0, 1760.0, 0},       // wraps to 9, not below the scale
        {"coin", 5, {}, 1, 1768, 1768, 0.15},             // pitch modulo 4, delay from k itself
        {"combo", 0, {}, 4, 523.25, 1046.5, 0.18},
        {"star", 1, {}, 3, 987.77, 1975.56, 0.1},
        {"lose", {}, {}, 4, 587.33, 293.66, 0.48},
        {"gameOver", 7, 7, 4, 587.33, 293.66, 0.48},      // arguments ignored
        {"nothing", 1, 2, 0, 0, 0, 0},                    // no recipe
        {"bounce ", {}, {}, 0, 0, 0, 0},                  // names are exact
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(label(c.cue, c.a, c.b));
        const ToneList t = ProtoAudio::tones(c.cue, c.a, c.b);
        ASSERT_EQ(t.size(), c.tones);
        if (t.empty()) continue;
        EXPECT_NEAR(t.front().f0, c.first_hz, 0.01);
        EXPECT_NEAR(t.back().f0, c.last_hz, 0.01);
        EXPECT_NEAR(t.back().delay, c.last_delay, 1e-9);
    }
}

TEST(ProtoAudioRecipes, AliasesShareTheirRecipesTones) {
    EXPECT_EQ(ProtoAudio::tones("toggle"), ProtoAudio::tones("coin", 0));
    EXPECT_EQ(ProtoAudio::tones("wallBounce"), ProtoAudio::tones("bounce"));
    EXPECT_EQ(ProtoAudio::tones("combo", 3), ProtoAudio::tones("announce", 3));
    EXPECT_EQ(ProtoAudio::tones("garbageReceive"), ProtoAudio::tones("drop", 3));
    EXPECT_EQ(ProtoAudio::tones("garbageSend"), ProtoAudio::tones("zap"));
    EXPECT_EQ(ProtoAudio::tones("gameOver"), ProtoAudio::tones("lose"));
    EXPECT_NE(ProtoAudio::tones("coin", 1), ProtoAudio::tones("coin", 0));
}

// ---- Synthesis -----------------------------------------------------------------------------------

TEST(ProtoAudioRender, ToneShapesFollowPitchGlideAndEnvelope) {
    const double level = 0.2;  // peak 0.4 of full scale
    const struct {
        Wave wave;
        double slide;
        double hz_early, hz_late;  // around 0.05 s and 0.45 s into a 0.5 s tone
    } cases[] = {
        {Wave::SINE, 0, 440, 440},
        {Wave::SINE, 1.0, 440, 440},          // a slide of 1 keeps the pitch
        {Wave::SINE, 2.0, 472, 821},          // an exponential glide up an octave
        {Wave::TRIANGLE, 0.5, 410, 236},      // and down one
        {Wave::SQUARE, 0, 440, 440},
        {Wave::SAWTOOTH, 0, 440, 440},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.wave)) + " slide " + std::to_string(c.slide));
        const Samples s = ProtoAudio::render({{440, 0.5, c.wave, level, c.slide, 0}});
        EXPECT_NEAR(crossings_per_second(s, 0.03, 0.07) / 2, c.hz_early, c.hz_early * 0.08);
        EXPECT_NEAR(crossings_per_second(s, 0.43, 0.47) / 2, c.hz_late, c.hz_late * 0.08);
        // The attack tops out at twice the level just after 8 ms, then the decay takes over.
        EXPECT_NEAR(peak(s, 0, ProtoAudio::RATE / 50), 2 * level * 32767, 0.05 * 2 * level * 32767);
        EXPECT_LT(peak(s, ProtoAudio::RATE / 4, ProtoAudio::RATE / 4 + 400), 0.06 * 2 * level * 32767);
    }
}

TEST(ProtoAudioRender, SlidesNeverGlideBelow40Hz) {
    // A slide to 1 Hz would end far below hearing; it ends at 40 Hz instead.
    const Samples s = ProtoAudio::render({{100, 2.0, Wave::SINE, 0.2, 0.01, 0}});
    const double hz = crossings_per_second(s, 1.6, 2.0) / 2;
    EXPECT_GT(hz, 40);
    EXPECT_LT(hz, 50);
}

TEST(ProtoAudioRender, DelayedTonesStartLateAndTheSumIsClampedNotWrapped) {
    const Samples late = ProtoAudio::render({{600, 0.05, Wave::SINE, 0.1, 0, 0.25}});
    EXPECT_EQ(peak(late, 0, static_cast<size_t>(0.25 * ProtoAudio::RATE)), 0);
    EXPECT_GT(peak(late), 5000);

    const Samples loud = ProtoAudio::render({{200, 0.2, Wave::SQUARE, 0.4, 0, 0}, {200, 0.2, Wave::SQUARE, 0.4, 0, 0}});
    EXPECT_EQ(*std::max_element(loud.begin(), loud.end()), 32767);
    EXPECT_EQ(*std::min_element(loud.begin(), loud.end()), -32767);
}

TEST(ProtoAudioRender, TonesThatCannotSoundNeverFail) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        ToneList tones;
        size_t max_samples;
        bool audible;
    } cases[] = {
        {"nothing", {}, 1, false},
        {"silent level", {{440, 0.1, Wave::SINE, 0, 0, 0}}, 6000, false},
        {"no pitch", {{nan, 0.1, Wave::SINE, 0.1, 0, 0}}, 1, false},
        {"negative delay", {{440, 0.1, Wave::SINE, 0.1, 0, -3}}, 5300, true},
        {"endless delay", {{440, 0.1, Wave::SINE, 0.1, 0, 1e12}}, 9 * 44100, true},
        {"no duration", {{440, 0, Wave::SINE, 0.1, 2, 0}}, 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Samples s = ProtoAudio::render(c.tones);
        EXPECT_GE(s.size(), 1u);
        EXPECT_LE(s.size(), c.max_samples);
        EXPECT_EQ(peak(s) > 0, c.audible);
    }
}

// ---- Playing ---------------------------------------------------------------------------------------

// A ProtoAudio whose warm-up has finished, on a mixer with no device.
struct Warm {
    engine::AudioMixer mixer;
    ProtoAudio audio{mixer};
    Warm() { audio.wait_idle(); }
};

// The first mixed block of whatever is sounding.
std::vector<float> mix_block(engine::AudioMixer& mixer, size_t frames) {
    std::vector<float> out(frames * 2);
    mixer.mix(out.data(), frames);
    return out;
}

TEST(ProtoAudioPlay, VolumeClampsOnAssignmentAndScalesTheGain) {
    const struct {
        float set, stored;
    } cases[] = {{1.7f, 1.0f}, {1.0f, 1.0f}, {0.5f, 0.5f}, {0.25f, 0.25f}, {-0.3f, 0.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    Warm w;
    EXPECT_FLOAT_EQ(w.audio.volume, 0.5f);
    const engine::Clip clip = w.audio.cached(ProtoAudio::tones("boom"));
    ASSERT_NE(clip, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        w.audio.volume = c.set;
        EXPECT_FLOAT_EQ(w.audio.volume, c.stored);
        w.mixer.stop_all();
        w.audio.play("boom");
        const std::vector<float> out = mix_block(w.mixer, 4000);
        for (size_t i = 0; i < 4000; i += 97) {
            ASSERT_NEAR(out[2 * i], (*clip)[i] / 32768.0f * c.stored, 1e-5f) << i;
        }
        EXPECT_EQ(w.mixer.voices_playing(), c.stored > 0 ? 1 : 0);
    }
}

TEST(ProtoAudioPlay, NothingPlaysOrRendersWhileDisabledAtZeroVolumeOrForUnknownCues) {
    const struct {
        const char* what;
        bool enabled;
        float volume;
        const char* cue;
    } cases[] = {{"switched off", false, 0.5f, "shoot"}, {"volume 0", true, 0.0f, "shoot"},
                 {"unknown cue", true, 0.5f, "kaboom"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine::AudioMixer mixer;
        ProtoAudio audio(mixer, {.warm_up = false, .before_render = {}});
        audio.enabled = c.enabled;
        audio.volume = c.volume;
        for (int i = 0; i < 3; ++i) audio.play(c.cue);
        audio.wait_idle();
        EXPECT_EQ(mixer.voices_playing(), 0);
        EXPECT_EQ(audio.renders(), 0);
        EXPECT_FALSE(audio.queued(ProtoAudio::tones(c.cue)));
        EXPECT_EQ(audio.next_player(), 0);
    }
}

TEST(ProtoAudioPlay, EnabledAndVolumeActOnTheNextCueOnly) {
    Warm w;
    w.audio.play("fever");
    w.audio.enabled = false;
    w.audio.play("fever");
    w.audio.volume = 0.1f;
    EXPECT_EQ(w.mixer.voices_playing(), 1);  // the first one still sounds, at its own gain
    w.audio.enabled = true;
    w.audio.play("fever");
    EXPECT_EQ(w.mixer.voices_playing(), 2);
}

TEST(ProtoAudioPlay, ACueWithoutItsClipIsSkippedOnceThenPlays) {
    engine::AudioMixer mixer;
    ProtoAudio audio(mixer, {.warm_up = false, .before_render = {}});
    audio.play("pop", 3, 4);
    EXPECT_EQ(mixer.voices_playing(), 0);
    EXPECT_EQ(audio.next_player(), 0);
    EXPECT_TRUE(audio.queued(ProtoAudio::tones("pop", 3, 4)));
    audio.wait_idle();
    audio.play("pop", 3, 4);
    EXPECT_EQ(mixer.voices_playing(), 1);
    EXPECT_EQ(audio.renders(), 1);
    // The clip in the cache is exactly the pure render of its tones.
    EXPECT_EQ(*audio.cached(ProtoAudio::tones("pop", 3, 4)), ProtoAudio::render(ProtoAudio::tones("pop", 3, 4)));
}

TEST(ProtoAudioPlay, TheThirteenthCueCutsOffTheOldestOfTwelve) {
    Warm w;
    std::vector<engine::VoiceId> started;
    for (int i = 0; i < ProtoAudio::PLAYERS + 1; ++i) {
        const int player = w.audio.next_player();
        EXPECT_EQ(player, i % ProtoAudio::PLAYERS);
        w.audio.play("ceiling");  // 0.4 s: every one still sounds when the next starts
        started.push_back(w.audio.player_voice(player));
    }
    // The mixer itself has room for more voices; the pool of twelve is what cuts the first.
    EXPECT_GT(engine::AudioMixer::VOICES, ProtoAudio::PLAYERS);
    EXPECT_EQ(w.mixer.voices_playing(), ProtoAudio::PLAYERS);
    EXPECT_FALSE(w.mixer.playing(started[0]));
    for (size_t i = 1; i < started.size(); ++i) EXPECT_TRUE(w.mixer.playing(started[i])) << i;
    EXPECT_EQ(w.audio.player_voice(0), started.back());
    EXPECT_EQ(w.audio.next_player(), 1);
}

TEST(ProtoAudioPlay, ThePlayControllerPlaysThroughTheLink) {
    SimulatedEngine sim;
    Warm w;
    ProtoAudioLink link(w.audio);
    VantuPlay play;
    play.audio = &link;
    play.sfx("toggle");
    play.sfx("pop", 2, 5);
    EXPECT_EQ(w.mixer.voices_playing(), 2);
    // The first voice is the toggle's clip, at the default volume.
    const engine::Clip toggle = w.audio.cached(ProtoAudio::tones("coin", 0));
    ASSERT_NE(toggle, nullptr);
    w.mixer.stop(w.audio.player_voice(1));
    const std::vector<float> out = mix_block(w.mixer, 200);
    EXPECT_NEAR(out[2 * 150], (*toggle)[150] / 32768.0f * 0.5f, 1e-5f);
}

}  // namespace
