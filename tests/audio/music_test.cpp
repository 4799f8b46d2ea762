// The music player in simulated time: fade-in and fade-out times at any volume, cross-fades,
// ducking, the per-track gains, stop and start within a fade, quick switches back, volume
// jumps, missing files, and the mix that reaches the mixer's "Music" bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/music.h"
#include "engine/sim_engine.h"
#include "ogg_fixture.h"

namespace {

// Simulated milliseconds per frame. Fade times in these tests are whole numbers of such frames or
// a frame or two to either side, so 1.5 s is 90 frames.
constexpr double FRAME_MS = 1000.0 / 60;
// 44100 / 60 is exactly 735, so a stream pulled once per frame keeps step with simulated time
// without drift.
constexpr size_t FRAME_SAMPLES = 735;  // one 60 Hz frame of audio

// Every track of the table in one temporary data root, made once for the whole run.
const std::string& track_root() {
    // Declared before root because the tracks are written into it. As a function static it
    // outlives every Rig in the tests and removes the directory when the program ends.
    static TempDir dir("vantu-music-tracks");
    // The comma expression writes the files first and then yields the path, so the encoding runs
    // once, on the first call.
    static const std::string root = (write_tracks(dir.str()), dir.str());
    return root;
}

// The engine in simulated time, a mixer with no device and a music player on it.
struct Rig {
    SimulatedEngine sim;
    engine::AudioMixer mixer;
    // Must stay below mixer: members are built in declaration order and destroyed in reverse, so
    // the mixer exists before the player is built on it and outlasts it.
    Music music;
    bool mix_audio = false;  // also pull one frame of audio from the mixer every frame

    explicit Rig(const std::string& root = track_root()) : music(mixer, root) {}

    // Frames of 1/60 s for about `seconds`.
    void run(double seconds) {
        // Rounds instead of truncating, because a sum such as 0.1 + 1.0 / 60 may come out just
        // under 7 frames.
        const int frames = static_cast<int>(std::lround(seconds * 60));
        for (int i = 0; i < frames; ++i) {
            sim.frame(FRAME_MS, [&](double dt) { music.frame(dt); });
            // Pulled after the player's frame, so the block hears the gains just set. Stream
            // positions advance only when audio is pulled, so tests that compare positions turn
            // mix_audio on.
            if (mix_audio) mix(FRAME_SAMPLES);
        }
    }
    std::vector<float> mix(size_t frames) {
        std::vector<float> out(2 * frames);
        mixer.mix(out.data(), frames);
        return out;
    }
};

TEST(Music, FadeInTakesItsTimeWhateverTheVolume) {
    // A fade-in climbs at max(volume, 0.01) / 1.5 per second, so the time is the same for any
    // volume from 0.01 up. At 0.004 the floor gives 0.004 / (0.01 / 1.5) = 0.6 s.
    const struct {
        double volume, seconds;
    } cases[] = {{0.35, 1.5}, {1.0, 1.5}, {0.1, 1.5}, {0.02, 1.5},
                 {0.004, 0.6}};  // below the floor rate of 0.01 per fade time it arrives sooner
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        Rig r;
        r.music.set_volume(c.volume);
        r.music.start();
        EXPECT_TRUE(r.music.sounding("solo"));
        EXPECT_EQ(r.music.level(), 0);
        // Level 0 reaches the player as the small SILENT gain, not as zero.
        EXPECT_FLOAT_EQ(r.music.player_gain("solo"), static_cast<float>(Music::SILENT));
        r.run(c.seconds / 2);
        EXPECT_NEAR(r.music.level(), c.volume / 2, 1e-9);
        // Stops two frames short of the end, at frame 88 of 90 for a 1.5 s fade. The three frames
        // after it end one past the full time, which absorbs rounding in the summed steps before
        // the exact comparison.
        r.run(c.seconds / 2 - 2.0 / 60);
        EXPECT_LT(r.music.level(), c.volume);
        r.run(3.0 / 60);
        EXPECT_DOUBLE_EQ(r.music.level(), c.volume);
        EXPECT_FLOAT_EQ(r.music.player_gain("solo"), static_cast<float>(c.volume));
    }
}

