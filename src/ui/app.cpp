#include "ui/app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "engine/engine.h"
#include "engine/image.h"
#include "engine/text_util.h"
#include "rules/solo_rules.h"
#include "tools/capture_app.h"

using namespace engine;

namespace {

constexpr float W = 400, H = 711;
constexpr double TOP = 24, R = 19;
const Color NAVY = hex("#0B1D4D");
const Color GOLD = hex("#FFC83D");

// Per world art key: the ledge picture's aspect and how much of it stands above the launcher's
// base line.
struct LedgeRow {
    const char* key;
    double aspect, rise;
};
constexpr LedgeRow LEDGE[4] = {{"day", 900.0 / 306, 0.29}, {"night", 900.0 / 307, 0.26},
                               {"fp", 900.0 / 270, 0.15}, {"lcc", 900.0 / 270, 0.15}};

const LedgeRow& ledge_row(const std::string& key) {
    for (const LedgeRow& row : LEDGE) if (key == row.key) return row;
    return LEDGE[0];
}

Color wall_top(const std::string& key) {
    if (key == "night") return hex("#1d1456");
    if (key == "fp") return hex("#9fd8ff");
    if (key == "lcc") return hex("#3a1a12");
    return hex("#ff9cc9");
}

// Draws a picture into rect: "cover" crops to fill (centred, or from the top), else stretches;
// the rectangle is zoomed about its centre and moved by offset.
void draw_cover(Canvas& c, const Picture& pic, const Rect& rect, bool cover, bool top_anchor, Vec2 offset,
                float zoom, float opacity) {
    if (!pic.valid() || rect.empty()) return;
    Rect src{0, 0, float(pic.width()), float(pic.height())};
    if (cover) {
        const float s = std::max(rect.w / pic.width(), rect.h / pic.height());
        const float sw = rect.w / s, sh = rect.h / s;
        src = {(pic.width() - sw) / 2, top_anchor ? 0 : (pic.height() - sh) / 2, sw, sh};
    }
    const Rect dst{rect.x + rect.w / 2 * (1 - zoom) + offset.x, rect.y + rect.h / 2 * (1 - zoom) + offset.y,
                   rect.w * zoom, rect.h * zoom};
    c.draw_picture_region(pic, src, dst, WHITE.faded(opacity));
}

Picture load_picture(Canvas& c, const std::string& path) {
    const auto img = load_image(path);
    return img ? c.make_picture(*img) : Picture{};
}

// The multiply tint: each stop mixed halfway-plus toward white so the top darkens gently.
Picture tint_gradient(Canvas& c, bool night) {
    std::vector<Color> cols;
    std::vector<float> stops;
    if (night) {
        cols = {hex("#5c44be"), hex("#a493ec"), WHITE, WHITE};
        stops = {0, 0.45f, 0.78f, 1};
    } else {
        cols = {hex("#2a62dc"), hex("#5a97ff"), hex("#86b8ff"), hex("#c9deff"), WHITE, WHITE};
        stops = {0, 0.3f, 0.55f, 0.72f, 0.86f, 1};
    }
    for (Color& col : cols) col = {1 + 0.55f * (col.r - 1), 1 + 0.55f * (col.g - 1), 1 + 0.55f * (col.b - 1), 1};
    return c.make_picture(linear_gradient(4, 256, cols, stops));
}

TextStyle style(float size, Color colour) {
    TextStyle st;
    st.size = size;
    st.color = colour;
    return st;
}

}  // namespace

// The world's pictures and the gradients made from them, loaded on a world change.
struct VantuApp::Art {
    std::string key;
    Picture scene, ledge, fore, wall;
    Picture tint_day, tint_night, wash;
};

VantuApp::VantuApp(AppConfig config) : _cfg(std::move(config)), _pilot(_cfg.seed) {}
VantuApp::~VantuApp() = default;

// ---- Start-up ----------------------------------------------------------------------------------

