#pragma once
// audio/music_deck: several music streams at once, each with its own gain, through the mixer's
// one music slot (and so its "Music" bus). The mixer streams a single track; a cross-fade needs
// two or more sounding together, so the deck is that single track: it mixes its channels.
//
//   MusicDeck deck(mixer);                      // takes over the mixer's music slot
//   auto ch = deck.open(0.0001f);               // a silent channel at a starting gain
//   deck.play(ch, engine::open_vorbis_file(p)); // its stream; null keeps it silent
//   deck.set_gain(ch, 0.8f);                    // linear; above 1 is allowed
//   deck.close(ch);
//
// Gain changes glide linearly across the next mixed block instead of jumping, so a fade driven
// once per frame has no zipper noise. The deck's output always fills the block (silence with no
// channel), so the mixer never mistakes it for an ended track.
// Threads: the calls above are for the frame thread; the mixer's audio thread reads the output.
// They share the channels under the deck's own lock, taken inside the mixer's; decoders are
// freed outside it. Lifetimes: the deck owns the mixer's music slot while it lives (nothing else
// should call play_music) and empties it on destruction; the mixer must outlive the deck. The
// channels live in state shared with the mixer's copy of the output, so the audio thread never
// reads freed memory whatever the order. Failures: calls on unknown channels do nothing.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/audio.h"

class MusicDeck {
public:
    using Channel = uint32_t;  // 0: none

    explicit MusicDeck(engine::AudioMixer& mixer);
    ~MusicDeck();
    MusicDeck(const MusicDeck&) = delete;
    MusicDeck& operator=(const MusicDeck&) = delete;

    // A new channel without a stream, at this linear gain.
    Channel open(float gain);
    // Drops a channel and its stream.
    void close(Channel ch);
    // Gives the channel a stream and plays it from the stream's current position; null: silent.
    void play(Channel ch, std::unique_ptr<engine::MusicSource> source);
    // Drops the channel's stream; the channel stays, silent.
    void stop(Channel ch);
    // Sets the linear gain; the change glides over the next mixed block.
    void set_gain(Channel ch, float gain);
    // The gain last set (0 for an unknown channel).
    float gain(Channel ch) const;
    // Stereo frames the channel's current stream has played (0 after play or stop).
    size_t position(Channel ch) const;
    // Whether the channel has a stream that has not ended.
    bool has_stream(Channel ch) const;
    // Channels open.
    size_t channels() const;

    struct State;

private:
    engine::AudioMixer& _mixer;
    std::shared_ptr<State> _state;
};