TEST(Music, StopFadesOutThenStopsTheCurrentPlayerButKeepsIt) {
    Rig r;
    r.music.set_volume(0.6);
    r.music.start();
    r.run(2);
    r.music.stop();
    EXPECT_TRUE(r.music.sounding("solo"));  // nothing happens at once
    // A fade-out falls at volume / 0.6 per second, here 1.0, so half a second takes 0.6 down to
    // 0.1.
    r.run(0.5);
    EXPECT_NEAR(r.music.level(), 0.1, 1e-9);
    EXPECT_TRUE(r.music.sounding("solo"));
    r.run(0.1 + 1.0 / 60);
    EXPECT_EQ(r.music.level(), 0);
    EXPECT_FALSE(r.music.sounding("solo"));
    EXPECT_TRUE(r.music.has_player("solo"));
}

TEST(Music, ANewTrackFadesInWhileTheOldOneFadesOutAndGoes) {
    Rig r;
    r.music.set_volume(0.5);
    r.music.start();
    r.run(2);
    r.music.set_track("race");
    EXPECT_EQ(r.music.track(), "race");
    EXPECT_TRUE(r.music.sounding("race"));
    // After 0.3 s the old track is halfway through its 0.6 s fade-out, 0.5 to 0.25, while the new
    // one has done a fifth of its 1.5 s fade-in, 0.1.
    r.run(0.3);
    EXPECT_NEAR(r.music.level_of("solo"), 0.25, 1e-9);
    EXPECT_NEAR(r.music.level_of("race"), 0.1, 1e-9);
    EXPECT_NEAR(r.music.player_gain("race"), 0.1 * 0.89, 1e-6);  // the track's gain after the fade
    // Completes the 0.6 s fade-out with one spare frame. Unlike a stopped current track, a
    // replaced one loses its player once silent.
    r.run(0.3 + 1.0 / 60);
    EXPECT_FALSE(r.music.has_player("solo"));
    r.run(0.9);
    EXPECT_DOUBLE_EQ(r.music.level(), 0.5);
    EXPECT_NEAR(r.music.player_gain("race"), 0.5 * 0.89, 1e-6);
}

TEST(Music, DuckingTakesAQuarterOfTheVolumeIn045Seconds) {
    Rig r;
    r.music.set_volume(0.8);
    r.music.start();
    r.run(2);
    r.music.duck(true);
    // Ducking aims at 0.8 / 4 = 0.2 and falls at the fade-out rate, 0.8 / 0.6 per second: 0.4 is
    // gone after 0.3 s, and the whole 0.6 after 0.45 s.
    r.run(0.3);
    EXPECT_NEAR(r.music.level(), 0.4, 1e-9);
    r.run(0.15 + 1.0 / 60);
    EXPECT_DOUBLE_EQ(r.music.level(), 0.2);
    r.music.duck(false);
    // The way back is 0.6 at 0.8 / 1.5 per second, or 67.5 frames. This stops at 66, and the next
    // two frames pass the end.
    r.run(1.1);
    EXPECT_LT(r.music.level(), 0.8);
    r.run(2.0 / 60);
    EXPECT_DOUBLE_EQ(r.music.level(), 0.8);  // 0.75 of a fade-in: 1.125 s
}

TEST(Music, StopThenStartWithinTheFadeOutContinuesTheTrack) {
    Rig r;
    r.mix_audio = true;
    r.music.set_volume(0.5);
    r.music.start();
    r.run(2);
    r.music.stop();
    // Half of the 0.6 s fade-out, so the player is still sounding when start is called again.
    r.run(0.3);
    const size_t position = r.music.position("solo");
    const double level = r.music.level();
    EXPECT_GT(position, 0u);
    r.music.start();
    EXPECT_EQ(r.music.position("solo"), position);  // not restarted
    r.run(1.0 / 60);
    EXPECT_GT(r.music.level(), level);  // fading back in from where it was
    EXPECT_EQ(r.music.position("solo"), position + FRAME_SAMPLES);
}

TEST(Music, AfterTheFadeOutStartPlaysTheTrackFromItsBeginning) {
    Rig r;
    r.mix_audio = true;
    r.music.start();
    r.run(2);
    const auto before = r.music.position("solo");
    r.music.stop();
    // Longer than the 0.6 s fade-out, so the player has really stopped and the next start rewinds
    // instead of resuming.
    r.run(0.7);
    EXPECT_FALSE(r.music.sounding("solo"));
    r.music.start();
    EXPECT_EQ(r.music.position("solo"), 0u);
    r.run(0.1);
    EXPECT_LT(r.music.position("solo"), before);
    EXPECT_TRUE(r.music.sounding("solo"));
}

