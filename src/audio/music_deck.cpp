#include "audio/music_deck.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

struct MusicDeck::State {
    struct Line {
        std::unique_ptr<engine::MusicSource> source;
        float gain = 0;      // the gain asked for
        float applied = 0;   // the gain at the end of the last mixed block
        size_t position = 0;
    };
    std::mutex lock;
    std::map<Channel, Line> lines;
    Channel next = 1;
    bool attached = true;  // false once the deck is gone: the output plays silence
    std::vector<float> scratch;  // audio thread only
};

namespace {

// The mixer's copy of the deck: reads every channel into one stereo block.
class DeckOutput final : public engine::MusicSource {
public:
    explicit DeckOutput(std::shared_ptr<MusicDeck::State> state) : _state(std::move(state)) {}

    size_t read(float* stereo, size_t frames) override {
        std::fill(stereo, stereo + frames * 2, 0.0f);
        std::vector<std::unique_ptr<engine::MusicSource>> ended;
        {
            std::lock_guard<std::mutex> hold(_state->lock);
            if (!_state->attached) return frames;
            for (auto& [ch, line] : _state->lines) {
                if (line.source && !_mix_line(line, stereo, frames)) ended.push_back(std::move(line.source));
            }
        }
        return frames;  // always full: the deck itself never ends
    }

private:
    // Adds one channel with its gain gliding from the applied to the asked value; false when a
    // stream that does not loop has ended.
    bool _mix_line(MusicDeck::State::Line& line, float* out, size_t frames) {
        std::vector<float>& buf = _state->scratch;
        buf.assign(frames * 2, 0.0f);
        const size_t got = line.source->read(buf.data(), frames);
        const float from = line.applied, to = line.gain;
        const float step = frames > 0 ? (to - from) / static_cast<float>(frames) : 0.0f;
        for (size_t i = 0; i < got; ++i) {
            const float g = from + step * static_cast<float>(i + 1);
            out[2 * i] += buf[2 * i] * g;
            out[2 * i + 1] += buf[2 * i + 1] * g;
        }
        line.applied = to;
        line.position += got;
        return got == frames;
    }

    std::shared_ptr<MusicDeck::State> _state;
};

}  // namespace

MusicDeck::MusicDeck(engine::AudioMixer& mixer) : _mixer(mixer), _state(std::make_shared<State>()) {
    _mixer.play_music(std::make_unique<DeckOutput>(_state));
}

MusicDeck::~MusicDeck() {
    std::map<Channel, State::Line> lines;
    {
        std::lock_guard<std::mutex> hold(_state->lock);
        _state->attached = false;
        lines.swap(_state->lines);
    }
    // The streams are freed here, outside the lock; the detached output would play silence, but
    // the slot is emptied so the mixer stops asking for it.
    _mixer.stop_music();
}

MusicDeck::Channel MusicDeck::open(float gain) {
    std::lock_guard<std::mutex> hold(_state->lock);
    const Channel ch = _state->next++;
    State::Line& line = _state->lines[ch];
    line.gain = line.applied = std::max(0.0f, gain);
    return ch;
}

void MusicDeck::close(Channel ch) {
    std::unique_ptr<engine::MusicSource> old;
    std::lock_guard<std::mutex> hold(_state->lock);
    auto it = _state->lines.find(ch);
    if (it == _state->lines.end()) return;
    old = std::move(it->second.source);
    _state->lines.erase(it);
}

void MusicDeck::play(Channel ch, std::unique_ptr<engine::MusicSource> source) {
    std::lock_guard<std::mutex> hold(_state->lock);
    auto it = _state->lines.find(ch);
    if (it == _state->lines.end()) return;
    source.swap(it->second.source);  // the old decoder leaves with `source`, after the unlock
    it->second.position = 0;
}

void MusicDeck::stop(Channel ch) { play(ch, nullptr); }

void MusicDeck::set_gain(Channel ch, float gain) {
    std::lock_guard<std::mutex> hold(_state->lock);
    auto it = _state->lines.find(ch);
    if (it != _state->lines.end()) it->second.gain = std::max(0.0f, gain);
}

float MusicDeck::gain(Channel ch) const {
    std::lock_guard<std::mutex> hold(_state->lock);
    auto it = _state->lines.find(ch);
    return it == _state->lines.end() ? 0.0f : it->second.gain;
}

size_t MusicDeck::position(Channel ch) const {
    std::lock_guard<std::mutex> hold(_state->lock);
    auto it = _state->lines.find(ch);
    return it == _state->lines.end() ? 0 : it->second.position;
}

bool MusicDeck::has_stream(Channel ch) const {
    std::lock_guard<std::mutex> hold(_state->lock);
    auto it = _state->lines.find(ch);
    return it != _state->lines.end() && it->second.source != nullptr;
}

size_t MusicDeck::channels() const {
    std::lock_guard<std::mutex> hold(_state->lock);
    return _state->lines.size();
}
