#pragma once
// Small Ogg Vorbis files made in the test (libvorbisenc), and a data root holding the music
// player's tracks, so the music tests need neither the build's 30 s of composing nor a device.

#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "audio/music.h"

// A mono sine of `hz` at amplitude 0.5, `seconds` long, at 44.1 kHz.
inline std::vector<uint8_t> encode_sine(double hz, double seconds) {
    constexpr int RATE = 44100;
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, 1, RATE, 0.2f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    std::vector<uint8_t> bytes;
    auto take_pages = [&](bool all) {
        ogg_page page;
        while (all ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
            bytes.insert(bytes.end(), page.header, page.header + page.header_len);
            bytes.insert(bytes.end(), page.body, page.body + page.body_len);
        }
    };
    ogg_packet id, comments, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &id, &comments, &codebooks);
    ogg_stream_packetin(&stream, &id);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    take_pages(true);

    const int frames = static_cast<int>(seconds * RATE);
    float** channels = vorbis_analysis_buffer(&dsp, frames);
    for (int i = 0; i < frames; ++i) {
        channels[0][i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * i / RATE));
    }
    vorbis_analysis_wrote(&dsp, frames);
    vorbis_analysis_wrote(&dsp, 0);
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
            ogg_stream_packetin(&stream, &packet);
            take_pages(false);
        }
    }
    take_pages(true);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return bytes;
}

// A fresh directory under the system's temp folder, removed with the object.
class TempDir {
public:
    explicit TempDir(const std::string& name)
        : _path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(_path);
        std::filesystem::create_directories(_path);
    }
    ~TempDir() { std::filesystem::remove_all(_path); }
    std::string str() const { return _path.string(); }

private:
    std::filesystem::path _path;
};

// A data root with every track of the table, as the build writes them (.mp3 names as .ogg):
// each a two-second sine, a different pitch per track.
inline void write_tracks(const std::string& root) {
    double hz = 220;
    for (const auto& [name, file] : Music::TRACK_FILES) {
        std::string path = root + "/" + std::string(file);
        if (path.ends_with(".mp3")) path.replace(path.size() - 4, 4, ".ogg");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const std::vector<uint8_t> bytes = encode_sine(hz, 2.0);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        hz *= 1.25;
    }
}