void VantuApp::start(Platform& p) {
    Canvas& c = p.canvas();
    _store = std::make_unique<AppSaveStore>(_cfg.save_path.empty() ? p.data_dir() + "lumbrel.cfg" : _cfg.save_path);
    _store->load();
    _board_view.sprites().warm(c);

    // The font kinds of the kit are not installed as TrueType yet; the system's bold face stands in.
    if (auto path = find_system_font("DejaVu Sans", 700)) _title = load_font(*path);
    if (auto path = find_system_font("DejaVu Sans", 600)) _bold = load_font(*path);
    if (!_bold) _bold = _title;

    _art = std::make_unique<Art>();
    _art->tint_day = tint_gradient(c, false);
    _art->tint_night = tint_gradient(c, true);
    const Color wash[4] = {hex("#ff60c7"), hex("#ffdf57"), hex("#62edff"), hex("#ff60c7")};
    const float wash_stops[4] = {0, 0.333f, 0.667f, 1};
    _art->wash = c.make_picture(linear_gradient(64, 64, wash, wash_stops, {0.067f, 0.25f}, {0.933f, 0.75f}));

    // Sound starts off until the player switches it on, as the saved default says.
    _sound = _store->read_text("lumbrel-nature-sound", "off") == "on";
    _music_flag = _store->read_text("lumbrel-music", "on") != "off";
    _sfx = std::make_unique<ProtoAudio>(p.audio());
    _sfx->enabled = _sound;
    _sfx->volume = float(std::clamp(_store->read_int("lumbrel-effects", 50), int64_t{0}, int64_t{100}) / 100.0);
    _sfx_link = std::make_unique<ProtoAudioLink>(*_sfx);
    _music = std::make_unique<Music>(p.audio(), _cfg.data_dir);
    _music->set_volume(std::clamp(_store->read_int("lumbrel-ambience", 15), int64_t{0}, int64_t{100}) / 100.0);

    _play = std::make_unique<VantuPlay>();
    _play->app = this;
    _play->audio = _sfx_link.get();
    _play->load_save(*_store);
    _play->companion_id = _store->read_text("qv-companion", "peach");

    _board_view.play = _play.get();
    _board_view.data_dir = _cfg.data_dir;
    _board_view.title_font = _title;
    _board_view.label_font = _bold;
    _hud.title_font = _title;
    _hud.bold_font = _bold;

    // The race server: the command line's, else the one last raced on, else the build's default.
    const std::string server = !_cfg.server.empty() ? _cfg.server
                                                    : _store->read_text("race-server", std::string(VantuRoomClient::LOCAL_SERVER));
    _lobby = std::make_unique<LobbyView>();
    entry_set_text(_lobby->name_input, _store->read_text("race-name", ""));
    entry_set_text(_lobby->server_input, server);
    _lobby->invite_base = server;
#ifndef NDEBUG
    _lobby->set_server_visible(true);
#endif
    _lobby->clipboard = p.clipboard();
    _overlay = std::make_unique<FieldUi>();
    _overlay->play = _play.get();
    _duel = std::make_unique<VantuDuel>(scheduler(), *_play, *this, *_lobby, *_overlay, server);
    _play->duel = _duel.get();
    _lobby->create_requested = [this](const std::string& name, bool bot) { _duel->request_create(name, bot); };
    _lobby->quick_requested = [this](const std::string& name) { _duel->request_quick(name); };
    _lobby->join_requested = [this](const std::string& name, const std::string& code) { _duel->request_join(name, code); };
    _lobby->close_requested = [this] { _duel->leave(); };

    _link_screens();

    _layout(p.logical_size());
    _play->level = std::max(1, _cfg.level);
    _play->start();
    world_changed();
    if (_cfg.home && !_cfg.race_bot) open_home();

    if (_cfg.race_bot) {
        // Straight into a practice race, as if "Practice vs bot" had been pressed in the lobby.
        _duel->show_lobby();
        if (utf8_length(_lobby->player_name()) < 2 || _lobby->player_name() == "Player") {
            entry_set_text(_lobby->name_input, "Racer");
        }
        _lobby->activate("bot");
    }

    if (auto capture = CaptureConfig::from_env()) {
        _capture = std::make_unique<CaptureApp>(*this, p, std::move(*capture));
        _capture->run();
    }
}

// The home screen and the level map. Which one shows is the play controller's mode, the one
// record of what is on screen: "home", "map", or the game's own modes.
void VantuApp::_link_screens() {
    _home = std::make_unique<HomeView>(_cfg.data_dir);
    _map = std::make_unique<MapView>(_cfg.data_dir);
    _home->play_pressed = [this] { open_map(); };
    _home->race_pressed = [this] { _duel->show_lobby(); };
    _map->home_pressed = [this] { open_home(); };
    _map->level_chosen = [this](int n) {
        _play->level = n;
        _play->start(true);
        world_changed();
    };
}

void VantuApp::open_home() {
    close_modal();
    _home->coins = _play->coins;
    _home->level = _play->level;
    _home->companion = _play->companion_id;
    _play->mode = "home";
}

void VantuApp::open_map() {
    _map->coins = _play->coins;
    _map->level = _play->level;
    _map->unlocked = _play->unlocked;
    _map->stars = _play->level_stars;
    _map->companion = _play->companion_id;
    _map->place(_frame_rect);
    _map->open();
    _play->mode = "map";
}

void VantuApp::stop(Platform& p) {
    (void)p;
    _capture.reset();  // its tour holds on to everything below
    // The controller goes before the sound it links to; the players before the mixer.
    if (_duel) _duel.reset();
    if (_play) _play->audio = nullptr;
    _music.reset();
    _sfx_link.reset();
    _sfx.reset();
    _board_view.release();
    _art.reset();
    if (!_cfg.shot.empty()) {
        std::printf("vantu: frames %d, shots fired %d, landed %d, won %d, lost %d, level %d, score %lld, mode %s\n",
                    _stats.frames, _stats.shots_fired, _stats.shots_landed, _stats.levels_won, _stats.levels_lost,
                    _play ? _play->level : 0, _play ? static_cast<long long>(_play->score) : 0LL,
                    _play ? _play->mode.c_str() : "-");
    }
}

// ---- Layout ------------------------------------------------------------------------------------

