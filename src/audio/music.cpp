#include "audio/music.h"

#include <algorithm>
#include <cmath>

#include "engine/image.h"

namespace {

// The name the build writes a track under: MP3 names of the table come as Ogg files.
std::string file_on_disk(std::string_view file) {
    std::string path(file);
    if (path.size() > 4 && path.ends_with(".mp3")) path.replace(path.size() - 4, 4, ".ogg");
    return path;
}

}  // namespace

std::unique_ptr<engine::MusicSource> MusicStream::open() const {
    if (missing()) return nullptr;
    return engine::open_vorbis_memory(*_bytes, true);
}

Music::Music(engine::AudioMixer& mixer, std::string data_root)
    : _data_root(std::move(data_root)), _deck(mixer) {}

std::string Music::disk_file_of(std::string_view name) {
    const std::string_view file = file_of(name);
    return file.empty() ? std::string() : file_on_disk(file);
}

std::string_view Music::file_of(std::string_view name) {
    for (const auto& [track, file] : TRACK_FILES) {
        if (track == name) return file;
    }
    return {};
}

double Music::gain_of(std::string_view name) {
    for (const auto& [track, gain] : GAIN) {
        if (track == name) return gain;
    }
    return 1.0;
}

void Music::start() {
    if (_playing) return;
    _playing = true;
    _sound(_track);
}

void Music::stop() { _playing = false; }

void Music::set_track(std::string_view next) {
    if (file_of(next).empty() || next == _track) return;
    _track = std::string(next);
    if (_playing) _sound(_track);
}

void Music::set_volume(double v) {
    _volume = std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0);
    if (!_playing) return;
    // A moved slider is heard at once; fades are for changes the player did not ask for.
    if (auto it = _tracks.find(_track); it != _tracks.end()) {
        it->second.level = _target(_track);
        _apply_gain(_track, it->second);
    }
}

void Music::duck(bool on) { _ducked = on; }

void Music::frame(double dt) {
    // The same rate for every level: full scale over the fade time, scaled by the volume so the
    // fade takes the same time at any volume (with a floor, so it ends even at volume 0).
    const double rate = std::max(_volume, 0.01) * std::max(dt, 0.0);
    for (auto& [name, t] : _tracks) {
        const double goal = _target(name);
        if (t.level < goal) t.level = std::min(goal, t.level + rate / FADE_IN);
        else if (t.level > goal) t.level = std::max(goal, t.level - rate / FADE_OUT);
        _apply_gain(name, t);
    }
    for (auto it = _tracks.begin(); it != _tracks.end();) {
        Track& t = it->second;
        const bool current = it->first == _track;
        const bool finished = t.level <= 0 && _target(it->first) <= 0;
        if (finished && (!current || !_playing) && t.sounding) {
            _deck.stop(t.channel);
            t.sounding = false;
        }
        if (finished && !current) {
            _deck.close(t.channel);
            _streams.erase(it->first);
            it = _tracks.erase(it);
        } else {
            ++it;
        }
    }
}

std::shared_ptr<const MusicStream> Music::stream_for(std::string_view name) {
    if (auto it = _streams.find(name); it != _streams.end()) return it->second;
    const std::string_view file = file_of(name);
    if (file.empty()) return nullptr;
    const std::string path = _data_root + "/" + file_on_disk(file);
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    if (auto read = engine::read_file_bytes(path)) {
        bytes = std::make_shared<const std::vector<uint8_t>>(std::move(*read));
    }
    auto stream = std::make_shared<const MusicStream>(path, std::move(bytes));
    _streams.emplace(std::string(name), stream);
    return stream;
}

bool Music::has_player(std::string_view name) const { return _find(name) != nullptr; }

double Music::level_of(std::string_view name) const {
    const Track* t = _find(name);
    return t ? t->level : 0.0;
}

float Music::player_gain(std::string_view name) const {
    const Track* t = _find(name);
    return t ? _deck.gain(t->channel) : 0.0f;
}

bool Music::sounding(std::string_view name) const {
    const Track* t = _find(name);
    return t && t->sounding;
}

size_t Music::position(std::string_view name) const {
    const Track* t = _find(name);
    return t ? _deck.position(t->channel) : 0;
}

double Music::_target(const std::string& name) const {
    if (!_playing || name != _track) return 0;
    return _ducked ? _volume * DUCK : _volume;
}

Music::Track& Music::_player(const std::string& name) {
    auto it = _tracks.find(name);
    if (it != _tracks.end()) return it->second;
    // A new player starts inaudible, at -80 dB, and rises with its level.
    Track& t = _tracks[name];
    t.channel = _deck.open(static_cast<float>(SILENT));
    return t;
}

void Music::_sound(const std::string& name) {
    Track& t = _player(name);
    if (t.sounding) return;
    // A stopped player restarts from the beginning; a missing file gives silence.
    _deck.play(t.channel, stream_for(name)->open());
    t.sounding = true;
}

void Music::_apply_gain(const std::string& name, const Track& t) {
    _deck.set_gain(t.channel, static_cast<float>(std::max(t.level * gain_of(name), SILENT)));
}

const Music::Track* Music::_find(std::string_view name) const {
    auto it = _tracks.find(name);
    return it == _tracks.end() ? nullptr : &it->second;
}
