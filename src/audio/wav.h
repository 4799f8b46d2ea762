#pragma once
// audio/wav: writes 16-bit mono PCM as a RIFF WAVE file, so rendered cues can be listened to
// in any player. Failures come back as false (the file could not be written); nothing throws.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The bytes of a WAVE file holding these samples at this rate.
std::vector<uint8_t> wav_bytes(std::span<const int16_t> samples, int rate);
// Writes wav_bytes() to path; false when the file cannot be written.
bool write_wav(const std::string& path, std::span<const int16_t> samples, int rate);
