// ui/app_settings: the save file as the shell uses it, the player's settings and the music.
//
// The store is opened once at start-up; every save_value writes the whole file at once, so
// progress is on disk as soon as it changes. The sound switch governs the cues and, with the
// music switch, the music; the music follows the screen every frame.
#include <algorithm>

#include "ui/app.h"

using namespace engine;

// Sound starts off until the player switches it on, as the saved default says.
void VantuApp::_load_settings(Platform& p) {
    _sound = _store->read_text("lumbrel-nature-sound", "off") == "on";
    _music_flag = _store->read_text("lumbrel-music", "on") != "off";
    _sfx = std::make_unique<ProtoAudio>(p.audio());
    _sfx->enabled = _sound;
    _sfx->volume = float(std::clamp(_store->read_int("lumbrel-effects", 50), int64_t{0}, int64_t{100}) / 100.0);
    _sfx_link = std::make_unique<ProtoAudioLink>(*_sfx);
    _music = std::make_unique<Music>(p.audio(), _cfg.data_dir);
    _music->set_volume(std::clamp(_store->read_int("lumbrel-ambience", 15), int64_t{0}, int64_t{100}) / 100.0);
}

void VantuApp::save_value(std::string_view key, const SaveValue& value) { _store->store_value(key, value); }

void VantuApp::save_value(std::string_view key, std::string_view value) {
    _store->store_value(key, SaveValue(std::string(value)));
}

void VantuApp::_toggle_sound() {
    _sound = !_sound;
    _sfx->enabled = _sound;
    save_value("lumbrel-nature-sound", SaveValue(std::string(_sound ? "on" : "off")));
    if (_sound) _sfx->play("toggle");
    toast(_sound ? "Sound on" : "Sound off");
}

// The world's track while playing, silence while paused or with the sound switched off.
void VantuApp::_sync_music(double dt) {
    const std::string& mode = _play->mode;
    const bool live = _sound && _music_flag && mode != "pause";
    if (!live) {
        if (_music->playing()) _music->stop();
    } else {
        static constexpr const char* WORLD_TRACKS[4] = {"race", "reef", "snow", "beach"};
        const bool menu = mode == "home" || mode == "map" || mode == "settings" || mode == "customize" || mode == "help";
        const char* track = _play->racing() ? "race" : menu ? "solo" : WORLD_TRACKS[std::clamp(_play->world_index, 0, 3)];
        _music->set_track(track);
        if (!_music->playing()) _music->start();
    }
    _music->frame(dt);
}
