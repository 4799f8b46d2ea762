// ui/app_settings: the save file as the shell uses it, the player's settings, the music, the
// install id, the usage ping and the reporting of the best solo score.
//
// The store is opened once at start-up; every save_value writes the whole file, so progress is
// on disk as soon as it changes (after start-up on the store's writer thread, a moment later,
// and at the latest when the game stops). The sound switch governs the cues and, with the
// music switch, the music; the music follows the screen every frame. Network reports never
// wait in a frame: they run as tasks of the shell and their replies come back later.
#include <algorithm>
#include <filesystem>
#include <random>

#include "engine/build_info.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/text_util.h"
#include "game/companion_roster.h"
#include "ui/app.h"
#include "engine/data_files.h"

using namespace engine;

namespace {

constexpr double PING_EVERY_MS = 20 * 60 * 1000;
constexpr std::string_view ID_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

SaveValue on_off(bool on) { return SaveValue(std::string(on ? "on" : "off")); }

}  // namespace

// ---- The save file -------------------------------------------------------------------------------

void VantuApp::_open_store(Platform& p) {
    const std::string path = _cfg.save_path.empty() ? p.data_dir() + "lumbrel.cfg" : _cfg.save_path;
    _store = std::make_unique<AppSaveStore>(path);
    const AppSaveStore::Opened opened = _store->open();
    if (!opened.kept_as.empty()) _store_notice = "Save file was damaged: a copy is kept";
    // The first start after the file's rename takes the progress of the old file, once: the
    // new file exists from then on.
    const std::filesystem::path old = std::filesystem::path(path).parent_path() / "marrowby.cfg";
    std::error_code ec;
    if (opened.status == LoadStatus::MISSING && std::filesystem::exists(old, ec)) _store->copy_from_old(old.string());
}

void VantuApp::save_value(std::string_view key, const SaveValue& value) {
    _store->store_value(key, value);
    _check_save_written();
    // The write met values another copy of the game had saved meanwhile and merged them: the
    // game goes on from the merged values, or its next write would take them back.
    if (_store->take_news()) _take_save_from_store();
}

bool VantuApp::focused_text_field(Platform& p, Rect& where) {
    (void)p;
    if (!_lobby || !_lobby->visible() || _lobby->focus().empty()) return false;
    for (const LobbyView::Item& it : _lobby->items()) {
        if (it.kind == LobbyView::Item::FIELD && it.id == _lobby->focus()) {
            where = it.rect;
            return true;
        }
    }
    return false;
}

void VantuApp::saved_elsewhere(Platform& p) {
    (void)p;
    if (_store && _play && _store->reload()) _take_save_from_store();
}

// Progress, the chosen companion and the sound settings as the store now holds them.
void VantuApp::_take_save_from_store() {
    _play->load_save(*_store);
    _play->companion_id = std::string(
        CompanionRoster::by_id(_store->read_text(CompanionRoster::SAVE_KEY, CompanionRoster::DEFAULT)).id);
    _read_sound_settings();
    _sfx->enabled = _sound;
    _sfx->volume = _effects_volume();
    _music->set_volume(_music_pct / 100.0);
    _push_audio_state();
    sync_ui();
}

// Writes after start-up land on the writer thread: the shell looks every frame whether the
// latest one failed.
void VantuApp::_check_save_written() {
    if (_store->write_ok() || _write_fail_told) return;
    // Said once: the values stay in memory and every later change tries the file again.
    _write_fail_told = true;
    log_error("save: cannot write " + _store->path() + "; progress is kept only until the game closes");
    toast("Progress cannot be saved");
}

void VantuApp::save_value(std::string_view key, std::string_view value) { save_value(key, SaveValue(std::string(value))); }

std::optional<SaveValue> VantuApp::load_value(std::string_view key) const { return _store->load_value(key); }

// ---- Settings ------------------------------------------------------------------------------------

// Sound starts off until the player switches it on, as the saved default says.
void VantuApp::_read_sound_settings() {
    _sound = _store->read_text("lumbrel-nature-sound", "off") == "on";
    _music_flag = _store->read_text("lumbrel-music", "on") != "off";
    _music_pct = int(std::clamp(_store->read_int("lumbrel-ambience", 15), int64_t{0}, int64_t{100}));
    _vibration = _store->read_text("lumbrel-vibration", "on") != "off";
}

float VantuApp::_effects_volume() const {
    return float(std::clamp(_store->read_int("lumbrel-effects", 50), int64_t{0}, int64_t{100}) / 100.0);
}

void VantuApp::_load_settings(Platform& p) {
    _read_sound_settings();
    // Rendering every clip ahead takes a worker thread; without one it waits for the frames after
    // the first (_work_off_backlog).
    _audio_backlog = !has_worker_threads();
    _sfx = std::make_unique<ProtoAudio>(p.audio(), ProtoAudio::Options{.warm_up = !_audio_backlog, .before_render = {}});
    _sfx->enabled = _sound;
    _sfx->volume = _effects_volume();
    _sfx_link = std::make_unique<ProtoAudioLink>(*_sfx);
    _music = std::make_unique<Music>(p.audio(), _cfg.data_dir);
    _music->set_volume(_music_pct / 100.0);
}

void VantuApp::_push_audio_state() {
    _modal_view.install_id = usage_ping_on() ? _install_id : "";
    _modal_view.sound_on = _sound;
    _modal_view.music_on = _music_flag;
    _modal_view.music_pct = _music_pct;
    _modal_view.vibration_on = _vibration;
}

