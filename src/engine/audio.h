#pragma once
// engine/audio: the mixer behind the speakers — a pool of voices for short clips, and one
// streamed, looping music track on the "Music" bus.
//
//   auto clip = make_clip(samples);            16-bit mono PCM at 44,100 Hz, shared and immutable
//   VoiceId v = mixer.play(clip, 0.8f);        starts a voice (the oldest is taken when all are busy)
//   mixer.play_music(open_vorbis_file(path));  streams and loops an Ogg Vorbis track
//   mixer.set_bus_gain(Bus::MUSIC, 0.15f);     music volume; Bus::EFFECTS for the clips
//
// The platform pulls mixed audio from mix() on its audio thread (SDL's callback on the desktop,
// a Web Audio processor in the browser); everything else is called from the main thread. Both
// sides meet under one lock, held only while voices are added or mixed. mix() is also an
// ordinary function of the mixer's state, so tests call it directly with no device at all.
//
// Output: interleaved stereo float at RATE. Clips play centred (the same sample on both sides).
// Failures: a music file that is missing or not Ogg Vorbis gives a null source (logged when it
// exists but does not decode); playing a null clip or source does nothing.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace engine {

constexpr int AUDIO_RATE = 44100;

using Clip = std::shared_ptr<const std::vector<int16_t>>;
// A clip from 16-bit mono samples at AUDIO_RATE.
Clip make_clip(std::vector<int16_t> samples);

// A stream of stereo frames at AUDIO_RATE, read from the audio thread.
class MusicSource {
public:
    virtual ~MusicSource() = default;
    // Writes up to `frames` interleaved stereo frames; fewer only when a non-looping stream ends.
    virtual size_t read(float* stereo, size_t frames) = 0;
};

// An Ogg Vorbis stream from memory or a file, resampled to AUDIO_RATE, looping when asked.
std::unique_ptr<MusicSource> open_vorbis_memory(std::vector<uint8_t> bytes, bool loop = true);
std::unique_ptr<MusicSource> open_vorbis_file(const std::string& path, bool loop = true);

using VoiceId = uint64_t;  // 0: no voice

enum class Bus : uint8_t { MASTER, EFFECTS, MUSIC };

// One voice's playback state; the pure mixing step works on a list of these.
struct Voice {
    Clip clip;
    size_t pos = 0;
    float gain = 1;
    VoiceId id = 0;
    bool active() const { return clip && pos < clip->size(); }
};

// Adds every active voice into out (interleaved stereo, frames long) at gain x voice gain, and
// advances them; voices that reach their end stop. out is added to, not overwritten.
void mix_voices(std::span<Voice> voices, float* out, size_t frames, float gain);

class AudioMixer {
public:
    static constexpr int VOICES = 16;

    AudioMixer();

    // ---- Clips (main thread) -------------------------------------------------------------
    VoiceId play(const Clip& clip, float gain = 1);
    void stop(VoiceId id);
    void stop_all();
    bool playing(VoiceId id) const;
    int voices_playing() const;

    // ---- Music (main thread) -------------------------------------------------------------
    void play_music(std::unique_ptr<MusicSource> source);
    void stop_music();
    bool music_playing() const;

    // ---- Buses ---------------------------------------------------------------------------
    void set_bus_gain(Bus bus, float gain);
    float bus_gain(Bus bus) const;
    // Whether a bus of that name exists ("Master", "Effects", "Music").
    static bool has_bus(const std::string& name);

    // ---- Output (audio thread) -----------------------------------------------------------
    // Fills out with `frames` interleaved stereo frames, clipped to -1..1.
    void mix(float* out, size_t frames);

private:
    mutable std::mutex _lock;
    std::vector<Voice> _voices;
    std::unique_ptr<MusicSource> _music;
    float _gain[3] = {1, 1, 1};
    VoiceId _next = 1;
    std::vector<float> _scratch;
};

}  // namespace engine