TEST(Music, SwitchingAwayAndBackQuicklyResumesTheFirstTrack) {
    Rig r;
    r.mix_audio = true;
    r.music.set_volume(0.5);
    r.music.start();
    r.run(2);
    r.music.set_track("race");
    // Well inside the fade-out: solo is still at about 0.33 and keeps its player, so switching
    // back can pick it up.
    r.run(0.2);
    const size_t position = r.music.position("solo");
    const double level = r.music.level_of("solo");
    r.music.set_track("solo");
    EXPECT_EQ(r.music.position("solo"), position);
    r.run(1.0 / 60);
    EXPECT_GT(r.music.level_of("solo"), level);
    EXPECT_GT(r.music.position("solo"), position);
    // The race track had only climbed to about 0.07, so it falls silent and is dropped long before
    // this ends.
    r.run(0.6);
    EXPECT_FALSE(r.music.has_player("race"));
    EXPECT_TRUE(r.music.has_player("solo"));
}

TEST(Music, SetVolumeJumpsWhilePlayingAndOnlyStoresOtherwise) {
    // Stored volumes are clamped to 0..1. The level follows at once only while playing; after stop
    // it stays at 0.175, as no frame runs in between.
    const struct {
        bool playing;
        double set, stored, level_after;
    } cases[] = {{true, 0.8, 0.8, 0.8}, {true, 1.7, 1.0, 1.0}, {true, 0.0, 0.0, 0.0},
                 {false, 0.8, 0.8, 0.175}, {false, -2, 0.0, 0.175}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.set) + (c.playing ? " playing" : " stopped"));
        Rig r;
        r.music.start();
        r.run(0.75);  // half way up to 0.35
        if (!c.playing) r.music.stop();
        r.music.set_volume(c.set);
        EXPECT_DOUBLE_EQ(r.music.volume(), c.stored);
        EXPECT_NEAR(r.music.level(), c.level_after, 1e-9);
        EXPECT_NEAR(r.music.player_gain("solo"), std::max(c.level_after, Music::SILENT), 1e-6);
    }
}

TEST(Music, AtVolumeZeroLevelsStillFallAtTheFloorRate) {
    Rig r;
    r.music.set_volume(0.5);
    r.music.start();
    r.run(2);
    r.music.stop();
    r.music.set_volume(0);  // not playing: stored, the level stays
    r.run(1);
    // With volume 0 the fall rate would be zero and the fade would never end, so the floor gives
    // 0.01 / 0.6 per second: about 0.017 lost in one second.
    EXPECT_NEAR(r.music.level(), 0.5 - 0.01 / 0.6, 1e-9);

    // While playing, the current track at volume 0 is silent but keeps sounding.
    r.music.start();
    r.music.set_volume(0);
    r.run(0.1);
    EXPECT_EQ(r.music.level(), 0);
    EXPECT_TRUE(r.music.sounding("solo"));
}

TEST(Music, TheTrackGainActsAfterTheFade) {
    const struct {
        const char* track;
        double volume, gain;
    } cases[] = {{"reef", 0.35, 1.05}, {"snow", 0.35, 0.4375}, {"solo", 0.35, 0.35}, {"menu", 1.0, 0.85}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        Rig r;
        r.music.set_volume(c.volume);
        r.music.set_track(c.track);
        r.music.start();
        r.run(2);
        EXPECT_NEAR(r.music.player_gain(c.track), c.gain, 1e-6);
    }
    EXPECT_NEAR(20 * std::log10(0.35 * Music::gain_of("reef")), 0.42, 0.005);  // +0.42 dB
}

TEST(Music, UnknownAndCurrentTracksAreIgnoredAndNothingLoadsUntilStart) {
    Rig r;
    r.mix_audio = true;
    r.music.set_track("jazz");
    EXPECT_EQ(r.music.track(), "solo");
    r.music.set_track("race");  // not playing: remembered, no player yet
    EXPECT_EQ(r.music.track(), "race");
    EXPECT_FALSE(r.music.has_player("race"));
    EXPECT_EQ(r.music.level(), 0);
    r.music.start();
    r.music.start();
    r.run(0.5);
    const size_t position = r.music.position("race");
    // Choosing the current track again must not restart it, hence the unchanged position.
    r.music.set_track("race");
    EXPECT_EQ(r.music.position("race"), position);
    EXPECT_FALSE(r.music.has_player("solo"));
}

