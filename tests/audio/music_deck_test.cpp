// The music deck: several streams at once through the mixer's one music slot, each at its own
// gain (gliding across a block), on the "Music" bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "audio/music_deck.h"

namespace {

// A stream of one constant value on both sides; `frames_left` < 0 loops for ever.
class Constant final : public engine::MusicSource {
public:
    Constant(float value, long frames_left = -1) : _value(value), _left(frames_left) {}
    size_t read(float* stereo, size_t frames) override {
        size_t n = frames;
        if (_left >= 0) {
            n = std::min(frames, static_cast<size_t>(_left));
            _left -= static_cast<long>(n);
        }
        for (size_t i = 0; i < 2 * n; ++i) stereo[i] = _value;
        return n;
    }

private:
    float _value;
    long _left;
};

std::vector<float> mix(engine::AudioMixer& m, size_t frames) {
    std::vector<float> out(2 * frames);
    m.mix(out.data(), frames);
    return out;
}

TEST(MusicDeck, ChannelsAddAtTheirGainsThroughTheMusicBus) {
    const struct {
        float a_gain, b_gain, bus, want;
    } cases[] = {
        {1, 0, 1, 0.2f},  {0, 1, 1, 0.1f},  {1, 1, 1, 0.3f},
        {0.5f, 2, 1, 0.3f},  // a gain above 1 is allowed
        {1, 1, 0.5f, 0.15f},
    };
    for (const auto& c : cases) {
        engine::AudioMixer mixer;
        mixer.set_bus_gain(engine::Bus::MUSIC, c.bus);
        MusicDeck deck(mixer);
        const auto a = deck.open(c.a_gain), b = deck.open(c.b_gain);
        deck.play(a, std::make_unique<Constant>(0.2f));
        deck.play(b, std::make_unique<Constant>(0.1f));
        const auto out = mix(mixer, 64);
        EXPECT_NEAR(out[10], c.want, 1e-6f);
        EXPECT_EQ(out[10], out[11]);
        EXPECT_EQ(deck.position(a), 64u);
    }
}

TEST(MusicDeck, GainChangesGlideAcrossTheNextBlock) {
    engine::AudioMixer mixer;
    MusicDeck deck(mixer);
    const auto ch = deck.open(0);
    deck.play(ch, std::make_unique<Constant>(0.5f));
    deck.set_gain(ch, 1);
    const auto first = mix(mixer, 100);
    EXPECT_NEAR(first[0], 0.5f * 0.01f, 1e-6f);  // the first frame has moved one step
    EXPECT_NEAR(first[2 * 49], 0.25f, 1e-6f);
    EXPECT_NEAR(first[2 * 99], 0.5f, 1e-6f);     // and the last has arrived
    const auto second = mix(mixer, 100);
    EXPECT_NEAR(second[0], 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(deck.gain(ch), 1.0f);
}

TEST(MusicDeck, SilentChannelsStoppedStreamsAndClosedChannelsAddNothing) {
    engine::AudioMixer mixer;
    MusicDeck deck(mixer);
    const auto silent = deck.open(1);        // never given a stream
    const auto stopped = deck.open(1);
    const auto closed = deck.open(1);
    deck.play(silent, nullptr);
    deck.play(stopped, std::make_unique<Constant>(0.3f));
    deck.play(closed, std::make_unique<Constant>(0.3f));
    deck.stop(stopped);
    deck.close(closed);
    EXPECT_FALSE(deck.has_stream(silent));
    EXPECT_FALSE(deck.has_stream(stopped));
    EXPECT_EQ(deck.channels(), 2u);
    const auto out = mix(mixer, 32);
    for (float s : out) ASSERT_EQ(s, 0.0f);
    // The deck always fills the block, so the mixer keeps it as its music.
    EXPECT_TRUE(mixer.music_playing());
    deck.set_gain(closed, 1);  // unknown channels: nothing happens
    EXPECT_EQ(deck.gain(closed), 0.0f);
}

TEST(MusicDeck, AStreamThatEndsLeavesItsChannelSilent) {
    engine::AudioMixer mixer;
    MusicDeck deck(mixer);
    const auto ch = deck.open(1);
    deck.play(ch, std::make_unique<Constant>(0.25f, 40));
    const auto out = mix(mixer, 64);
    EXPECT_NEAR(out[2 * 39], 0.25f, 1e-6f);
    EXPECT_EQ(out[2 * 40], 0.0f);
    EXPECT_FALSE(deck.has_stream(ch));
    EXPECT_TRUE(mixer.music_playing());
}

TEST(MusicDeck, DestroyingTheDeckEmptiesTheMixersMusicSlot) {
    engine::AudioMixer mixer;
    {
        MusicDeck deck(mixer);
        deck.play(deck.open(1), std::make_unique<Constant>(0.25f));
        EXPECT_TRUE(mixer.music_playing());
    }
    EXPECT_FALSE(mixer.music_playing());
    const auto out = mix(mixer, 16);
    EXPECT_EQ(out[0], 0.0f);
}

TEST(MusicDeck, TheAudioThreadMixesWhileTheFrameThreadChangesChannels) {
    // The two threads of a real run: the device pulls blocks while frames open, play, fade and
    // close channels. Bounded by counts, not time; the sanitizer builds check the sharing.
    engine::AudioMixer mixer;
    MusicDeck deck(mixer);
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    float worst = 0;
    std::thread device([&] {
        std::vector<float> out(2 * 256);
        while (!done.load()) {
            mixer.mix(out.data(), 256);
            for (float s : out) worst = std::max(worst, std::fabs(s));
            blocks.fetch_add(1);
        }
    });
    MusicDeck::Channel old = deck.open(0);
    for (int i = 0; i < 3000; ++i) {
        const auto ch = deck.open(0.0001f);
        deck.play(ch, std::make_unique<Constant>(0.2f, i % 7 == 0 ? 300 : -1));
        deck.set_gain(ch, 1);
        deck.set_gain(old, 0.5f);
        if (i % 3 == 0) deck.stop(old);
        deck.close(old);
        old = ch;
    }
    while (blocks.load() < 10) std::this_thread::yield();  // at least a few blocks met the churn
    done = true;
    device.join();
    EXPECT_LE(worst, 1.0f);
    EXPECT_EQ(deck.channels(), 1u);
}

}  // namespace
