// The mixer as a pure function of its voices, the voice pool, buses, Ogg Vorbis music (encoded
// here with libvorbis, decoded by the engine) and the SDL output on the dummy driver.
#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <numbers>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/platform.h"

namespace engine {
namespace {

// Equal samples make each mixed value easy to work out by hand: 16384 / 32768 is 0.5 in every
// frame.
Clip constant_clip(int16_t value, size_t n) { return make_clip(std::vector<int16_t>(n, value)); }

TEST(Mixer, VoicesAddWithTheirGainsAndStopAtTheirEnd) {
    std::vector<Voice> voices(3);
    voices[0] = {constant_clip(16384, 4), 0, 1.0f, 1};   // 0.5
    voices[1] = {constant_clip(-8192, 2), 0, 0.5f, 2};   // -0.125 for two frames
    // Two floats per frame, left then right, so frame i starts at 2 * i.
    std::vector<float> out(2 * 6, 0.0f);
    mix_voices(voices, out.data(), 6, 0.5f);
    // The last argument of mix_voices halves the sum. Frames 0 and 1 hold (0.5 - 0.125) * 0.5 =
    // 0.1875, frames 2 and 3 only the first voice's 0.5 * 0.5 = 0.25, and then both clips are
    // over.
    const float want[6] = {0.1875f, 0.1875f, 0.25f, 0.25f, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(out[2 * i], want[i], 1e-6f) << i;
        EXPECT_EQ(out[2 * i], out[2 * i + 1]);  // centred
    }
    EXPECT_FALSE(voices[0].active());
    EXPECT_FALSE(voices[1].active());
    // This voice was never given a clip; a default one counts as idle and adds nothing.
    EXPECT_FALSE(voices[2].active());
}

TEST(Mixer, PoolTakesTheOldestVoiceWhenFull) {
    AudioMixer m;
    std::vector<VoiceId> ids;
    // Nothing is mixed here, so no clip can run out by itself; the two plays beyond the pool's
    // size have to push out the two earliest voices.
    for (int i = 0; i < AudioMixer::VOICES + 2; ++i) ids.push_back(m.play(constant_clip(1000, 1000), 1));
    EXPECT_EQ(m.voices_playing(), AudioMixer::VOICES);
    EXPECT_FALSE(m.playing(ids[0]));
    EXPECT_FALSE(m.playing(ids[1]));
    EXPECT_TRUE(m.playing(ids[2]));
    EXPECT_TRUE(m.playing(ids.back()));
    m.stop(ids.back());
    EXPECT_FALSE(m.playing(ids.back()));
    // A null clip and an empty one both give 0, the id that stands for no voice.
    EXPECT_EQ(m.play(nullptr, 1), 0u);
    EXPECT_EQ(m.play(make_clip({}), 1), 0u);
    m.stop_all();
    EXPECT_EQ(m.voices_playing(), 0);
}

TEST(Mixer, BusGainsScaleAndTheSumIsClipped) {
    const struct {
        float master, effects;
        int16_t sample;
        int voices;
        float want;
    } cases[] = {
        {1, 1, 16384, 1, 0.5f}, {0.5f, 1, 16384, 1, 0.25f}, {1, 0.25f, 16384, 1, 0.125f},
        {1, 1, 16384, 3, 1.0f} /* 1.5 clipped */, {1, 1, -32768, 2, -1.0f}, {0, 1, 16384, 1, 0},
    };
    for (const auto& c : cases) {
        AudioMixer m;
        m.set_bus_gain(Bus::MASTER, c.master);
        m.set_bus_gain(Bus::EFFECTS, c.effects);
        for (int i = 0; i < c.voices; ++i) m.play(constant_clip(c.sample, 64), 1);
        float out[2 * 16];
        m.mix(out, 16);
        // Index 20 is the left channel of frame 10, well inside the 64-frame clips. In the
        // negative case two voices of -1 add up to -2 and are held at -1.
        EXPECT_NEAR(out[20], c.want, 1e-5f);
    }
    EXPECT_TRUE(AudioMixer::has_bus("Music"));
    EXPECT_FALSE(AudioMixer::has_bus("Voice"));
}

// A short mono Ogg Vorbis file: a sine tone.
std::vector<uint8_t> encode_tone(int rate, float seconds, float hz) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    EXPECT_EQ(vorbis_encode_init_vbr(&vi, 1, rate, 0.4f), 0);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 7);
    std::vector<uint8_t> out;
    // Without force only pages that libogg considers full come out; with it the remainder does
    // too. A page points into the stream's own memory, so its bytes are copied before the next
    // call.
    auto flush = [&](bool force) {
        ogg_page og;
        while (force ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
            out.insert(out.end(), og.header, og.header + og.header_len);
            out.insert(out.end(), og.body, og.body + og.body_len);
        }
    };
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
    ogg_stream_packetin(&os, &h0);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    // Vorbis audio must begin on a new page, so the three header packets are forced out first.
    flush(true);
    // The fraction is cut off: 22050 * 0.25 gives 5512 samples.
    const int n = static_cast<int>(rate * seconds);
    float** buf = vorbis_analysis_buffer(&vd, n);
    for (int i = 0; i < n; ++i) buf[0][i] = 0.5f * std::sin(2 * std::numbers::pi_v<float> * hz * i / rate);
    vorbis_analysis_wrote(&vd, n);
    // Writing zero samples tells the encoder that the input has ended, so that it finishes the
    // last blocks and marks the end of the stream.
    vorbis_analysis_wrote(&vd, 0);
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
        vorbis_analysis(&vb, nullptr);
        vorbis_bitrate_addblock(&vb);
        ogg_packet op;
        while (vorbis_bitrate_flushpacket(&vd, &op)) {
            ogg_stream_packetin(&os, &op);
            flush(false);
        }
    }
    flush(true);
    // Torn down in reverse order of setup; vorbis_info goes last because the other encoder states
    // refer to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// Zero crossings per second of the left channel: twice the tone's frequency.