void VantuApp::_toggle_sound() {
    _sound = !_sound;
    _sfx->enabled = _sound;
    save_value("lumbrel-nature-sound", on_off(_sound));
    if (_sound) _sfx->play("toggle");
    _push_audio_state();
}

void VantuApp::_set_music_flag(bool on) {
    _music_flag = on;
    save_value("lumbrel-music", on_off(on));
    _push_audio_state();
}

// Raising the volume from the slider also switches the music on; a volume of 0 leaves the switch.
void VantuApp::_set_music_pct(int pct) {
    _music_pct = std::clamp(pct, 0, 100);
    _music->set_volume(_music_pct / 100.0);
    save_value("lumbrel-ambience", SaveValue(int64_t{_music_pct}));
    if (_music_pct > 0 && !_music_flag) _set_music_flag(true);
    _push_audio_state();
}

void VantuApp::_toggle_vibration() {
    _vibration = !_vibration;
    save_value("lumbrel-vibration", on_off(_vibration));
    if (_vibration) buzz({15});
    _push_audio_state();
}

void VantuApp::buzz(const BuzzPattern& pattern) {
    if (!_vibration || _platform == nullptr) return;
    _buzzer.buzz(*_platform, pattern);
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
void VantuApp::_prefetch_music() {
    const int world = std::clamp(_play->world_index, 0, 3);
    if (_stats.frames <= PREFETCH_AFTER_FRAMES || world == _music_fetched_for) return;
    for (const char* track : {"solo", WORLD_TRACKS[world], "race"}) {
        if (engine::request_data_file(_cfg.data_dir + Music::disk_file_of(track)) == engine::DataFile::COMING) return;
    }
    _music_fetched_for = world;
}

// The world's track while playing, silence while paused or with the sound switched off.
void VantuApp::_sync_music(double dt) {
    _prefetch_music();
    const Mode mode = _play->mode();
    const bool live = _sound && _music_flag && mode != Mode::pause;
    if (!live) {
        if (_music->playing()) _music->stop();
    } else {
        const bool menu = mode_in(mode, {Mode::home, Mode::map, Mode::settings, Mode::customize, Mode::help});
        const char* track = _play->racing() ? "race" : menu ? "solo" : WORLD_TRACKS[std::clamp(_play->world_index, 0, 3)];
        // On the web the tracks stream in after the first frame; a track starts once it is here.
        const std::string file = _cfg.data_dir + Music::disk_file_of(track);
        if (engine::request_data_file(file) != engine::DataFile::COMING) {
            _music->set_track(track);
            if (!_music->playing()) _music->start();
        }
    }
    _music->frame(dt);
}

// ---- Install id and usage ping -------------------------------------------------------------------

bool VantuApp::usage_ping_on() { return usage_ping_enabled(); }

// Six characters without the look-alikes I, O, 0 and 1, drawn once and kept. The game's own
// random source is left alone: seeded runs must deal the same colours with or without an id.
std::string VantuApp::_make_install_id() {
    const std::string saved = _store->read_text("lumbrel-install-id", "");
    if (utf8_length(saved) == 6) return saved;
    std::random_device device;
    std::uniform_int_distribution<size_t> pick(0, ID_ALPHABET.size() - 1);
    std::string id;
    for (int i = 0; i < 6; ++i) id += ID_ALPHABET[pick(device)];
    save_value("lumbrel-install-id", SaveValue(id));
    return id;
}

void VantuApp::_ping_server() {
    if (!usage_ping_on() || !_phone || _install_id.empty()) return;
    const double now = now_ms();
    if (now - _last_ping < PING_EVERY_MS) return;
    _last_ping = now;
    nlohmann::json body{{"id", _install_id}, {"v", std::string(version_text())}, {"p", lower_ascii(os_name())}};
    _tasks.start(_post_ping(_duel->client, std::move(body)));
}

void VantuApp::resumed(Platform& p) {
    (void)p;
    _ping_server();
}

// ---- The best score on the leaderboard -----------------------------------------------------------

Task<void> VantuApp::_post_ping(VantuRoomClient& client, nlohmann::json body) {
    co_await client.post("ping", std::move(body));  // the reply is not needed
}

void VantuApp::report_score() { _tasks.start(send_score(false)); }

// Request bodies are built outside the coroutines (GCC 12 cannot keep the string literals of a
// braced JSON initializer inside a coroutine frame).
Task<void> VantuApp::send_score(bool force) {
    const std::string name(trim_view(_lobby->player_name()));
    const int64_t best = _play->best;
    const bool usable = utf8_length(name) >= 2 && lower_ascii(name) != "player" && best > 0;
    if (!usable || (!force && best == _reported_best)) return _post_score({}, 0);
    // Marked before sending, so a save while this one waits does not send the same best again.
    _reported_best = best;
    return _post_score(nlohmann::json{{"name", name}, {"best", best}, {"level", _play->unlocked}}, best);
}

Task<void> VantuApp::_post_score(nlohmann::json body, int64_t best) {
    if (best <= 0) co_return;
    const nlohmann::json reply = co_await _duel->client.post("board/score", std::move(body));
    // A failed report is sent again at the next chance, unless a newer best went out meanwhile.
    if (reply.contains("error") && _reported_best == best) _reported_best = -1;
}