void VantuApp::_layout(Vec2 window) {
    _window = window;
    const float vw = window.x, vh = window.y;
    float app_h = std::min(vh, 940.0f);
    float app_w = std::min({vw, 480.0f, app_h * 0.5f});
    if (vw < 600) app_w = std::min(vw, 480.0f), app_h = vh;
    _frame_rect = {std::floor((vw - app_w) / 2), std::floor((vh - app_h) / 2), app_w, app_h};
    const bool racing = _play && _play->racing();
    const float top = racing ? HudView::HEIGHT + _hud.inset + 3 : 0;
    _field_rect = {0, top, app_w, app_h - top};
    const float fw = _field_rect.w, fh = _field_rect.h;
    if (fw <= 0 || fh <= 0) return;
    _fit = std::min(fw / W, fh / H);
    _canvas_pos = {(fw - W * _fit) / 2, fh - H * _fit};
}

void VantuApp::resized(Platform& p, Vec2 size) {
    (void)p;
    _layout(size);
}

Vec2 VantuApp::to_plane(Vec2 window) const {
    const Vec2 field = window - Vec2{_frame_rect.x + _field_rect.x, _frame_rect.y + _field_rect.y};
    return (field - _canvas_pos) * (1 / _fit);
}

Vec2 VantuApp::plane_to_window(Vec2 q) const {
    return Vec2{_frame_rect.x + _field_rect.x, _frame_rect.y + _field_rect.y} + _canvas_pos + q * _fit;
}

// ---- Shell links -------------------------------------------------------------------------------

void VantuApp::save_value(std::string_view key, const SaveValue& value) { _store->store_value(key, value); }

void VantuApp::save_value(std::string_view key, std::string_view value) {
    _store->store_value(key, SaveValue(std::string(value)));
}

void VantuApp::world_changed() {
    if (!_art || !_play) return;
    _art->key = _play->world_art;
    _art->scene = {};  // reloaded on the next frame, where the canvas is at hand
}

void VantuApp::close_modal() {
    _modal.clear();
    _hud.dimmed = false;
}

void VantuApp::modal(std::string_view kind, const ModalData& data) {
    _modal = std::string(kind);
    _modal_data = data;
    _play->mode = _modal;
    _pointer = false;
    _play->aiming = false;
    _panel_press = false;
    _hud.dimmed = true;
    if (kind == "win") ++_stats.levels_won;
    if (kind == "loss") ++_stats.levels_lost;
}

void VantuApp::sync_ui() {
    if (!_play) return;
    const VantuPlay& p = *_play;
    _hud.bubbles_left = static_cast<int>(p.board.size());
    _hud.moves_left = p.moves_left;
    // The playfield moves under or out from under the race bar when a race begins or ends.
    const bool flipped = _hud.racing != p.racing();
    _hud.racing = p.racing();
    if (flipped) _layout(_window);
    _hud.level = p.level;
    const int64_t points = std::max<int64_t>(0, p.score - p.level_start_score);
    _hud.score = points;
    _hud.stars = VantuSolo::stars_for(points, p.initial);
    const int64_t n = std::max(1, p.initial);
    _hud.next_star = _hud.stars == 1 ? 260 * n : _hud.stars == 2 ? 620 * n : 0;
}

bool VantuApp::announce(std::string_view text, int tier, bool force) {
    if (!_play || !_gate.admit(_play->now(), force)) return false;
    _announce = {std::string(text), _play->now(), std::clamp(tier, 1, 4)};
    return true;
}

void VantuApp::toast(std::string_view text) {
    if (_play) _toast = {std::string(text), _play->now(), 1};
}

void VantuApp::racing_changed() {
    sync_ui();
    _close_armed_at = -1e9;
    if (_modal == "race-result" && !_play->racing()) close_modal();
}

// Opens the race-result panel, or refreshes what it shows; the play mode is the duel's to set.
void VantuApp::show_race_result(const RaceResult& result) {
    if (_modal != "race-result") {
        _modal = "race-result";
        _pointer = false;
        _play->aiming = false;
        _panel_press = false;
        _result_buttons.cancel();
        _hud.dimmed = true;
    }
    _race_result = result;
}

// ---- Input -------------------------------------------------------------------------------------