TEST(Music, EveryTrackOpensTheFileTheBuildWritesForIt) {
    Rig r;
    for (const auto& [name, file] : Music::TRACK_FILES) {
        SCOPED_TRACE(std::string(name));
        const auto stream = r.music.stream_for(name);
        ASSERT_NE(stream, nullptr);
        EXPECT_FALSE(stream->missing());
        // The table may name .mp3 files, but the fixture writes them as .ogg and the player has to
        // look for that name.
        EXPECT_TRUE(stream->path().ends_with(".ogg"));
        EXPECT_NE(stream->open(), nullptr);
        EXPECT_EQ(r.music.stream_for(name), stream);  // loaded once, kept
    }
    EXPECT_EQ(r.music.stream_for("jazz"), nullptr);
}

TEST(Music, TheBuildsOwnMusicFilesAllLoad) {
    const std::string root = VANTU_DATA_DIR;
    // The solo track stands for the whole set: without it the test is skipped, but if it exists
    // every other track must load too.
    if (!std::filesystem::exists(root + "/audio/music-solo.ogg")) GTEST_SKIP() << "music not built in " << root;
    Rig r(root);
    for (const auto& [name, file] : Music::TRACK_FILES) {
        const auto stream = r.music.stream_for(name);
        EXPECT_FALSE(stream->missing()) << stream->path();
        EXPECT_NE(stream->open(), nullptr) << stream->path();
    }
}

TEST(Music, AMissingFileIsSilentAndNotAnError) {
    TempDir empty("vantu-music-empty");
    Rig r(empty.str());
    r.mix_audio = true;
    r.music.start();
    r.run(2);
    EXPECT_TRUE(r.music.has_player("solo"));
    // Fades run as usual without a file, so the level still arrives and the replaced player is
    // still removed after its fade-out.
    EXPECT_DOUBLE_EQ(r.music.level(), Music::DEFAULT_VOLUME);
    EXPECT_TRUE(r.music.stream_for("solo")->missing());
    for (float s : r.mix(4096)) ASSERT_EQ(s, 0.0f);
    EXPECT_TRUE(r.sim.log().lines().empty());
    r.music.set_track("race");
    r.run(2);
    EXPECT_FALSE(r.music.has_player("solo"));
}

TEST(Music, TheMixCarriesTheTrackAtItsGainThroughTheMusicBus) {
    const struct {
        const char* track;
        float bus;
    } cases[] = {{"race", 1.0f}, {"race", 0.5f}, {"snow", 0.7f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.track) + " bus " + std::to_string(c.bus));
        Rig r;
        r.mixer.set_bus_gain(engine::Bus::MUSIC, c.bus);
        r.music.set_volume(0.6);
        r.music.set_track(c.track);
        r.music.start();
        r.run(2);  // no audio pulled yet: the track is still at its first frame
        // A second, independent reader of the same track gives the raw samples to compare with,
        // without moving the player's own position.
        auto reference = r.music.stream_for(c.track)->open();
        std::vector<float> expected(2 * 1024);
        // Reads and discards the block that the mixer spends gliding, so both readers stand at
        // frame 1024 for the comparison.
        reference->read(expected.data(), 1024);
        r.mix(1024);  // the gain glides up from -80 dB over this block
        reference->read(expected.data(), 1024);
        const std::vector<float> out = r.mix(1024);
        // Volume, track gain and bus gain multiply: race on a half bus gets 0.6 * 0.89 * 0.5 =
        // 0.267.
        const float gain = static_cast<float>(0.6 * Music::gain_of(c.track)) * c.bus;
        float loudest = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_NEAR(out[i], std::clamp(expected[i] * gain, -1.0f, 1.0f), 1e-5f) << i;
            loudest = std::max(loudest, std::fabs(out[i]));
        }
        // Guards against a pass in which both sides are silent. The sines peak near 0.5, so even
        // the quietest case reaches about 0.13.
        EXPECT_GT(loudest, 0.1f);
    }
}

}  // namespace
