// vantu_music: composes, renders and encodes every music track the game plays.
//
//   vantu_music DATA_DIR [track...]
//
// Tracks render in parallel on the machine's cores (VANTU_MUSIC_THREADS caps it; 1 renders one
// after the other). The result does not depend on the thread count. Exit status 1 when a file
// could not be written.
#include "songs.h"
#include "synth.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vantu_music DATA_DIR [track...]\n");
        return 2;
    }
    std::string root = argv[1];
    std::vector<music::TrackPlan> plans;
    for (const auto& p : music::track_plans()) {
        bool wanted = argc == 2;
        for (int i = 2; i < argc; ++i) wanted = wanted || p.name == argv[i];
        if (wanted) plans.push_back(p);
    }
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    if (const char* t = std::getenv("VANTU_MUSIC_THREADS")) threads = std::max(1, std::atoi(t));
    threads = std::min<unsigned>(threads, unsigned(plans.size()));
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    std::atomic<size_t> next{0};
    std::atomic<int> failures{0};
    std::mutex log;
    auto work = [&]() {
        for (size_t i; (i = next++) < plans.size();) {
            const auto& p = plans[i];
            auto t = clock::now();
            music::Song song = music::song_for(p);
            music::Stereo pcm = music::render(song);
            std::string path = root + "/" + p.file;
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
            // A fixed stream serial per track keeps the files identical from build to build.
            uint32_t serial = 0x5eed0000u + uint32_t(i * 7919);
            for (char ch : p.name) serial = serial * 31 + uint8_t(ch);
            bool ok = music::write_ogg(pcm, path, 0.3, serial);
            if (!ok) ++failures;
            std::lock_guard<std::mutex> g(log);
            std::printf("vantu_music: %-7s %5.1f s loop, %3d bars at %3.0f bpm, rms %.3f x gain %.2f, %5.2f s%s\n",
                        p.name.c_str(), song.seconds(), song.bars, song.bpm, music::rms(pcm), p.gain,
                        std::chrono::duration<double>(clock::now() - t).count(), ok ? "" : "  WRITE FAILED");
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
    for (auto& th : pool) th.join();
    std::printf("vantu_music: %zu tracks in %.2f s on %u threads -> %s\n", plans.size(),
                std::chrono::duration<double>(clock::now() - t0).count(), threads, root.c_str());
    return failures ? 1 : 0;
}