void VantuApp::input(Platform& p, const InputEvent& e) {
    if (!_play) return;
    if (_lobby->visible()) {
        // The lobby lies over everything and takes every event while it is shown.
        if (const auto* k = std::get_if<KeyEvent>(&e)) _lobby->key(*k);
        if (const auto* t = std::get_if<TextEvent>(&e)) _lobby->text(*t);
        if (const auto* pe = std::get_if<PointerEvent>(&e)) _lobby->pointer(*pe);
        return;
    }
    if (const auto* k = std::get_if<KeyEvent>(&e)) {
        if (k->down && k->key == Key::ESCAPE && _modal == "race-result") {
            _result_action("close");
            return;
        }
        if (k->down && k->key == Key::ESCAPE) {
            p.quit();
            return;
        }
        if (k->down) _key(*k);
        return;
    }
    if (_play->mode == "home" || _play->mode == "map") {
        // The menus take every pointer and wheel event while they are shown.
        if (const auto* pe = std::get_if<PointerEvent>(&e)) {
            if (_play->mode == "home") _home->pointer(*pe);
            else _map->pointer(*pe);
        }
        if (const auto* w = std::get_if<WheelEvent>(&e); w && _play->mode == "map") _map->wheel(*w);
        return;
    }
    const auto* pe = std::get_if<PointerEvent>(&e);
    if (pe == nullptr || (pe->action != PointerAction::MOTION && pe->button > 1)) return;
    const Vec2 win{pe->x, pe->y};
    const Vec2 frame_p = win - Vec2{_frame_rect.x, _frame_rect.y};
    // The race result acts through its buttons only.
    if (_modal == "race-result") {
        if (pe->action == PointerAction::PRESS) _result_buttons.press(frame_p);
        if (pe->action == PointerAction::MOTION) _result_buttons.move(frame_p);
        if (pe->action == PointerAction::CANCEL) _result_buttons.cancel();
        if (pe->action == PointerAction::RELEASE) {
            if (const auto id = _result_buttons.release(frame_p)) _result_action(*id);
        }
        return;
    }
    // A result or pause panel takes the whole frame: a tap on it continues.
    if (!_modal.empty()) {
        if (pe->action == PointerAction::PRESS) _panel_press = true;
        if (pe->action == PointerAction::RELEASE && _panel_press) {
            _panel_press = false;
            _continue();
        }
        return;
    }
    if (pe->action == PointerAction::PRESS && _hud.hit(frame_p, _frame_rect.w)) {
        // In a race the whole bar takes presses, and only its close button acts.
        const Rect b = _hud.pause_rect(_frame_rect.w);
        const bool on_button = Rect{b.x - 6, b.y - 6, b.w + 12, b.h + 12}.contains(frame_p);
        if (_play->racing()) {
            if (on_button) _close_tapped();
        } else if (_hud.race_hit(frame_p)) {
            if (_play->mode == "play") _duel->show_lobby();
        } else if (_play->mode == "play") {
            modal("pause", {});
        }
        return;
    }
    _field_input(*pe, frame_p - Vec2{_field_rect.x, _field_rect.y});
}

void VantuApp::_field_input(const PointerEvent& e, Vec2 field) {
    VantuPlay& p = *_play;
    const Vec2 q = (field - _canvas_pos) * (1 / _fit);
    const bool can_aim = p.mode == "play" && !p.projectile;
    switch (e.action) {
    case PointerAction::PRESS: {
        if (!can_aim || q.x < 0 || q.x > W) return;
        const double dx = q.x - VantuPlay::NEXT_POD.x, dy = q.y - VantuPlay::NEXT_POD.y;
        if (dx * dx + dy * dy < (VantuPlay::POD_R + 10) * (VantuPlay::POD_R + 10)) {
            p.swap();
            return;
        }
        if (q.y > VantuPlay::ORIGIN.y + 34) return;  // presses below the launcher do nothing
        _pointer = true;
        p.aiming = true;
        p.aim_at(q.x, q.y);
        return;
    }
    case PointerAction::RELEASE:
    case PointerAction::CANCEL: {
        if (!_pointer) return;
        _pointer = false;
        p.aiming = false;
        // Dragging back below the launcher is the way to take a shot back.
        if (e.action == PointerAction::CANCEL || q.y > VantuPlay::ORIGIN.y + 34) {
            toast("Shot cancelled");
            return;
        }
        p.fire();
        return;
    }
    case PointerAction::MOTION:
        // A mouse aims by hovering; a finger only while it is held down.
        if (!can_aim || !(_pointer || e.is_mouse)) return;
        if (q.y < VantuPlay::ORIGIN.y) p.aim_at(q.x, q.y);
        return;
    }
}

void VantuApp::_key(const KeyEvent& k) {
    VantuPlay& p = *_play;
    if (_modal == "race-result") {
        if (!k.repeat && (k.key == Key::SPACE || k.key == Key::ENTER)) _result_action("primary");
        return;
    }
    if (!_modal.empty()) {
        if (!k.repeat && (k.key == Key::SPACE || k.key == Key::ENTER || k.key == Key::P)) _continue();
        return;
    }
    const bool playing = p.mode == "play";
    switch (k.key) {
    case Key::LEFT:
        if (playing) p.angle = std::max(VantuPlay::AIM_MIN, p.angle - 0.055);
        break;
    case Key::RIGHT:
        if (playing) p.angle = std::min(VantuPlay::AIM_MAX, p.angle + 0.055);
        break;
    case Key::SPACE:
        if (playing && !k.repeat) p.fire();
        break;
    case Key::S:
        if (playing) p.swap();
        break;
    case Key::P:
        if (playing && !p.racing()) modal("pause", {});
        break;
    case Key::M:
        if (!k.repeat) _toggle_sound();
        break;
    case Key::R:
        if (playing && !p.racing() && !k.repeat) _duel->show_lobby();
        break;
    default: break;
    }
}

void VantuApp::focus_changed(Platform& p, bool focused) {
    (void)p;
    if (!focused && _play && _play->mode == "play" && !_play->racing() && _modal.empty()) modal("pause", {});
}

