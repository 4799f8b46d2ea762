/*
 * Builds a WAVE file in memory, a 44-byte header followed by the samples, then writes those bytes
 * to disk in one go. Writer does no bounds checks, so the size it is given must match the bytes
 * written after it.
 */
#include "audio/wav.h"

#include <fstream>

namespace {

// Writes little-endian values and four-letter tags into a buffer sized up front.
class Writer {
public:
    explicit Writer(size_t size) : _out(size) {}
    void u16(uint32_t v) {
        _out[_at++] = static_cast<uint8_t>(v & 0xff);
        _out[_at++] = static_cast<uint8_t>((v >> 8) & 0xff);
    }
    void u32(uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    }
    void tag(const char (&t)[5]) {
        for (int i = 0; i < 4; ++i) _out[_at++] = static_cast<uint8_t>(t[i]);
    }
    std::vector<uint8_t> take() { return std::move(_out); }

private:
    std::vector<uint8_t> _out;
    size_t _at = 0;
};

}  // namespace

std::vector<uint8_t> wav_bytes(std::span<const int16_t> samples, int rate) {
    const uint32_t data_size = static_cast<uint32_t>(samples.size() * 2);
    Writer w(44 + data_size);
    w.tag("RIFF");
    // This size leaves out the tag and the size field themselves, 8 of the 44 header bytes. For
    // 100 samples data_size is 200, the buffer holds 244 bytes and this field says 236.
    w.u32(36 + data_size);
    w.tag("WAVE");
    w.tag("fmt ");
    w.u32(16);                                // size of the PCM format block
    w.u16(1);                                 // PCM
    w.u16(1);                                 // mono
    w.u32(static_cast<uint32_t>(rate));
    w.u32(static_cast<uint32_t>(rate) * 2);   // bytes per second
    w.u16(2);                                 // bytes per frame
    w.u16(16);                                // bits per sample
    w.tag("data");
    w.u32(data_size);
    // The cast keeps the bit pattern of a negative sample: -2 becomes 0xFFFE and is stored as FE
    // FF.
    for (int16_t s : samples) w.u16(static_cast<uint16_t>(s));
    return w.take();
}

bool write_wav(const std::string& path, std::span<const int16_t> samples, int rate) {
    const std::vector<uint8_t> bytes = wav_bytes(samples, rate);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}
