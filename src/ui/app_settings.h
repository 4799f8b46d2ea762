#pragma once
// ui/app_settings: the player's progress file and settings, as the app shell keeps them.
//
// AppSettings owns the save store (ui/app_store), the settings switches (sound, music and its
// volume, vibration), the two sound players they govern (the cue player ProtoAudio with its
// link for the play controller, and the music), and the install id. The shell creates one,
// opens the file first thing at start-up, then load()s the switches; from then on every
// save_value writes the whole file, so progress is on disk as soon as it changes (after
// start-up on the store's writer thread, a moment later, and at the latest when the game stops).
//
// The sound switch governs the cues and, with the music switch, the music; sync_music() makes
// the music follow the screen every frame: the menus' track on home, the map and the menu
// dialogs, the world's track in a level, the race's in a race, silence while paused.
//
// Saved keys: "lumbrel-nature-sound", "lumbrel-music", "lumbrel-ambience" (music volume,
// percent), "lumbrel-effects" (cue volume, percent), "lumbrel-vibration" ("on"/"off") and
// "lumbrel-install-id".
//
// Failures: a damaged file is kept beside itself and notice() says so once; a file that cannot
// be written keeps the values for the run, and `told` hears it once (the shell's toast).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "audio/music.h"
#include "audio/proto_audio.h"
#include "engine/platform.h"
#include "game/navigation.h"
#include "game/proto_audio_link.h"
#include "game/save_store.h"
#include "ui/app_store.h"

class ModalView;

class AppSettings {
public:
    explicit AppSettings(std::string data_dir) : _data_dir(std::move(data_dir)) {}

    // Where a failure the player should know of is said ("Progress cannot be saved").
    std::function<void(std::string_view)> told;

    // ---- The save file ---------------------------------------------------------------------------
    // Opens the file (save_path, or "lumbrel.cfg" in the platform's per-user folder); the first
    // start after the file's rename takes the progress of the old "marrowby.cfg", once.
    void open(engine::Platform& p, const std::string& save_path);
    // What opening found that the player should hear ("Save file was damaged: a copy is kept"),
    // or "".
    const std::string& notice() const { return _notice; }
    AppSaveStore& store() { return *_store; }
    const AppSaveStore& store() const { return *_store; }
    bool is_open() const { return _store != nullptr; }
    // Stores the value and writes the file.
    void save_value(std::string_view key, const SaveValue& value);
    std::optional<SaveValue> load_value(std::string_view key) const { return _store->load_value(key); }
    // Looks whether the latest write failed and says it once (every frame, and after each save).
    void check_written();
    // Told when a write merged in values another copy of the game had saved meanwhile (a second
    // tab): the shell then takes the game's state from the store again.
    std::function<void()> merged;
    // Takes the file as another copy left it, switches included: true when anything changed.
    bool reload();
    // Reads the switches from the store again and applies them to the players.
    void reread_switches();

    // ---- The switches and the players ---------------------------------------------------------
    // Reads the switches and makes the players; warm_up renders every cue ahead on a worker
    // thread (without one the shell warms them a few a frame).
    void load(engine::Platform& p, bool warm_up);
    bool sound() const { return _sound; }
    bool music_on() const { return _music_flag; }
    int music_pct() const { return _music_pct; }
    bool vibration() const { return _vibration; }
    void toggle_sound();
    void set_music_flag(bool on);
    // Raising the volume also switches the music on; a volume of 0 leaves the switch.
    void set_music_pct(int pct);
    // Flips vibration; true when it is now on.
    bool toggle_vibration();
    // Gives the settings dialog what it shows: the switches, the volume, the install id.
    void show_in(ModalView& dialog) const;
    // The music for this moment of the game (see the header); frames: the frames drawn so far.
    void sync_music(double dt, Mode mode, bool racing, int world_index, int frames);
    ProtoAudio& sfx() { return *_sfx; }
    ProtoAudioLink* sfx_link() { return _sfx_link.get(); }
    Music& music() { return *_music; }
    // Lets the players go (the music first, then the cues' link and player), before the mixer.
    void release_players();

    // ---- Install id ------------------------------------------------------------------------------
    // The saved id, or six new characters without look-alikes, saved at once.
    const std::string& make_install_id();
    const std::string& install_id() const { return _install_id; }
    // The build lets the usage ping go out (and shows the install id in settings).
    static bool usage_ping_on();

private:
    void _prefetch_music(int world_index, int frames);
    void _read_switches();
    float _effects_volume() const;

    std::string _data_dir;
    std::unique_ptr<AppSaveStore> _store;
    std::string _notice;
    bool _write_fail_told = false;
    std::unique_ptr<ProtoAudio> _sfx;
    std::unique_ptr<ProtoAudioLink> _sfx_link;
    std::unique_ptr<Music> _music;
    bool _sound = false;  // the sound switch (cues, and with the music switch, music)
    bool _music_flag = true;
    int _music_pct = 15;
    int _music_fetched_for = -1;  // the world whose tracks have all come (or failed) on the web
    bool _vibration = true;
    std::string _install_id;
};
