// Every music track of the player's table decodes as Ogg Vorbis, loops for one to two minutes,
// joins its end to its start without a click, and is mastered so that the table's gain brings it
// to the common level.
#include "asset_files.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace art_test;

namespace {

struct Track {
    std::string name, file;
    double gain;
};

void PrintTo(const Track& t, std::ostream* os) { *os << t.name; }

// The table's files, with its MP3 names written as Ogg under the same base name.
const std::vector<Track> TRACKS = {
    {"solo", "audio/music-solo.ogg", 1.0},
    {"race", "audio/music-race.ogg", 0.89},
    {"menu", "audio/worlds/menu-title.ogg", 0.85},
    {"autumn", "audio/worlds/autumn-stage-select.ogg", 1.05},
    {"snow", "audio/worlds/snow-icy-realm.ogg", 1.25},
    {"beach", "audio/worlds/beach-in-game-1.ogg", 0.98},
    {"reef", "audio/worlds/reef-heavenly-loop.ogg", 3.0},
    {"candy", "audio/worlds/candy-champ-de-tournesol.ogg", 1.35},
    {"cherry", "audio/worlds/cherry-another-august.ogg", 2.1},
    {"canyon", "audio/worlds/canyon-soaking-wet.ogg", 1.55},
};

struct Decoded {
    int channels = 0;
    long rate = 0;
    std::vector<std::vector<float>> ch;
};

std::optional<Decoded> decode(const std::string& rel) {
    OggVorbis_File vf;
    if (ov_fopen(data_path(rel).c_str(), &vf) != 0) return std::nullopt;
    vorbis_info* vi = ov_info(&vf, -1);
    Decoded d;
    d.channels = vi->channels;
    d.rate = vi->rate;
    d.ch.resize(size_t(d.channels));
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n < 0) {
            ov_clear(&vf);
            return std::nullopt;
        }
        if (n == 0) break;
        for (int c = 0; c < d.channels; ++c) d.ch[size_t(c)].insert(d.ch[size_t(c)].end(), pcm[c], pcm[c] + n);
    }
    ov_clear(&vf);
    return d;
}

class Music : public ::testing::TestWithParam<Track> {};

TEST_P(Music, DecodesAsALoopOfOneToTwoMinutes) {
    auto d = decode(GetParam().file);
    ASSERT_TRUE(d) << GetParam().file << " is missing or does not decode";
    EXPECT_EQ(d->rate, 44100);
    ASSERT_GE(d->channels, 1);
    double seconds = double(d->ch[0].size()) / double(d->rate);
    EXPECT_GE(seconds, 60.0);
    EXPECT_LE(seconds, 120.0);
}

TEST_P(Music, JoinsEndToStartWithoutAClick) {
    auto d = decode(GetParam().file);
    ASSERT_TRUE(d);
    for (const auto& x : d->ch) {
        ASSERT_GT(x.size(), 1000u);
        // Typical neighbouring-sample jump: the 99th percentile over the whole track.
        std::vector<float> jumps(x.size() - 1);
        for (size_t i = 1; i < x.size(); ++i) jumps[i - 1] = std::fabs(x[i] - x[i - 1]);
        std::nth_element(jumps.begin(), jumps.begin() + long(jumps.size() * 99 / 100), jumps.end());
        float typical = jumps[jumps.size() * 99 / 100];
        float seam = std::fabs(x.front() - x.back());
        EXPECT_LE(seam, typical) << GetParam().name << ": the seam jumps " << seam;
        // And no change of level across the seam: the music goes on at its loudness.
        auto level = [&](size_t from, size_t n) {
            double s = 0;
            for (size_t i = from; i < from + n; ++i) s += double(x[i]) * x[i];
            return std::sqrt(s / double(n));
        };
        size_t n = 22050;  // half a second each side
        double tail = level(x.size() - n, n), head = level(0, n);
        EXPECT_GT(head, 0.2 * tail) << GetParam().name;
        EXPECT_LT(head, 5.0 * tail) << GetParam().name;
        EXPECT_GT(head, 0.003) << GetParam().name << ": silence at the loop's start";
    }
}

TEST_P(Music, LoudnessMatchesTheTableGain) {
    auto d = decode(GetParam().file);
    ASSERT_TRUE(d);
    double s = 0, peak = 0;
    size_t n = 0;
    for (const auto& x : d->ch)
        for (float v : x) {
            s += double(v) * v;
            peak = std::max(peak, double(std::fabs(v)));
            ++n;
        }
    double rms = std::sqrt(s / double(n));
    // Played with its gain, every track lands in the same band (about -18 dBFS RMS).
    EXPECT_GT(rms * GetParam().gain, 0.10) << GetParam().name << " rms " << rms;
    EXPECT_LT(rms * GetParam().gain, 0.16) << GetParam().name << " rms " << rms;
    EXPECT_LE(peak, 1.0) << GetParam().name << " clips";
}

INSTANTIATE_TEST_SUITE_P(Art, Music, ::testing::ValuesIn(TRACKS),
                         [](const auto& info) { return info.param.name; });

}  // namespace