float crossings_per_second(const std::vector<float>& stereo) {
    int n = 0;
    // Steps by two to stay on the left channel and counts each change of sign between neighbouring
    // frames.
    for (size_t i = 2; i < stereo.size(); i += 2) n += (stereo[i - 2] < 0) != (stereo[i] < 0);
    return n / (stereo.size() / 2.0f / AUDIO_RATE);
}

TEST(Music, VorbisStreamsResampledToTheMixRateAndLoops) {
    auto src = open_vorbis_memory(encode_tone(22050, 0.25f, 441), true);
    ASSERT_NE(src, nullptr);
    std::vector<float> out(2 * AUDIO_RATE);  // one second: four times round the quarter-second file
    EXPECT_EQ(src->read(out.data(), AUDIO_RATE), static_cast<size_t>(AUDIO_RATE));
    // A sine crosses zero twice a period, so 441 Hz gives 882 crossings a second. Playing the
    // file's samples at the wrong rate would shift this count.
    EXPECT_NEAR(crossings_per_second(out), 2 * 441, 30);
    float peak = 0;
    for (size_t i = 0; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
    EXPECT_NEAR(peak, 0.5f, 0.08f);
    // Still sounding in the last tenth of the second, after three loops.
    float late = 0;
    // AUDIO_RATE / 5 floats are AUDIO_RATE / 10 frames, since each frame has two.
    for (size_t i = out.size() - AUDIO_RATE / 5; i < out.size(); ++i) late = std::max(late, std::fabs(out[i]));
    EXPECT_GT(late, 0.3f);
}

TEST(Music, OneShotStreamEndsAndTheMixerLetsItGo) {
    AudioMixer m;
    m.play_music(open_vorbis_memory(encode_tone(44100, 0.1f, 1000), false));
    ASSERT_TRUE(m.music_playing());
    m.set_bus_gain(Bus::MUSIC, 0.5f);
    std::vector<float> out(2 * 1024);
    m.mix(out.data(), 1024);
    float peak = 0;
    for (float s : out) peak = std::max(peak, std::fabs(s));
    EXPECT_NEAR(peak, 0.25f, 0.05f);  // half the tone's 0.5 through the Music bus
    // The limit of ten keeps a stream that never ends from hanging the test.
    for (int i = 0; i < 10 && m.music_playing(); ++i) m.mix(out.data(), 1024);
    EXPECT_FALSE(m.music_playing());
}

TEST(Music, MissingOrBadFilesAreNull) {
    EXPECT_EQ(open_vorbis_file("/nonexistent/track.ogg"), nullptr);
    // The signature is right but the data stops after seven bytes, so a matching start alone is
    // not enough.
    EXPECT_EQ(open_vorbis_memory({'O', 'g', 'g', 'S', 0, 1, 2}), nullptr);
    AudioMixer m;
    m.play_music(nullptr);
    EXPECT_FALSE(m.music_playing());
}

TEST(AudioOutput, DummyDriverPullsTheMixWhileFramesRun) {
    struct PlayTone final : App {
        VoiceId voice = 0;
        bool finished = false;
        double give_up = 0;
        void start(Platform& p) override {
            voice = p.audio().play(constant_clip(8000, AUDIO_RATE / 20), 1);  // 50 ms
            give_up = engine::now_ms() + 10000;  // a bound on the wait, not a speed check
        }
        // The voice can only end if the output keeps pulling the mix. On a timeout the app quits
        // with finished still false, and the test fails instead of hanging.
        void frame(Platform& p, Canvas&, double) override {
            finished = !p.audio().playing(voice);
            if (finished || engine::now_ms() > give_up) p.quit();
        }
    } app;
    AppOptions o;
    o.width = 16;
    o.height = 16;
    o.headless = true;
    ASSERT_EQ(run_app(app, o), 0);
    // Checked as well because with id 0, where no voice had started, finished could come true
    // without any sound having been played.
    EXPECT_NE(app.voice, 0u);
    EXPECT_TRUE(app.finished);
}

}  // namespace
}  // namespace engine
