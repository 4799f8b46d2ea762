// The painter is deterministic: painting again into a fresh folder gives byte-identical files.
#include "asset_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace art_test;

namespace {

// Runs the art tool into a temporary folder, then compares the painted logo, map and per-skin
// cannon files with the copies that data_path() names. A file that cannot be opened reads as an
// empty string, so two absent files would compare equal; the separate check for emptiness rules
// that out.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(Determinism, RepaintingGivesIdenticalFiles) {
    // The process id keeps test runs at the same time apart. Clearing the folder first drops
    // leftovers under a reused id.
    auto dir = std::filesystem::temp_directory_path() / ("vantu-art-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::string cmd = std::string(VANTU_ART_TOOL) + " " + dir.string() + " logo cannons map > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<std::string> files = {"art/painted/logo.png", "art/painted/map.jpg",
                                      "art/painted/road.json"};
    for (const auto& k : SKINS) {
        files.push_back("art/painted/cannon/cannon-" + k + ".png");
        files.push_back("art/painted/cannon/cannon-" + k + ".json");
    }
    for (const auto& f : files) {
        std::string fresh = slurp((dir / f).string());
        EXPECT_FALSE(fresh.empty()) << f;
        EXPECT_TRUE(fresh == slurp(data_path(f))) << f << " differs between two runs";
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
