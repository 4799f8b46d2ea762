#pragma once
// ui/world_layers: the playfield's world art, from the back: the field colour, the blurred
// background with its multiply tint and vignette, the wall above the ceiling, the ledge the
// launcher stands on, the fore layer and, during fever, the rainbow wash.
//
// Use: the shell calls set_world() whenever the play controller applies a world, and
// prefetch() for the world it foresees next (the next level's, both race looks in a race), so
// its pictures are decoded on a worker thread (where the platform has threads) before they
// are wanted. A frame never waits for a decoding: until the new world's pictures are through,
// the field goes on showing the world it showed; the frame that first shows them only uploads.
// Up to four worlds are kept decoded (all of them, a few megabytes each). It calls set_racing() whenever a race begins or ends (a
// race warms and deepens the background's and the ledge's colours). Then draw_back() before the board renderer and
// draw_wash() after it, every frame, in playfield units. The layers only read the play
// controller; they own the world's pictures and the gradients made once for the run.
//
// Cached: the background, its colour filter and its tint change only with the world, the race
// and the field's size, so they are rendered once into a layer a little larger than the field. Each
// frame paints the field with that layer once, moved for the parallax and scaled for the
// shake, with the vignette applied in the same pass (Canvas::draw_picture_vignetted); the live
// parts are small (the wall's visible band, the ledge, the fore strip).
//
// Failures: a picture file that cannot be read leaves its layer out (the wall then shows only
// its top colour and shadow); a playfield of zero size draws nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/canvas.h"
#include "engine/worker_pool.h"

class VantuPlay;

class WorldLayers {
public:
    // Where the board canvas sits in the playfield, as the shell's layout found it.
    struct Placement {
        engine::Vec2 field;       // the playfield's size
        engine::Vec2 canvas_pos;  // the board canvas's top-left corner
        float fit = 1;            // the board canvas's uniform scale
    };

    // Data root the pictures are read from (ends in '/').
    explicit WorldLayers(std::string data_root);
    ~WorldLayers();
    WorldLayers(const WorldLayers&) = delete;
    WorldLayers& operator=(const WorldLayers&) = delete;

    // The colour filters of the three pictured layers.
    struct Filters {
        engine::ColorFilter scene, ledge, fore;
    };
    // A race shifts the background and the ledge toward warmer, richer colours; the fore layer
    // keeps its look (and its fade toward the bottom) either way.
    static Filters filters_for(bool racing);

    // The world art key ("day", "night", "fp", "lcc") whose pictures the next draw shows.
    void set_world(const std::string& art_key);
    const std::string& world() const { return _key; }
    // Decodes a world's pictures ahead, off the frame thread, so a later set_world() to it
    // shows them at once.
    void prefetch(const std::string& art_key);
    // Picks the race or solo filters.
    void set_racing(bool racing);
    const Filters& filters() const { return _filters; }

    // Field colour, background, tint, vignette, wall, ledge and fore layer. parallax leans the
    // background and the fore layer against the aim (-0.8 .. 0.8).
    void draw_back(engine::Canvas& c, const VantuPlay& play, const Placement& at, double parallax);
    // The fever wash over the board, shown only while fever is on.
    void draw_wash(engine::Canvas& c, const VantuPlay& play, const Placement& at);
    // Takes the world's pictures now (waiting for their decoding), for a loading moment such as
    // start-up; otherwise the first draw after their decoding does it.
    void load(engine::Canvas& c) { _load(c, true); }
    // Waits until every decoding asked for is through (tests, to step frames deterministically).
    void finish_decoding();
    // Lets every picture go (before the canvas ends).
    void release();
    // Read back (tests): how many times the cached background layer was rendered.
    uint64_t layer_redraws() const { return _redraws; }

private:
    struct Decoded;  // a world's images, decoded off the frame thread
    std::shared_ptr<Decoded> _decoded_for(const std::string& key);
    std::array<std::string, 4> _files(const std::string& key) const;
    bool _files_here(const std::string& key) const;
    void _load(engine::Canvas& c, bool wait);
    void _render_layer(engine::Canvas& c, const engine::Rect& scene);

    std::string _root, _key = "day";
    std::string _shown;  // the world whose pictures are up ("" before the first)
    bool _loaded = false, _made = false, _drawn = false;
    std::unique_ptr<engine::WorkGroup> _workers;  // one decode at a time, in the order asked
    std::vector<std::shared_ptr<Decoded>> _decoded;  // worlds decoded or decoding, oldest first
    engine::Picture _scene, _ledge, _fore, _wall;
    std::array<engine::Picture, 4> _staged;  // the next world's pictures, uploaded one a frame
    std::string _staged_key;
    int _staged_count = 0;
    engine::Picture _tint_day, _tint_night, _wash;
    engine::Layer _layer;
    std::string _layer_key;  // what the layer shows: world, race look, field size and pixel ratio
    uint64_t _redraws = 0;
    bool _racing = false;
    Filters _filters = filters_for(false);
};
