// ProtoAudio's warm-up and its clip cache shared with the frame thread: every cue the game sends
// is ready after the warm-up, equal tone lists share one clip, a cue asked for during the
// warm-up is rendered exactly once, and destruction in the middle of it is safe.
// (Run under the asan preset and a ThreadSanitizer build as well.)
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/proto_audio.h"

namespace {

// Counts each tone list a ProtoAudio renders, and can hold its workers on a chosen list.
class RenderLog {
public:
    // The hook to give ProtoAudio; it outlives every render because the log outlives the audio.
    std::function<void(const ToneList&)> hook() {
        return [this](const ToneList& key) {
            std::unique_lock<std::mutex> hold(_lock);
            ++_counts[key];
            if (key == _hold_on) {
                _held = true;
                _changed.notify_all();
                _changed.wait(hold, [this] { return !_holding; });
            }
        };
    }
    // Workers that reach this list wait in the hook until release().
    void hold_on(ToneList key) {
        std::lock_guard<std::mutex> hold(_lock);
        _hold_on = std::move(key);
        _holding = true;
    }
    // Blocks until a worker is waiting in the hook.
    void wait_until_held() {
        std::unique_lock<std::mutex> hold(_lock);
        _changed.wait(hold, [this] { return _held; });
    }
    void release() {
        std::lock_guard<std::mutex> hold(_lock);
        _holding = false;
        _changed.notify_all();
    }
    std::map<ToneList, int> counts() const {
        std::lock_guard<std::mutex> hold(_lock);
        return _counts;
    }

private:
    mutable std::mutex _lock;
    std::condition_variable _changed;
    std::map<ToneList, int> _counts;
    ToneList _hold_on;
    bool _holding = false, _held = false;
};

std::set<ToneList> warm_up_keys() {
    std::set<ToneList> keys;
    for (const ProtoAudio::Job& job : ProtoAudio::warm_up_jobs()) keys.insert(ProtoAudio::tones(job.cue, job.a, job.b));
    return keys;
}

// Every request the game's senders make, with the arguments they pass.
struct Request {
    const char* cue;
    std::optional<int> a, b;
};
const Request GAME_REQUESTS[] = {
    {"shoot", {}, {}},       {"combo", 2, {}},     {"swap", {}, {}},      {"toggle", {}, {}},
    {"wallBounce", {}, {}},  {"pop", 0, 1},        {"pop", 6, 25},        {"pop", 3, 6},
    {"pop", 1, {}},          {"pop", 6, {}},       {"drop", 1, {}},       {"drop", 8, {}},
    {"drop", 30, {}},        {"boom", {}, {}},     {"zap", {}, {}},       {"miss", {}, {}},
    {"combo", 3, {}},        {"combo", 1, {}},     {"combo", 4, {}},      {"fever", {}, {}},
    {"warning", {}, {}},     {"ceiling", {}, {}},  {"firework", 0, {}},   {"firework", 9, {}},
    {"firework", 14, {}},    {"win", {}, {}},      {"gameOver", {}, {}},  {"garbageReceive", {}, {}},
    {"garbageSend", {}, {}}, {"coin", 0, {}},      {"coin", 4, {}},       {"newRow", {}, {}},
    {"star", 2, {}},
};

TEST(ProtoAudioWarmUp, RendersEveryDistinctToneListOnceAndCoversTheGame) {
    RenderLog log;
    engine::AudioMixer mixer;
    ProtoAudio audio(mixer, {.warm_up = true, .before_render = log.hook()});
    audio.wait_idle();

    const std::set<ToneList> keys = warm_up_keys();
    EXPECT_LT(keys.size(), ProtoAudio::warm_up_jobs().size());  // some jobs share a clip
    EXPECT_EQ(audio.renders(), static_cast<int>(keys.size()));
    for (const auto& [key, n] : log.counts()) EXPECT_EQ(n, 1);
    for (const ToneList& key : keys) EXPECT_NE(audio.cached(key), nullptr);

    for (const Request& r : GAME_REQUESTS) {
        EXPECT_NE(audio.cached(ProtoAudio::tones(r.cue, r.a, r.b)), nullptr) << r.cue;
        audio.play(r.cue, r.a, r.b);
    }
    audio.wait_idle();
    EXPECT_EQ(audio.renders(), static_cast<int>(keys.size()));  // nothing new was needed

    // Equal lists are one clip, the very same object.
    EXPECT_EQ(audio.cached(ProtoAudio::tones("toggle")), audio.cached(ProtoAudio::tones("coin", 0)));
    EXPECT_EQ(audio.cached(ProtoAudio::tones("newRow")), audio.cached(ProtoAudio::tones("drop", 3)));
    EXPECT_EQ(audio.cached(ProtoAudio::tones("pop", 2)), audio.cached(ProtoAudio::tones("pop", 2, 3)));
}

// The web's way: no warm-up at creation, then one clip per step on the frame thread. A cue
// played in between is rendered once, and the steps skip it; the steps end with every clip.
TEST(ProtoAudioWarmUp, StepByStepRendersOneClipAStepAndEndsWithEveryClip) {
    RenderLog log;
    engine::AudioMixer mixer;
    ProtoAudio audio(mixer, {.warm_up = false, .before_render = log.hook()});
    audio.wait_idle();
    EXPECT_EQ(audio.renders(), 0);
    ASSERT_TRUE(audio.warm_up_next());
    EXPECT_EQ(audio.renders(), 1);
    EXPECT_NE(audio.cached(ProtoAudio::tones("shoot")), nullptr);  // the list's first job
    audio.play("gameOver");  // its last, asked for early
    audio.wait_idle();
    for (bool more = true; more;) {
        const int before = audio.renders();
        more = audio.warm_up_next();
        EXPECT_LE(audio.renders(), before + 1) << "one clip a step at most";
    }
    const std::set<ToneList> keys = warm_up_keys();
    EXPECT_EQ(audio.renders(), static_cast<int>(keys.size()));
    for (const auto& [key, n] : log.counts()) EXPECT_EQ(n, 1);
    for (const ToneList& key : keys) EXPECT_NE(audio.cached(key), nullptr);
    EXPECT_FALSE(audio.warm_up_next()) << "done stays done";
    EXPECT_EQ(audio.renders(), static_cast<int>(keys.size()));
}

TEST(ProtoAudioWarmUp, CuesAskedForDuringTheWarmUpAreRenderedOnce) {
    const ToneList first = ProtoAudio::tones("shoot");  // the warm-up's first job
    const ToneList later = ProtoAudio::tones("gameOver");  // its last
    RenderLog log;
    log.hold_on(first);
    engine::AudioMixer mixer;
    ProtoAudio audio(mixer, {.warm_up = true, .before_render = log.hook()});
    log.wait_until_held();  // the warm-up is rendering "shoot" right now

    // Already queued by the warm-up: skipped, and not rendered a second time.
    audio.play("shoot");
    audio.play("shoot");
    // Not reached yet: rendered now on the other worker, while the warm-up still waits; the
    // cue itself is skipped, since its clip is not there yet. (A second ask may already find the
    // clip, on a machine where the other worker is quick, so only the first is checked.)
    audio.play("gameOver");
    EXPECT_EQ(mixer.voices_playing(), 0);
    EXPECT_TRUE(audio.queued(later) || audio.cached(later) != nullptr);

    log.release();
    audio.wait_idle();
    const auto counts = log.counts();
    EXPECT_EQ(counts.at(first), 1);
    EXPECT_EQ(counts.at(later), 1);
    EXPECT_EQ(audio.renders(), static_cast<int>(warm_up_keys().size()));
    audio.play("gameOver");
    EXPECT_EQ(mixer.voices_playing(), 1);
}

TEST(ProtoAudioWarmUp, ManyRequestsRacingTheWarmUpNeverRenderTwice) {
    // No holding: the frame thread asks for everything while the workers render, in the same
    // order as the warm-up and in the opposite order, so the two meet on every key.
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reverse" : "forward");
        RenderLog log;
        engine::AudioMixer mixer;
        ProtoAudio audio(mixer, {.warm_up = true, .before_render = log.hook()});
        std::vector<ProtoAudio::Job> jobs = ProtoAudio::warm_up_jobs();
        if (reverse) std::reverse(jobs.begin(), jobs.end());
        for (int round = 0; round < 3; ++round) {
            for (const ProtoAudio::Job& job : jobs) audio.play(job.cue, job.a, job.b);
        }
        audio.wait_idle();
        for (const auto& [key, n] : log.counts()) EXPECT_EQ(n, 1);
        EXPECT_EQ(audio.renders(), static_cast<int>(warm_up_keys().size()));
    }
}

TEST(ProtoAudioWarmUp, DestroyedInTheMiddleOfTheWarmUpStopsSafely) {
    const size_t all = warm_up_keys().size();
    for (int i = 0; i < 4; ++i) {
        RenderLog log;  // outlives the audio, so late hook calls would still be caught by asan
        log.hold_on(ProtoAudio::tones("pop", 2, 4));
        {
            engine::AudioMixer mixer;
            ProtoAudio audio(mixer, {.warm_up = true, .before_render = log.hook()});
            log.wait_until_held();
            audio.play("ceiling");  // an on-demand render too, perhaps in flight at destruction
            log.release();
        }
        size_t renders = 0;
        for (const auto& [key, n] : log.counts()) {
            EXPECT_EQ(n, 1);
            renders += static_cast<size_t>(n);
        }
        EXPECT_LE(renders, all);
    }
}

}  // namespace
