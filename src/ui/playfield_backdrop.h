#pragma once
// ui/playfield_backdrop: the world behind the board, the ceiling's wall, the ledge and the fore.
//
// What it draws, back to front, in field units: the world's blurred background (colour
// filtered, a multiply tint from the top, a vignette), leaning against the aim (parallax) and
// swelling a little with the shake; the wall hanging above the ceiling with its soft shadow;
// the ledge the launcher stands on; the blurred fore layer along the top, leaning the other way.
//
// Why it is cached: the background, its filter and its tint change only with the world and
// the field's size, so they are rendered once into a layer a little larger than the field.
// Each frame then paints the field with that layer once, moved for the parallax and scaled
// for the shake, with the vignette applied in the same pass (Canvas::draw_picture_vignetted);
// the live parts are small (the wall band, the ledge, the fore strip).
//
// Use: the shell calls set_world(key) when the world changes: the world's pictures are
// decoded at once on a worker thread (where the platform has threads), so the frame that needs
// them only uploads. draw() once per frame; release() before the canvas goes.
//
// Lifetimes: pictures and the layer belong to the canvas they were made on, kept until the
// world changes or release(). Failures: a missing picture leaves its part out (no background
// picture: a plain sky colour with the tint and vignette drawn live); nothing throws.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "engine/canvas.h"
#include "engine/image.h"

class ClipWorkers;

class PlayfieldBackdrop {
public:
    // What moves the backdrop this frame, in field units.
    struct View {
        engine::Vec2 field;       // the field's size
        float parallax = 0;       // -0.8 .. 0.8, the aim's lean
        float punch = 0;          // the shake's strength squared, 0 .. 1
        float wall_bottom = 0;    // the ceiling's line; no wall above 0
        float ledge_base = 0;     // where the launcher's base stands
    };

    PlayfieldBackdrop();
    ~PlayfieldBackdrop();
    PlayfieldBackdrop(const PlayfieldBackdrop&) = delete;
    PlayfieldBackdrop& operator=(const PlayfieldBackdrop&) = delete;

    std::string data_dir;  // data root, ending in '/'

    // The world's art key ("day", "night", "fp", "lcc"); its pictures start decoding now.
    void set_world(const std::string& key);
    const std::string& world() const { return _key; }
    void draw(engine::Canvas& c, const View& v);
    void release();

    // Read back (tests): how many times the cached background layer was rendered.
    uint64_t layer_redraws() const { return _redraws; }

private:
    struct Decoded;  // the world's images, decoded off the frame thread
    void _take_pictures(engine::Canvas& c);
    void _render_layer(engine::Canvas& c, const engine::Rect& scene);

    std::string _key;
    std::unique_ptr<ClipWorkers> _workers;
    std::shared_ptr<Decoded> _decoding;
    engine::Picture _scene, _ledge, _fore, _wall, _tint_day, _tint_night;
    engine::Layer _layer;
    std::string _layer_key;  // what the layer shows: world, field size and pixel ratio
    uint64_t _redraws = 0;
};
