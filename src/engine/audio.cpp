/*
 * Sums the playing clips and one music stream into a stereo buffer, and decodes that stream from
 * Ogg Vorbis. Each mix() call starts from silence, adds the voices, then the music, each scaled by
 * the master gain and its own bus gain, and clamps only the finished sum. The voices, music source
 * and gains are guarded by one mutex, which mix_voices and VorbisSource do not take themselves:
 * inside the mixer they run while mix() holds it.
 */
#include "engine/audio.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>

#include "engine/engine.h"
#include "engine/image.h"

namespace engine {

Clip make_clip(std::vector<int16_t> samples) {
    return std::make_shared<const std::vector<int16_t>>(std::move(samples));
}

void mix_voices(std::span<Voice> voices, float* out, size_t frames, float gain) {
    constexpr float SCALE = 1.0f / 32768.0f;
    for (Voice& v : voices) {
        if (!v.active()) continue;
        // active() guarantees pos is below the size, so the subtraction cannot wrap. With 100
        // samples left and 512 frames asked for, 100 are added and the rest of `out` stays as it
        // was.
        const size_t n = std::min(frames, v.clip->size() - v.pos);
        const int16_t* src = v.clip->data() + v.pos;
        // A sample of 16384 is 0.5 after SCALE; with gain 0.4 and voice gain 0.5 it adds 0.1 to
        // each side.
        const float k = gain * v.gain * SCALE;
        for (size_t i = 0; i < n; ++i) {
            const float s = src[i] * k;
            out[2 * i] += s;
            out[2 * i + 1] += s;
        }
        v.pos += n;
        // Lets go of the shared samples as soon as the clip ends. The id stays in the slot, which
        // is why playing() also checks active().
        if (!v.active()) v.clip.reset();
    }
}

AudioMixer::AudioMixer() : _voices(VOICES) {}

VoiceId AudioMixer::play(const Clip& clip, float gain) {
    if (!clip || clip->empty()) return 0;
    std::lock_guard<std::mutex> hold(_lock);
    // A free voice, else the one that has played longest (it is nearest its end, usually).
    Voice* slot = nullptr;
    for (Voice& v : _voices) {
        if (!v.active()) {
            slot = &v;
            break;
        }
        // Ids only go up, so the lowest one belongs to the voice started first. A free voice found
        // later in the loop still wins over it.
        if (!slot || v.id < slot->id) slot = &v;
    }
    *slot = Voice{clip, 0, std::max(0.0f, gain), _next++};
    return slot->id;
}

// Once a voice has been taken over, its slot carries the new clip's id, so stopping the old id
// does not cut off the new sound.
void AudioMixer::stop(VoiceId id) {
    std::lock_guard<std::mutex> hold(_lock);
    for (Voice& v : _voices) {
        if (v.id == id) v = Voice{};
    }
}

void AudioMixer::stop_all() {
    std::lock_guard<std::mutex> hold(_lock);
    for (Voice& v : _voices) v = Voice{};
}

bool AudioMixer::playing(VoiceId id) const {
    std::lock_guard<std::mutex> hold(_lock);
    for (const Voice& v : _voices) {
        if (id != 0 && v.id == id && v.active()) return true;
    }
    return false;
}

int AudioMixer::voices_playing() const {
    std::lock_guard<std::mutex> hold(_lock);
    return static_cast<int>(std::count_if(_voices.begin(), _voices.end(), [](const Voice& v) { return v.active(); }));
}

void AudioMixer::play_music(std::unique_ptr<MusicSource> source) {
    std::unique_ptr<MusicSource> old;
    {
        std::lock_guard<std::mutex> hold(_lock);
        old = std::move(_music);
        _music = std::move(source);
    }
    // The old decoder is freed here, outside the lock, so the audio thread never waits on it.
}

void AudioMixer::stop_music() { play_music(nullptr); }

bool AudioMixer::music_playing() const {
    std::lock_guard<std::mutex> hold(_lock);
    return static_cast<bool>(_music);
}

void AudioMixer::set_bus_gain(Bus bus, float gain) {
    std::lock_guard<std::mutex> hold(_lock);
    // The enum's order is the index that mix() relies on: 0 master, 1 effects, 2 music. Negative
    // gains become 0; there is no upper limit.
    _gain[static_cast<int>(bus)] = std::max(0.0f, gain);
}

float AudioMixer::bus_gain(Bus bus) const {
    std::lock_guard<std::mutex> hold(_lock);
    return _gain[static_cast<int>(bus)];
}

bool AudioMixer::has_bus(const std::string& name) {
    return name == "Master" || name == "Effects" || name == "Music";
}

void AudioMixer::mix(float* out, size_t frames) {
    // Needed because everything after this adds to the buffer. It runs before the lock is taken,
    // as `out` belongs to the caller.
    std::fill(out, out + frames * 2, 0.0f);
    std::lock_guard<std::mutex> hold(_lock);
    const float master = _gain[0];
    mix_voices(_voices, out, frames, master * _gain[1]);
    if (_music) {
        // assign() reuses the memory from earlier calls, so it allocates only when a larger block
        // is asked for.
        _scratch.assign(frames * 2, 0.0f);
        const size_t got = _music->read(_scratch.data(), frames);
        const float k = master * _gain[2];
        for (size_t i = 0; i < got * 2; ++i) out[i] += _scratch[i] * k;
        if (got < frames) _music.reset();  // a stream that does not loop has ended
    }
    // Two sounds at 0.7 add up to 1.4 and come out as 1.0. Clamping after the sum lets opposite
    // signs cancel first.
    for (size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// ---- Ogg Vorbis ----------------------------------------------------------------------------

namespace {

// Decodes on demand from bytes held in memory; converts to stereo and resamples linearly to
// AUDIO_RATE (most tracks are 44.1 kHz already, and then the resampler steps exactly by 1).
class VorbisSource final : public MusicSource {
public:
    VorbisSource(std::vector<uint8_t> bytes, stb_vorbis* v, bool loop)
        : _bytes(std::move(bytes)), _v(v), _loop(loop) {
        const stb_vorbis_info info = stb_vorbis_get_info(v);
        _channels = info.channels;
        // Source frames to advance per output frame: a 22,050 Hz track gives 0.5, so each source
        // frame spans two output frames.
        _step = static_cast<double>(info.sample_rate) / AUDIO_RATE;
    }
    ~VorbisSource() override { stb_vorbis_close(_v); }

    size_t read(float* stereo, size_t frames) override {
        size_t done = 0;
        while (done < frames) {
            // Keep two source frames around the read position for interpolation.
            while (_frac >= 1.0 || !_primed) {
                // Running out returns the frames finished so far; mix() takes the short count as
                // the end of the track.
                if (!_next_frame()) return done;
                if (!_primed) {
                    _primed = true;
                    continue;
                }
                // Subtracting 1 rather than resetting to 0 keeps the fraction, so the position
                // does not drift when _step is not whole. A step above 1 goes round this loop more
                // than once for some frames.
                _frac -= 1.0;
            }
            for (int c = 0; c < 2; ++c) {
                stereo[2 * done + c] = static_cast<float>(_a[c] + (_b[c] - _a[c]) * _frac);
            }
            ++done;
            _frac += _step;
        }
        return done;
    }

private:
    // Moves the two-frame window one source frame on; false at the end of a non-looping stream.
    bool _next_frame() {
        if (_buf_pos >= _buf_len) {
            // The size passed in counts floats, two per frame, while the result counts frames,
            // which is what _buf_pos is compared with.
            _buf_len = stb_vorbis_get_samples_float_interleaved(_v, 2, _buf, BUF_FRAMES * 2);
            _buf_pos = 0;
            if (_buf_len <= 0) {
                // A looping stream rewinds and tries again, but the third empty read in a row
                // gives up. Without that limit, a track that decodes to nothing would recurse
                // without end.
                if (!_loop || ++_empty_reads > 2) return false;
                stb_vorbis_seek_start(_v);
                return _next_frame();
            }
            _empty_reads = 0;
        }
        _a[0] = _b[0], _a[1] = _b[1];
        _b[0] = _buf[2 * _buf_pos];
        _b[1] = _buf[2 * _buf_pos + 1];
        ++_buf_pos;
        return true;
    }

    static constexpr int BUF_FRAMES = 1024;
    std::vector<uint8_t> _bytes;
    stb_vorbis* _v;
    bool _loop;
    int _channels = 2;
    double _step = 1, _frac = 0;
    bool _primed = false;
    float _buf[BUF_FRAMES * 2] = {};
    int _buf_len = 0, _buf_pos = 0, _empty_reads = 0;
    float _a[2] = {}, _b[2] = {};
};

}  // namespace

std::unique_ptr<MusicSource> open_vorbis_memory(std::vector<uint8_t> bytes, bool loop) {
    if (bytes.empty()) return nullptr;
    int error = 0;
    // The decoder reads from this memory in place and does not copy it. Moving the vector into
    // VorbisSource keeps its buffer at the same address, and the source holds it until the decoder
    // is closed.
    stb_vorbis* v = stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &error, nullptr);
    if (!v) {
        log_error("audio: music is not Ogg Vorbis (error " + std::to_string(error) + ")");
        return nullptr;
    }
    return std::make_unique<VorbisSource>(std::move(bytes), v, loop);
}

std::unique_ptr<MusicSource> open_vorbis_file(const std::string& path, bool loop) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return nullptr;  // a missing track is not an error
    return open_vorbis_memory(std::move(*bytes), loop);
}

}  // namespace engine
