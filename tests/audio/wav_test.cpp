// The WAVE writer: a header any player reads, and the samples back unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/proto_audio.h"
#include "audio/wav.h"

namespace {

// Reads four bytes, lowest first. The top byte is cast to uint32_t before its shift because a byte
// promotes to int, where 0x80 << 24 would not fit. The index is unchecked, so at + 3 must lie
// inside the buffer.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

TEST(Wav, HeaderDescribesMono16BitPcmAndTheSamplesFollowLittleEndian) {
    const std::vector<int16_t> samples = ProtoAudio::render(ProtoAudio::tones("zap"));
    const std::string path = (std::filesystem::temp_directory_path() / "vantu-wav-test.wav").string();
    ASSERT_TRUE(write_wav(path, samples, ProtoAudio::RATE));
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);

    // An ASSERT, because the reads below index without a bounds check.
    ASSERT_EQ(b.size(), 44 + 2 * samples.size());
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own first eight bytes: 4 samples make a 52-byte file and a
    // field of 44.
    EXPECT_EQ(u32(b, 4), b.size() - 8);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u16(b, 20), 1);  // PCM
    EXPECT_EQ(u16(b, 22), 1);  // mono
    EXPECT_EQ(u32(b, 24), 44100u);
    EXPECT_EQ(u32(b, 28), 88200u);
    EXPECT_EQ(u16(b, 32), 2);
    EXPECT_EQ(u16(b, 34), 16);
    EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
    EXPECT_EQ(u32(b, 40), 2 * samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        // The cast restores the sign: bytes FF FF read as 65535 and become -1.
        ASSERT_EQ(static_cast<int16_t>(u16(b, 44 + 2 * i)), samples[i]) << i;
    }
}

TEST(Wav, AnUnwritablePathIsFalse) {
    EXPECT_FALSE(write_wav("/nonexistent-dir/x.wav", std::vector<int16_t>(4, 0), 44100));
}

}  // namespace
