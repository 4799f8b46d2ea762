// ui/app_settings: the save file, the settings switches, the music and the install id.
#include "ui/app_settings.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include "engine/build_info.h"
#include "engine/data_files.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/text_util.h"
#include "ui/modal_view.h"

using namespace engine;

namespace {

constexpr std::string_view ID_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

SaveValue on_off(bool on) { return SaveValue(std::string(on ? "on" : "off")); }

}  // namespace

// ---- The save file -------------------------------------------------------------------------------

void AppSettings::open(Platform& p, const std::string& save_path) {
    const std::string path = save_path.empty() ? p.data_dir() + "lumbrel.cfg" : save_path;
    _store = std::make_unique<AppSaveStore>(path);
    const AppSaveStore::Opened opened = _store->open();
    if (!opened.kept_as.empty()) _notice = "Save file was damaged: a copy is kept";
    // The first start after the file's rename takes the progress of the old file, once: the
    // new file exists from then on.
    const std::filesystem::path old = std::filesystem::path(path).parent_path() / "marrowby.cfg";
    std::error_code ec;
    if (opened.status == LoadStatus::MISSING && std::filesystem::exists(old, ec)) _store->copy_from_old(old.string());
}

void AppSettings::save_value(std::string_view key, const SaveValue& value) {
    _store->store_value(key, value);
    check_written();
    // The write met values another copy of the game had saved meanwhile and merged them: the
    // game goes on from the merged values, or its next write would take them back.
    if (_store->take_news() && merged) merged();
}

bool AppSettings::reload() {
    if (!_store || !_store->reload()) return false;
    reread_switches();
    return true;
}

void AppSettings::reread_switches() {
    _read_switches();
    if (_sfx) {
        _sfx->enabled = _sound;
        _sfx->volume = _effects_volume();
    }
    if (_music) _music->set_volume(_music_pct / 100.0);
}

void AppSettings::_read_switches() {
    _sound = _store->read_text("lumbrel-nature-sound", "off") == "on";
    _music_flag = _store->read_text("lumbrel-music", "on") != "off";
    _music_pct = int(std::clamp(_store->read_int("lumbrel-ambience", 15), int64_t{0}, int64_t{100}));
    _vibration = _store->read_text("lumbrel-vibration", "on") != "off";
}

float AppSettings::_effects_volume() const {
    return float(std::clamp(_store->read_int("lumbrel-effects", 50), int64_t{0}, int64_t{100}) / 100.0);
}

// Writes after start-up land on the writer thread: the shell looks every frame whether the
// latest one failed.
void AppSettings::check_written() {
    if (_store->write_ok() || _write_fail_told) return;
    // Said once: the values stay in memory and every later change tries the file again.
    _write_fail_told = true;
    log_error("save: cannot write " + _store->path() + "; progress is kept only until the game closes");
    if (told) told("Progress cannot be saved");
}

// ---- Settings ------------------------------------------------------------------------------------

// Sound starts off until the player switches it on, as the saved default says.
void AppSettings::load(Platform& p, bool warm_up) {
    _read_switches();
    _sfx = std::make_unique<ProtoAudio>(p.audio(), ProtoAudio::Options{.warm_up = warm_up, .before_render = {}});
    _sfx->enabled = _sound;
    _sfx->volume = _effects_volume();
    _sfx_link = std::make_unique<ProtoAudioLink>(*_sfx);
    _music = std::make_unique<Music>(p.audio(), _data_dir);
    _music->set_volume(_music_pct / 100.0);
}

void AppSettings::show_in(ModalView& dialog) const {
    dialog.install_id = usage_ping_on() ? _install_id : "";
    dialog.sound_on = _sound;
    dialog.music_on = _music_flag;
    dialog.music_pct = _music_pct;
    dialog.vibration_on = _vibration;
}

void AppSettings::toggle_sound() {
    _sound = !_sound;
    _sfx->enabled = _sound;
    save_value("lumbrel-nature-sound", on_off(_sound));
    if (_sound) _sfx->play("toggle");
}

void AppSettings::set_music_flag(bool on) {
    _music_flag = on;
    save_value("lumbrel-music", on_off(on));
}

void AppSettings::set_music_pct(int pct) {
    _music_pct = std::clamp(pct, 0, 100);
    _music->set_volume(_music_pct / 100.0);
    save_value("lumbrel-ambience", SaveValue(int64_t{_music_pct}));
    if (_music_pct > 0 && !_music_flag) set_music_flag(true);
}

bool AppSettings::toggle_vibration() {
    _vibration = !_vibration;
    save_value("lumbrel-vibration", on_off(_vibration));
    return _vibration;
}

void AppSettings::release_players() {
    _music.reset();
    _sfx_link.reset();
    _sfx.reset();
}

namespace {

// The track of each world's levels.
constexpr const char* WORLD_TRACKS[4] = {"race", "reef", "snow", "beach"};
// The frame after which the music starts coming in: the first frames keep the connection to
// what they show.
constexpr int PREFETCH_AFTER_FRAMES = 10;

}  // namespace

// On the web the music is not in the start-up package. Soon after the first frame the tracks
// the player can hear next (the menus', the current world's, the race's) are fetched one at a
// time, so a track is usually here by the time music is switched on instead of starting late.
// A later world's track comes the same way once its world is reached. On the desktop every
// file is READY at once and this costs a few lookups per world.
void AppSettings::_prefetch_music(int world_index, int frames) {
    const int world = std::clamp(world_index, 0, 3);
    if (frames <= PREFETCH_AFTER_FRAMES || world == _music_fetched_for) return;
    for (const char* track : {"solo", WORLD_TRACKS[world], "race"}) {
        if (engine::request_data_file(_data_dir + Music::disk_file_of(track)) == engine::DataFile::COMING) return;
    }
    _music_fetched_for = world;
}

// The world's track while playing, silence while paused or with the sound switched off.
void AppSettings::sync_music(double dt, Mode mode, bool racing, int world_index, int frames) {
    _prefetch_music(world_index, frames);
    const bool live = _sound && _music_flag && mode != Mode::pause;
    if (!live) {
        if (_music->playing()) _music->stop();
    } else {
        const bool menu = mode_in(mode, {Mode::home, Mode::map, Mode::settings, Mode::customize, Mode::help});
        const char* track = racing ? "race" : menu ? "solo" : WORLD_TRACKS[std::clamp(world_index, 0, 3)];
        // On the web the tracks stream in after the first frame; a track starts once it is here.
        const std::string file = _data_dir + Music::disk_file_of(track);
        if (engine::request_data_file(file) != engine::DataFile::COMING) {
            _music->set_track(track);
            if (!_music->playing()) _music->start();
        }
    }
    _music->frame(dt);
}

// ---- Install id ------------------------------------------------------------------------------------

bool AppSettings::usage_ping_on() { return usage_ping_enabled(); }

// Six characters without the look-alikes I, O, 0 and 1, drawn once and kept. The game's own
// random source is left alone: seeded runs must deal the same colours with or without an id.
const std::string& AppSettings::make_install_id() {
    const std::string saved = _store->read_text("lumbrel-install-id", "");
    if (utf8_length(saved) == 6) {
        _install_id = saved;
        return _install_id;
    }
    std::random_device device;
    std::uniform_int_distribution<size_t> pick(0, ID_ALPHABET.size() - 1);
    std::string id;
    for (int i = 0; i < 6; ++i) id += ID_ALPHABET[pick(device)];
    save_value("lumbrel-install-id", SaveValue(id));
    _install_id = id;
    return _install_id;
}