// The result panel's tap: the next level after a win, the same level afresh after a loss.
void VantuApp::_continue() {
    VantuPlay& p = *_play;
    const std::string kind = _modal;
    close_modal();
    if (kind == "win") {
        const int world = p.world_index;
        p.level += 1;
        p.level_start_score = p.score;
        p.start();
        if (p.world_index != world) toast("Welcome to " + p.world_name);
        else toast("Welcome to vantu " + std::to_string(p.level));
    } else if (kind == "loss") {
        p.start(true);
    } else {
        p.mode = "play";
    }
    sync_ui();
}

// ---- Frame -------------------------------------------------------------------------------------

void VantuApp::frame(Platform& p, Canvas& c, double dt) {
    dt = std::min(dt, MAX_DT);
    if (_cfg.advance_clock) _cfg.advance_clock(dt * 1000);
    if (_cfg.autoplay) _step_autoplay(p);
    _play->frame(dt);
    _duel->frame();
    _overlay->frame(dt);
    _lobby->frame(dt);
    _screen_ms += dt * 1000;
    if (_play->mode == "map") _map->frame(dt);
    // The race values of the HUD come from the duel controller every frame.
    const RaceHud& race = _duel->hud;
    _hud.race_clock = race.race_clock;
    _hud.rival_name = race.rival_name;
    _hud.rival_left = race.rival_left;
    _hud.my_wins = race.my_wins;
    _hud.rival_wins = race.rival_wins;
    _hud.wins_shown = race.wins_shown;
    if (_modal == "race-result" && _duel->status() != "finished") close_modal();
    if (_lobby->visible() != _text_input) {
        _text_input = _lobby->visible();
        if (_text_input) p.start_text_input();
        else p.stop_text_input();
    }
    _sync_music(dt);
    _count_shots();
    ++_stats.frames;

    // The backgrounds lean against the aim, a little, for depth.
    const bool playing = _play->mode == "play" || _play->mode == "rush";
    const double a = playing ? std::clamp((_play->angle + std::numbers::pi / 2) / (std::numbers::pi / 2), -1.0, 1.0) * 0.8 : 0;
    _parallax = _play->reduced ? 0 : _parallax + (a - _parallax) * std::min(1.0, 3 * dt);
    if (_hud.racing != _play->racing()) {
        sync_ui();
        _layout(_window);
    }

    if (_art && !_art->scene.valid()) {
        const std::string& k = _art->key;
        const std::string root = _cfg.data_dir + "art/painted/";
        _art->scene = load_picture(c, root + "bg-" + k + "-blur.jpg");
        _art->ledge = load_picture(c, root + "layers/ledge-" + k + ".png");
        _art->fore = load_picture(c, root + "layers/fore-" + k + "-blur.png");
        _art->wall = load_picture(c, root + "layers/wall-" + k + ".jpg");
    }
    _draw(c);

    if (_cfg.frames > 0 && !_cfg.shot.empty()) {
        const int n = _stats.frames;
        if (_cfg.every > 0 && n % _cfg.every == 0 && n < _cfg.frames) {
            char name[32];
            std::snprintf(name, sizeof name, "-%04d.png", n);
            std::string path = _cfg.shot;
            if (path.size() > 4 && path.ends_with(".png")) path.resize(path.size() - 4);
            p.save_frame_png(path + name);
        }
        if (n >= _cfg.frames) {
            p.save_frame_png(_cfg.shot, [this](bool ok) { _stats.saved_png = ok; });
            p.quit();
        }
    } else if (_cfg.frames > 0 && _stats.frames >= _cfg.frames) {
        p.quit();
    }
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

void VantuApp::_count_shots() {
    const bool flying = _play->projectile.has_value();
    if (flying && !_had_projectile) ++_stats.shots_fired;
    if (!flying && _had_projectile) ++_stats.shots_landed;
    _had_projectile = flying;
}

void VantuApp::_step_autoplay(Platform& p) {
    const AutoPilot::Step s = _pilot.step(*_play, _play->now());
    auto send = [&](PointerAction action, Vec2 q) {
        const Vec2 w = plane_to_window(q);
        PointerEvent e;
        e.action = action;
        e.x = w.x, e.y = w.y;
        e.button = action == PointerAction::MOTION ? 0 : 1;
        e.is_mouse = false;  // a finger: it aims only while held
        e.buttons_down = action != PointerAction::RELEASE;
        input(p, e);
    };
    switch (s.gesture) {
    case AutoPilot::Gesture::none: break;
    case AutoPilot::Gesture::press: send(PointerAction::PRESS, s.at); break;
    case AutoPilot::Gesture::move: send(PointerAction::MOTION, s.at); break;
    case AutoPilot::Gesture::release: send(PointerAction::RELEASE, s.at); break;
    case AutoPilot::Gesture::tap_pod:
    case AutoPilot::Gesture::tap_panel:
        send(PointerAction::PRESS, s.at);
        send(PointerAction::RELEASE, s.at);
        break;
    }
}

// ---- Drawing -----------------------------------------------------------------------------------

void VantuApp::_draw(Canvas& c) {
    c.fill_rect({0, 0, _window.x, _window.y}, NAVY);
    c.save();
    c.translate(_frame_rect.x, _frame_rect.y);
    c.clip_rect({0, 0, _frame_rect.w, _frame_rect.h});
    c.save();
    c.translate(_field_rect.x, _field_rect.y);
    c.clip_rect({0, 0, _field_rect.w, _field_rect.h});
    _draw_playfield(c);
    c.restore();
    _hud.draw(c, _frame_rect.w, _frame_rect.h);
    if (_modal == "race-result") _draw_race_result(c);
    else _draw_panel(c);
    c.restore();
    if (_play->mode == "home") _home->draw(c, _frame_rect, _screen_ms);
    if (_play->mode == "map") _map->draw(c, _frame_rect, _screen_ms);
    _lobby->draw(c, _window);
}

void VantuApp::_draw_playfield(Canvas& c) {
    const float fw = _field_rect.w, fh = _field_rect.h;
    const VantuPlay& p = *_play;
    const float punch = float(p.trauma * p.trauma);
    const Art& art = *_art;
    c.fill_rect({0, 0, fw, fh}, hex("#5aa8f5"));

    const Rect scene{-0.02f * fw, -0.02f * fh, 1.04f * fw, 1.04f * fh};
    c.save();
    c.set_color_filter({0, 1.05f, 0.95f, 1.02f, 2});
    draw_cover(c, art.scene, scene, true, false, {float(-8 * _parallax), 0}, 1 + 0.03f * punch, 1);
    c.restore();
    c.save();
    c.set_blend(Blend::MULTIPLY);
    c.draw_picture(art.key == "night" ? art.tint_night : art.tint_day, scene);
    c.restore();
    c.draw_vignette({0, 0, fw, fh}, {fw, fh});

    // The wall hangs above the ceiling and comes down with it.
    const float wall_bottom = _canvas_pos.y + float((TOP - R + p.shift_y) * _fit);
    if (wall_bottom > 0) {
        c.fill_rect({0, 0, fw, wall_bottom}, wall_top(art.key));
        if (art.wall.valid()) {
            const float h = fw * art.wall.height() / art.wall.width();
            c.draw_picture(art.wall, {0, wall_bottom - h, fw, h});
        }
        for (int i = 0; i < 7; ++i) {
            const float k = 1 - i / 7.0f;
            c.fill_rect({0, wall_bottom + 2 * i, fw, 2}, Color{0.043f, 0.114f, 0.302f, 0.4f * k * k});
        }
    }

    const LedgeRow& row = ledge_row(art.key);
    const float lw = 1.12f * fw, lh = float(lw / row.aspect);
    const double drop = BoardView::SHOOTERS[std::clamp(p.shooter_ix, 0, 6)].drop * P;
    const float ly = float(_canvas_pos.y + (VantuPlay::ORIGIN.y + drop) * _fit - row.rise * lh);
    c.save();
    c.set_color_filter({0, 1.2f, 1.05f, 1.0f, 2});
    c.draw_picture(art.ledge, {(fw - lw) / 2, ly, lw, lh});
    c.restore();
    c.save();
    c.set_color_filter({0, 1.1f, 1.0f, 0.85f, 0.55f});
    draw_cover(c, art.fore, {0, 0, fw, 0.4f * fh}, true, true, {float(18 * _parallax), 0}, 1.02f + 0.06f * punch, 0.7f);
    c.restore();

    _board_view.draw(c, _canvas_pos, _fit);

    if (p.fever_active) {
        c.save();
        const float hue = p.reduced ? 0 : float(std::fmod(p.now() / 12000, 1.0) * 360);
        c.set_color_filter({hue, 1, 1, 1, 2});
        c.draw_picture(art.wash, {0, 0, fw, fh}, WHITE.faded(0.08f));
        c.restore();
    }
    _overlay->draw(c, {fw, fh});
    _draw_messages(c);
}

// Toasts and announcements over the field, in board canvas units.
void VantuApp::_draw_messages(Canvas& c) {
    const double now = _play->now();
    c.save();
    c.translate(_canvas_pos.x, _canvas_pos.y);
    c.scale(_fit, _fit);
    const double ann = (now - _announce.at) / 1000;
    if (!_announce.text.empty() && ann < 1.3) {
        const float k = float(std::min(1.0, ann / 0.15));
        const float fade = float(std::clamp((1.3 - ann) / 0.3, 0.0, 1.0));
        TextStyle st = style(26 + 6 * _announce.tier, GOLD);
        st.outline = 3;
        st.outline_color = NAVY;
        st.shadows = {{{0, 4}, NAVY.faded(0.6f)}};
        st.alpha = fade;
        c.save();
        c.translate(W / 2, 300);
        c.scale(0.7f + 0.3f * k, 0.7f + 0.3f * k);
        hud_text(c, _title, _announce.text, {0, 0}, st);
        c.restore();
    }
    const double ts = (now - _toast.at) / 1000;
    if (!_toast.text.empty() && ts < 1.5) {
        const float fade = float(std::clamp((1.5 - ts) / 0.3, 0.0, 1.0));
        const float w = _bold ? text_width(*_bold, _toast.text, 15) + 32 : 160;
        c.save();
        c.set_alpha(fade);
        hud_box(c, {W / 2 - w / 2, 430, w, 34}, 17, NAVY.faded(0.85f), GOLD, 2, BLACK.faded(0.2f), 3);
        hud_text(c, _bold, _toast.text, {W / 2, 447}, style(15, WHITE));
        c.restore();
    }
    c.restore();
}

// The simple result and pause panel until the real dialogs arrive.
void VantuApp::_draw_panel(Canvas& c) {
    if (_modal.empty()) return;
    const float fw = _frame_rect.w, fh = _frame_rect.h;
    c.draw_backdrop({0, 0, fw, fh}, 7, Color{0.043f, 0.114f, 0.302f, 0.79f});
    const float pw = std::min(fw - 40, 320.0f), ph = 250;
    const Rect box{(fw - pw) / 2, fh * 0.42f - ph / 2, pw, ph};
    hud_box(c, box, 22, hex("#1b3f8f"), GOLD, 4, NAVY, 5);
    const float cx = box.x + pw / 2;
    std::string title, line;
    const VantuPlay& p = *_play;
    if (_modal == "win") {
        title = "Level complete";
        const int s = _modal_data.stars;
        line = _modal_data.new_best ? "New best score!"
                                    : "Level " + std::to_string(p.level) + " \u00b7 " + std::to_string(s) + " star" + (s == 1 ? "" : "s");
    } else if (_modal == "loss") {
        const bool danger = _modal_data.reason == "danger";
        title = danger ? "Line reached" : "Out of moves";
        line = danger ? "The bubbles reached the line." : "You ran out of moves.";
    } else {
        title = "Paused";
        line = "Level " + std::to_string(p.level);
    }
    TextStyle t = style(30, GOLD);
    t.outline = 2;
    t.outline_color = NAVY;
    t.shadows = {{{0, 3}, NAVY}};
    hud_text(c, _title, title, {cx, box.y + 44}, t);
    if (_modal == "win") {
        for (int i = 0; i < 3; ++i) {
            const bool on = i < _modal_data.stars;
            hud_star(c, {cx - 48 + i * 48, box.y + 100 - (i == 1 ? 8 : 0)}, i == 1 ? 22 : 18,
                     on ? GOLD : hex("#31508f"), on ? hex("#8a5a00") : NAVY);
        }
        TextStyle sc = style(24, WHITE);
        sc.shadows = {{{0, 2}, NAVY}};
        hud_text(c, _title, HudView::fmt(p.score), {cx, box.y + 146}, sc);
    } else if (_modal == "loss") {
        TextStyle sc = style(22, hex("#ff8a70"));
        sc.shadows = {{{0, 2}, NAVY}};
        hud_text(c, _title, "Level " + std::to_string(p.level), {cx, box.y + 110}, sc);
    }
    hud_text(c, _bold, line, {cx, box.y + 180}, style(15, hex("#CFE0FF")));
    // A slow pulse tells the player the whole panel is the button.
    const float pulse = float(0.75 + 0.25 * std::sin(p.now() / 260));
    TextStyle tap = style(14, WHITE);
    tap.alpha = pulse;
    tap.spacing = 1;
    hud_text(c, _bold, "tap to continue", {cx, box.y + 222}, tap);
}

// ---- Race result -------------------------------------------------------------------------------

namespace {

// The race-result panel's box in a frame of this size.
Rect result_box(float fw, float fh) {
    const float pw = std::min(fw - 40, 320.0f), ph = 258;
    return {(fw - pw) / 2, std::max(HudView::HEIGHT + 24, fh * 0.46f - ph / 2), pw, ph};
}

}  // namespace

Rect VantuApp::result_button(std::string_view id) const {
    if (_modal != "race-result") return {};
    const Rect box = result_box(_frame_rect.w, _frame_rect.h);
    Rect r;
    if (id == "primary") r = {box.x + 30, box.bottom() - 100, box.w - 60, 54};
    else if (id == "link" && !_race_result.link.empty()) r = {box.x + box.w / 2 - 60, box.bottom() - 40, 120, 30};
    else if (id == "close") r = {box.right() - 18, box.y - 16, 32, 32};
    else return {};
    return {r.x + _frame_rect.x, r.y + _frame_rect.y, r.w, r.h};
}

void VantuApp::_result_action(const std::string& id) {
    if (_modal != "race-result") return;
    if (id == "primary") {
        if (!_race_result.primary_disabled) _duel->rematch();
    } else if (id == "link" || id == "close") {
        _duel->leave();
    }
}

// The race HUD's close button: a first tap arms it, a second within 2.5 s leaves the race.
void VantuApp::_close_tapped() {
    const double now = _play->now();
    if (now - _close_armed_at <= 2500) {
        _close_armed_at = -1e9;
        _duel->leave();
        return;
    }
    _close_armed_at = now;
    toast("Tap \u00d7 again to leave the race");
}

void VantuApp::_draw_race_result(Canvas& c) {
    const float fw = _frame_rect.w, fh = _frame_rect.h;
    const RaceResult& r = _race_result;
    // Under the (dimmed) race bar only, so the bar still reads through its own veil.
    const float top = HudView::HEIGHT + _hud.inset;
    c.draw_backdrop({0, top, fw, fh - top}, 7, Color{0.031f, 0.059f, 0.161f, 0.79f});
    const Rect box = result_box(fw, fh);
    UiKit::soft_shadow(c, box, 24, {0, 8}, 18, BLACK.faded(0.35f));
    UiKit::box(c, box, 24, UiKit::vgrad(c, {"#FFF8EA", "#FFE6BF"}), 4, GOLD, {{{0, 5}, NAVY}});
    const float cx = box.x + box.w / 2;

    // Heading ribbon: gold for a win, pink otherwise.
    const float rw = box.w * 0.82f;
    const Rect ribbon{cx - rw / 2, box.y - 27, rw, 46};
    UiKit::box(c, ribbon, 16, r.result_win ? UiKit::vgrad(c, {"#FFE27A", "#FFB020"}) : UiKit::vgrad(c, {"#FF86B8", "#E83F7E"}),
               3, WHITE, {{{0, 4}, NAVY}});
    UiKit::text(c, r.eyebrow, {cx, ribbon.y + 23}, 28, WHITE, 1, "lilita", {.outline = 2, .outline_color = NAVY});

    // The server's reason, on one or two lines.
    const std::string& copy = r.copy;
    float y = box.y + 44;
    if (!copy.empty()) {
        std::string line, rest = copy;
        if (UiKit::text_width(copy, 14, "bold") > box.w - 40) {
            size_t cut = copy.rfind(' ', copy.size() / 2 + 8);
            if (cut == std::string::npos) cut = copy.size() / 2;
            line = copy.substr(0, cut);
            rest = copy.substr(std::min(copy.size(), cut + 1));
            UiKit::text(c, line, {cx, y}, 14, hex("#5B6B99"), 1, "bold");
            y += 18;
        }
        UiKit::text(c, rest, {cx, y}, 14, hex("#5B6B99"), 1, "bold");
    }

    // Scores side by side.
    const float sy = box.y + 104;
    const float lx = box.x + box.w * 0.27f, rx = box.x + box.w * 0.73f;
    UiKit::text(c, "YOU", {lx, sy - 22}, 12, hex("#5B6B99"), 1, "bold", {.spacing = 1.5f});
    UiKit::text(c, upper_ascii(r.rival_label.empty() ? "Rival" : r.rival_label), {rx, sy - 22}, 12, hex("#5B6B99"), 1,
                "bold", {.spacing = 1.5f});
    UiKit::text(c, HudView::fmt(r.score_you), {lx, sy + 6}, 34, NAVY, 1, "lilita", {.shadows = {{{0, 2}, GOLD}}});
    UiKit::text(c, HudView::fmt(r.score_rival), {rx, sy + 6}, 34, NAVY, 1, "lilita", {.shadows = {{{0, 2}, GOLD}}});
    UiKit::text(c, "vs", {cx, sy + 6}, 16, hex("#E8407E"), 1, "lilita");

    _result_buttons.begin();
    auto local = [&](std::string_view id) {
        const Rect w = result_button(id);
        return Rect{w.x - _frame_rect.x, w.y - _frame_rect.y, w.w, w.h};
    };
    const Rect pb = local("primary");
    const bool held = _result_buttons.add("primary", pb) && !r.primary_disabled;
    const Rect face{pb.x, pb.y + (held ? 3.0f : 0.0f), pb.w, pb.h};
    const Color shade = r.primary_disabled ? hex("#8A93A8") : hex("#23802A");
    UiKit::box(c, face, 16,
               r.primary_disabled ? UiKit::vgrad(c, {"#C9CFDC", "#A7AFC2"}) : UiKit::vgrad(c, {"#8EEA5A", "#3DB83A"}), 3,
               WHITE.faded(0.9f), {{{0, held ? 1.0f : 4.0f}, shade}});
    UiKit::text(c, r.primary, {face.x + face.w / 2, face.y + face.h / 2}, 24, WHITE, 1, "lilita",
                {.outline = 2, .outline_color = shade});
    if (!r.link.empty()) {
        const Rect lb = local("link");
        const bool lheld = _result_buttons.add("link", lb);
        const Color col = lheld ? hex("#E8407E") : NAVY;
        const float tw = UiKit::text_width(r.link, 17, "bold");
        UiKit::text(c, r.link, {lb.x + lb.w / 2, lb.y + lb.h / 2}, 17, col, 1, "bold");
        c.fill_rect({lb.x + lb.w / 2 - tw / 2, lb.y + lb.h / 2 + 11, tw, 1.5f}, col);
    }
    const Rect xb = local("close");
    _result_buttons.add("close", xb);
    UiKit::box(c, xb, 16, hex("#1b3f8f"), 2, GOLD);
    UiKit::text(c, "\u00d7", {xb.x + xb.w / 2, xb.y + xb.h / 2 - 1}, 22, WHITE, 1, "lilita");
}
