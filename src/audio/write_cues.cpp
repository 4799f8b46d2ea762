// vantu_cues: writes every sound cue as a WAV file, so the cues can be listened to outside the
// game and compared after a recipe changes.
//
//   vantu_cues DIR        DIR/<recipe>.wav for each recipe with its default arguments,
//                         DIR/<alias>.wav for each alias, DIR/<cue>-<a>[-<b>].wav for each
//                         request of the warm-up list, and DIR/all-cues.wav: every recipe in a
//                         row with a short gap, to hear them all at once.
//
// Prints one line with the count; exits 1 when a file cannot be written.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/proto_audio.h"
#include "audio/wav.h"

namespace {

constexpr const char* RECIPES[] = {"shoot", "bounce", "pop",  "drop", "miss", "announce", "fever",
                                   "boom",  "zap",    "firework", "star", "win", "lose", "coin",
                                   "swap",  "warning", "ceiling"};
constexpr double GAP_SECONDS = 0.35;

std::string file_name(const ProtoAudio::Job& job) {
    std::string name(job.cue);
    for (const std::optional<int>& arg : {job.a, job.b}) {
        if (!arg) continue;
        name += '-';
        name += std::to_string(*arg);
    }
    name += ".wav";
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantu_cues DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);

    std::vector<ProtoAudio::Job> jobs;
    for (const char* recipe : RECIPES) jobs.push_back({recipe, {}, {}});
    for (const auto& [cue, recipe] : ProtoAudio::ALIAS) jobs.push_back({cue, {}, {}});
    for (const ProtoAudio::Job& job : ProtoAudio::warm_up_jobs()) jobs.push_back(job);

    std::set<std::string> written;
    for (const ProtoAudio::Job& job : jobs) {
        const std::string name = file_name(job);
        if (!written.insert(name).second) continue;
        const auto samples = ProtoAudio::render(ProtoAudio::tones(job.cue, job.a, job.b));
        if (!write_wav((dir / name).string(), samples, ProtoAudio::RATE)) {
            std::fprintf(stderr, "vantu_cues: cannot write %s\n", (dir / name).c_str());
            return 1;
        }
    }

    std::vector<int16_t> tour;
    for (const char* recipe : RECIPES) {
        const auto samples = ProtoAudio::render(ProtoAudio::tones(recipe));
        tour.insert(tour.end(), samples.begin(), samples.end());
        tour.insert(tour.end(), static_cast<size_t>(GAP_SECONDS * ProtoAudio::RATE), 0);
    }
    if (!write_wav((dir / "all-cues.wav").string(), tour, ProtoAudio::RATE)) return 1;
    std::printf("vantu_cues: wrote %zu cue files and all-cues.wav to %s\n", written.size(), dir.c_str());
    return 0;
}
