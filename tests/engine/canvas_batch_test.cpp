// The canvas's CPU half on a device without GL: tessellation, antialiasing fringes, batching
// (a new draw call only when texture, blend, clip or shader changes), clips, layers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/canvas.h"
#include "engine/canvas_device.h"
#include "engine/tessellate.h"

namespace engine {
namespace {

// Drives a Canvas over a null device and inspects the frame it builds, as numbers rather than
// pixels. Drawing calls append vertices, indices and commands to one FrameData, which
// canvas.frame() exposes while the frame is still open; stats() is read here after end_frame. The
// helpers reduce that record to what the checks compare: the non-empty draw commands, and the area
// their triangles cover. The area is summed with absolute values, so winding does not matter and
// overlapping triangles count twice. The first tests call the tessellator directly, without a
// canvas.
float triangles_area(const FrameData& f, const Command& c) {
    float sum = 0;
    for (uint32_t i = c.first; i < c.first + c.count; i += 3) {
        const Vertex& a = f.vertices[f.indices[i]];
        const Vertex& b = f.vertices[f.indices[i + 1]];
        const Vertex& d = f.vertices[f.indices[i + 2]];
        sum += std::fabs(cross(Vec2{b.x - a.x, b.y - a.y}, Vec2{d.x - a.x, d.y - a.y})) * 0.5f;
    }
    return sum;
}

// Returns pointers into f.commands, so the result holds only until that list changes; a test that
// goes on drawing must call this again. Commands of other kinds and draws with no indices are
// skipped, which leaves the real batches in paint order.
std::vector<const Command*> draws(const FrameData& f) {
    std::vector<const Command*> out;
    for (const Command& c : f.commands) {
        if (c.kind == CommandKind::DRAW && c.count > 0) out.push_back(&c);
    }
    return out;
}

// Member order matters: the canvas keeps a reference to the device, and members are destroyed in
// reverse, so the pictures go first, then the canvas, then the device. SetUp opens a frame at
// pixel ratio 1, where units equal pixels; a test that needs another size or ratio simply begins
// again.
struct CanvasFixture : ::testing::Test {
    std::unique_ptr<RenderDevice> device = make_null_device();
    Canvas canvas{*device};
    Picture sprite = canvas.make_picture(Image(8, 8, WHITE));
    // Same size and colour as sprite but a separate picture, so drawing it forces a texture
    // change.
    Picture other = canvas.make_picture(Image(8, 8, WHITE));
    void SetUp() override { canvas.begin_frame(400, 400, 1.0f); }
};

TEST(Tessellate, ConcaveShapesCoverTheirAreaExactly) {
    const std::vector<std::vector<Vec2>> shapes = {
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}},                             // square, clockwise
        {{0, 0}, {0, 10}, {10, 10}, {10, 0}},                             // square, counter-clockwise
        {{0, 0}, {10, 0}, {10, 10}, {5, 4}, {0, 10}},                     // arrow notch
        {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}},  // U shape
    };
    for (const auto& s : shapes) {
        std::vector<uint32_t> idx;
        const size_t tris = triangulate(s, idx);
        // A simple polygon of n corners splits into n - 2 triangles: 2 for the squares, 3 for the
        // notch, 6 for the U.
        EXPECT_EQ(tris, s.size() - 2);
        float area = 0;
        for (size_t i = 0; i < idx.size(); i += 3) {
            area += std::fabs(cross(s[idx[i + 1]] - s[idx[i]], s[idx[i + 2]] - s[idx[i]])) * 0.5f;
        }
        // signed_area2 gives twice the area, with a sign that depends on winding, hence the
        // halving and fabs. The notch should come to 100 - 30 = 70 and the U to 900 - 200 = 700; a
        // triangle laid across either hollow would make the sum too large.
        EXPECT_NEAR(area, std::fabs(signed_area2(s)) * 0.5f, 1e-3f);
    }
}

TEST(Tessellate, StarIsConcaveAndTriangulatesFully) {
    std::vector<Vec2> star;
    for (int i = 0; i < 10; ++i) {
        // Ten corners 36 degrees apart, the first at -90 degrees, with radius 25 at even and 10 at
        // odd steps. The line between two neighbouring tips passes about 25 * cos(36°) = 20 from
        // the centre, so each corner at radius 10 is a true notch.
        const float r = i % 2 ? 10.0f : 25.0f, a = -std::numbers::pi_v<float> / 2 + i * std::numbers::pi_v<float> / 5;
        star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    EXPECT_FALSE(is_convex(star));
    std::vector<uint32_t> idx;
    EXPECT_EQ(triangulate(star, idx), 8u);
}

TEST_F(CanvasFixture, AntialiasedFillHasAFringeThatFadesToNothing) {
    const Vec2 tri[3] = {{10, 10}, {100, 10}, {10, 100}};
    canvas.fill_polygon(tri, Color{1, 0, 0, 1});
    const FrameData& f = canvas.frame();
    ASSERT_EQ(f.vertices.size(), 6u);  // inner and outer ring
    int clear = 0, solid = 0;
    for (const Vertex& v : f.vertices) {
        // The outer ring is zero in all four channels, colour as well as alpha, so the fringe
        // fades colour and coverage together.
        if (v.rgba == 0) ++clear;
        // Opaque red, with full bytes at both ends; the value reads the same in either byte order.
        if (v.rgba == 0xFF0000FFu) ++solid;
    }
    EXPECT_EQ(clear, 3);
    EXPECT_EQ(solid, 3);
    // The true edge lies midway in the fringe: interior plus half the fringe is the triangle.
    const auto d = draws(f);
    ASSERT_EQ(d.size(), 1u);
    // The outer ring lies half a pixel outside the edge, which adds about half the perimeter: 4050
    // + 0.5 * 307.3 = 4203.6. Pointed corners add roughly another 1.5, which the tolerance of 2
    // allows for.
    EXPECT_NEAR(triangles_area(f, *d[0]), 90 * 90 / 2.0f + 0.5f * (90 + 90 + 90 * std::sqrt(2.0f)), 2.0f);
}

TEST_F(CanvasFixture, DegenerateInputDrawsNothing) {
    const Vec2 two[2] = {{0, 0}, {5, 5}};
    // Enough corners to pass a count check, but all on one line, so the area is zero.
    const Vec2 flat[3] = {{0, 0}, {5, 5}, {10, 10}};
    const Vec2 same[4] = {{3, 3}, {3, 3}, {3, 3}, {3, 3}};
    canvas.fill_polygon(two, WHITE);
    canvas.fill_polygon(flat, WHITE);
    canvas.fill_polygon(same, WHITE);
    // The span is cut to one point: a polyline without a segment.
    canvas.stroke_polyline(std::span<const Vec2>(two, 1), WHITE, 2);
    canvas.stroke_line({1, 1}, {50, 50}, WHITE, 0);
    canvas.fill_circle({10, 10}, 0, WHITE);
    canvas.draw_picture(Picture{}, {0, 0, 10, 10});
    canvas.draw_picture(sprite, {0, 0, 0, 10});
    canvas.fill_rect({0, 0, -5, 10}, WHITE);
    // One check at the end covers all the calls above, since anything drawn would have left
    // indices in the open frame.
    EXPECT_TRUE(canvas.frame().indices.empty());
    // An empty image yields id 0, the id of a null picture.
    EXPECT_TRUE(canvas.make_picture(Image()).id() == 0);
}

TEST_F(CanvasFixture, ShapesTextAndOneTextureShareOneDrawCall) {
    Picture atlas = canvas.make_alpha_picture(64, 64);
    for (int i = 0; i < 50; ++i) {
        canvas.draw_picture(sprite, {float(i), 0, 10, 10});
        canvas.fill_circle({float(i), 50}, 4, WHITE);
        // Plain shapes alternate with the sprite 50 times, so one call is possible only if an
        // untextured shape can join whatever texture the batch already has.
        canvas.stroke_line({0, 0}, {float(i), 80}, WHITE, 2);
    }
    canvas.end_frame();
    EXPECT_EQ(canvas.stats().draw_calls, 1u);
    // A new frame starts the statistics over; had the count carried on, the second check would see
    // 2.
    canvas.begin_frame(400, 400, 1.0f);
    const GlyphQuad q{{0, 0, 10, 10}, {0, 0, 8, 8}};
    canvas.draw_glyphs(atlas, std::span(&q, 1), {});
    canvas.fill_rect({0, 0, 5, 5}, WHITE);
    canvas.draw_glyphs(atlas, std::span(&q, 1), {WHITE, 0.3f});  // an outline pass: same call
    canvas.end_frame();
    EXPECT_EQ(canvas.stats().draw_calls, 1u);
}

TEST_F(CanvasFixture, EachStateChangeStartsOneNewCall) {
    const struct {
        const char* name;
        // The two pictures passed in are sprite, which the surrounding draws use, and other. Each
        // case changes one part of the state and then draws, because a state change alone produces
        // no call.
        std::function<void(Canvas&, const Picture&, const Picture&)> change;
    } cases[] = {
        {"texture", [](Canvas& c, const Picture&, const Picture& b) { c.draw_picture(b, {0, 0, 5, 5}); }},
        {"blend", [](Canvas& c, const Picture& a, const Picture&) {
             c.set_blend(Blend::MULTIPLY);
             c.draw_picture(a, {0, 0, 5, 5});
         }},
        {"clip", [](Canvas& c, const Picture& a, const Picture&) {
             c.clip_rect({0, 0, 50, 50});
             c.draw_picture(a, {0, 0, 5, 5});
         }},
        {"filter", [](Canvas& c, const Picture& a, const Picture&) {
             c.set_color_filter({30, 1.2f, 1, 1, 2});
             c.draw_picture(a, {0, 0, 5, 5});
         }},
    };
    for (const auto& c : cases) {
        // Each case gets its own frame, so its counts do not include those of the case before.
        canvas.begin_frame(400, 400, 1.0f);
        canvas.draw_picture(sprite, {0, 0, 5, 5});
        // save and restore undo the blend, clip or filter the case sets. The texture case needs no
        // undoing, as the last draw names its own picture.
        canvas.save();
        c.change(canvas, sprite, other);
        canvas.restore();
        canvas.draw_picture(sprite, {0, 0, 5, 5});  // back to the first state: a third call
        canvas.end_frame();
        EXPECT_EQ(canvas.stats().draw_calls, 3u) << c.name;
        // Two changes for three calls: into the altered state and back. The frame's first call is
        // not counted as a change.
        EXPECT_EQ(canvas.stats().state_changes, 2u) << c.name;
    }
}

TEST_F(CanvasFixture, UprightClipIsAScissorAndRotatedClipUsesTheStencil) {
    canvas.save();
    canvas.translate(10, 20);
    // The clip is given in local units and stored in target pixels, so the translation moves it
    // from 0, 0 to 10, 20 without changing its size.
    canvas.clip_rect({0, 0, 100, 50});
    canvas.fill_rect({0, 0, 10, 10}, WHITE);
    auto d = draws(canvas.frame());
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0]->state.scissor);
    EXPECT_EQ(d[0]->state.scissor_rect, (IRect{10, 20, 100, 50}));
    // After the turn the clip's edges no longer run along the pixel axes, so no scissor rectangle
    // can describe it.
    canvas.rotate(0.3f);
    canvas.clip_rect({0, 0, 40, 40});
    canvas.fill_rect({0, 0, 10, 10}, WHITE);
    // One restore removes both clips set since the save: the scissor and the stencil shape.
    canvas.restore();
    canvas.fill_rect({0, 0, 10, 10}, WHITE);
    int pushes = 0, pops = 0;
    for (const Command& c : canvas.frame().commands) {
        pushes += c.kind == CommandKind::CLIP_PUSH;
        pops += c.kind == CommandKind::CLIP_POP;
    }
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(pops, 1);
    // Fetched again because the drawing since the first call added commands, which may have moved
    // the ones d pointed to.
    d = draws(canvas.frame());
    ASSERT_EQ(d.size(), 3u);
    // Depth counts stencil clips only: two clips are active here, but the upright one is a scissor
    // and adds nothing.
    EXPECT_EQ(d[1]->state.clip_depth, 1);
    EXPECT_EQ(d[2]->state.clip_depth, 0);
    EXPECT_FALSE(d[2]->state.scissor);
}

TEST_F(CanvasFixture, AnUprightClipInsideAnotherKeepsOnlyTheirOverlap) {
    canvas.save();
    canvas.clip_rect({10, 10, 100, 50});
    canvas.save();
    canvas.clip_rect({60, 0, 100, 100});  // reaches past the outer clip on three sides
    canvas.fill_rect({0, 0, 10, 10}, WHITE);
    canvas.restore();
    canvas.fill_rect({0, 0, 10, 10}, WHITE);  // the outer clip alone again
    canvas.restore();
    const auto d = draws(canvas.frame());
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(d[0]->state.scissor);
    // The outer clip spans x 10 to 110 and y 10 to 60, the inner x 60 to 160 and y 0 to 100. They
    // share x 60 to 110 and y 10 to 60, a square of 50. The fill lies outside it and is still
    // recorded, so draws are not culled against the scissor.
    EXPECT_EQ(d[0]->state.scissor_rect, (IRect{60, 10, 50, 50}));
    EXPECT_EQ(d[1]->state.scissor_rect, (IRect{10, 10, 100, 50}));
}

TEST_F(CanvasFixture, PixelRatioEntersOnceAndFringesStayOnePixel) {
    canvas.begin_frame(800, 800, 2.0f);
    EXPECT_EQ(canvas.size(), (Vec2{400, 400}));
    // 10.25 units at ratio 2 is 20.5 px, off the pixel grid, so the fill gets a fringe and eight
    // vertices. A fill on whole pixels has only four, which the layer test below relies on.
    canvas.fill_rect({10.25f, 10, 20, 20}, WHITE);
    const FrameData& f = canvas.frame();
    ASSERT_EQ(f.vertices.size(), 8u);
    // Inner and outer rings sit half a device pixel either side of the edge at x = 20.5 px.
    EXPECT_NEAR(f.vertices[0].x, 20.5f + 0.5f, 1e-4f);
    // The rings alternate, inner then outer for each corner, so these two vertices belong to the
    // same corner. Applying the ratio twice would put them near 41.
    EXPECT_NEAR(f.vertices[1].x, 20.5f - 0.5f, 1e-4f);
}

TEST_F(CanvasFixture, LayersSwitchTargetsAndComeBack) {
    Layer layer = canvas.make_layer(100, 50);
    ASSERT_TRUE(layer.valid());
    canvas.translate(30, 30);
    canvas.begin_layer(layer);
    canvas.fill_rect({0, 0, 10, 10}, WHITE);  // in the layer's own units, untranslated
    canvas.end_layer();
    canvas.draw_layer(layer, {0, 0, 100, 50});
    const FrameData& f = canvas.frame();
    std::vector<uint32_t> targets;
    for (const Command& c : f.commands) {
        if (c.kind == CommandKind::TARGET) targets.push_back(c.target);
    }
    // Target 0 is the frame itself, set when the frame begins; the layer is addressed by its
    // picture's id, and end_layer returns to 0.
    EXPECT_EQ(targets, (std::vector<uint32_t>{0, layer.picture().id(), 0}));
    EXPECT_EQ(f.vertices[0].x, 0.0f);
    // Vertices 0 to 3 are the fill inside the layer, so 4 is the first corner of the layer's own
    // quad.
    EXPECT_EQ(f.vertices[4].x, 30.0f);  // the transform came back after the layer
}

// A recording replayed on a later frame gives that frame exactly the geometry and batches a
// fresh drawing would, and joins the batch open before it when the state matches.
TEST_F(CanvasFixture, ARecordingReplaysWhatWasDrawnAndJoinsTheOpenBatch) {
    auto scene = [&] {
        canvas.draw_picture(sprite, {10, 10, 20, 20});
        canvas.fill_circle({50, 50}, 12, Color{1, 0, 0, 1});
        canvas.draw_picture(other, {70, 10, 20, 20});
        canvas.stroke_line({0, 0}, {90, 90}, Color{0, 0, 1, 1}, 3);
    };
    canvas.draw_picture(sprite, {0, 0, 4, 4});  // a batch already open in the recording's state
    canvas.begin_recording();
    scene();
    const Recording rec = canvas.end_recording();
    canvas.end_frame();
    // A copy, not a reference, because the canvas builds its next frame in the same record.
    const FrameData drawn = canvas.frame();
    ASSERT_FALSE(rec.empty());

    canvas.begin_frame(400, 400, 1.0f);
    canvas.draw_picture(sprite, {0, 0, 4, 4});
    canvas.replay_recording(rec);
    canvas.end_frame();
    const FrameData& replayed = canvas.frame();
    ASSERT_EQ(replayed.vertices.size(), drawn.vertices.size());
    for (size_t i = 0; i < drawn.vertices.size(); ++i) {
        EXPECT_EQ(replayed.vertices[i].x, drawn.vertices[i].x);
        EXPECT_EQ(replayed.vertices[i].y, drawn.vertices[i].y);
        EXPECT_EQ(replayed.vertices[i].rgba, drawn.vertices[i].rgba);
    }
    // Both frames start with the same small sprite, so the recorded part begins at the same vertex
    // and the indices can match number for number.
    EXPECT_EQ(replayed.indices, drawn.indices);
    ASSERT_EQ(draws(replayed).size(), draws(drawn).size());  // the first part joined the open batch
    // The sprites and circle form one batch, the other picture and the line the second.
    EXPECT_EQ(draws(replayed).size(), 2u);
    for (size_t i = 0; i < draws(drawn).size(); ++i) {
        EXPECT_EQ(draws(replayed)[i]->state, draws(drawn)[i]->state);
        EXPECT_EQ(draws(replayed)[i]->count, draws(drawn)[i]->count);
    }
    // Painted area and triangles are counted from the same frame record.
    EXPECT_EQ(canvas.stats().triangles, replayed.indices.size() / 3);
    EXPECT_NEAR(canvas.stats().pixels, triangles_area(replayed, *draws(replayed)[0]) + triangles_area(replayed, *draws(replayed)[1]), 1.0);
}

TEST_F(CanvasFixture, BackdropCountsItsPassesAndClipsToTheTarget) {
    canvas.draw_backdrop({-50, 100, 1000, 50}, 7, Color{0.04f, 0.11f, 0.3f, 0.79f});
    canvas.end_frame();
    ASSERT_EQ(canvas.frame().commands.back().kind, CommandKind::BACKDROP);
    // The rectangle is cut to the 400 pixel wide target: x from -50 to 950 becomes 0 to 400, while
    // y is already inside.
    EXPECT_EQ(canvas.frame().commands.back().rect, (IRect{0, 100, 400, 50}));
    // One backdrop command counts as three calls, one for each of its passes.
    EXPECT_EQ(canvas.stats().draw_calls, 3u);
}

TEST_F(CanvasFixture, ACapturedBackdropPaintsItsBlurAtItsScaleAndIsDrawnAsOneQuad) {
    Layer kept;
    ASSERT_TRUE(canvas.capture_backdrop(kept, {0, 0, 400, 300}, 7, Color{0.04f, 0.11f, 0.3f, 0.79f}, 0.5f));
    canvas.draw_layer(kept, {0, 0, 400, 300});
    canvas.end_frame();
    EXPECT_EQ(kept.picture().width(), 400);
    EXPECT_EQ(kept.picture().height(), 300);
    // Three passes (two at a quarter of the area, the composite at full) and the quad.
    EXPECT_EQ(canvas.stats().draw_calls, 4u);
    // In numbers: 120000 for the composite, 2 * 30000 for the reduced passes and 120000 for the
    // quad, 300000 in all. The scale shrinks the passes, not the layer, which stays 400 by 300.
    EXPECT_NEAR(canvas.stats().pixels, 400.0 * 300 * (1 + 2 * 0.25) + 400.0 * 300, 1.0);
    // Taken again at the same size, the same layer is reused.
    const uint32_t id = kept.picture().id();
    canvas.begin_frame(400, 400, 1);
    ASSERT_TRUE(canvas.capture_backdrop(kept, {0, 0, 400, 300}, 7, WHITE));
    EXPECT_EQ(kept.picture().id(), id);
    // This rectangle starts at x = 500, past the 400 pixel frame, so nothing can be captured; the
    // call reports false and leaves the layer as it was.
    EXPECT_FALSE(canvas.capture_backdrop(kept, {500, 0, 10, 10}, 7, WHITE));
    EXPECT_EQ(kept.picture().id(), id);
}

TEST_F(CanvasFixture, BackdropAfterALayerCoversTheWholeFrame) {
    // A smaller layer drawn earlier in the frame must not shrink what a later backdrop blurs.
    Layer layer = canvas.make_layer(120, 80);
    canvas.begin_layer(layer);
    canvas.fill_rect({0, 0, 10, 10}, WHITE);
    canvas.end_layer();
    canvas.draw_backdrop({0, 0, 400, 400}, 7, Color{0.04f, 0.11f, 0.3f, 0.79f});
    canvas.end_frame();
    ASSERT_EQ(canvas.frame().commands.back().kind, CommandKind::BACKDROP);
    EXPECT_EQ(canvas.frame().commands.back().rect, (IRect{0, 0, 400, 400}));
}

TEST_F(CanvasFixture, MissingPictureFileIsANullPictureThatDrawsNothing) {
    const Picture missing = canvas.load_picture("/nonexistent/art/bg-day-blur.jpg");
    EXPECT_FALSE(missing.valid());
    EXPECT_EQ(missing.width(), 0);
    canvas.draw_picture(missing, {0, 0, 100, 100});
    canvas.set_color_filter({});
    canvas.draw_picture_region(missing, {0, 0, 4, 4}, {0, 0, 100, 100});
    const Vec2 tri[3] = {{0, 0}, {10, 0}, {0, 10}};
    const Vec2 uv[3] = {{0, 0}, {1, 0}, {0, 1}};
    // A null picture suppresses the textured fill entirely instead of falling back to a plain one.
    canvas.fill_textured(tri, missing, uv);
    EXPECT_TRUE(canvas.frame().indices.empty());
}

TEST(CanvasLifetime, PicturesMayOutliveTheirDevice) {
    Picture kept;
    Layer layer;
    {
        auto device = make_null_device();
        Canvas canvas(*device);
        kept = canvas.make_picture(Image(2, 2, WHITE));
        layer = canvas.make_layer(4, 4);
        EXPECT_TRUE(kept.valid());
    }
    EXPECT_TRUE(kept.valid());  // still a handle; dropping it touches no device
    // Dropping the handles after the inner scope has destroyed canvas and device is the real test:
    // it passes by not crashing.
    kept = {};
    layer = {};
    SUCCEED();
}

TEST_F(CanvasFixture, MeshWithBadIndexDrawsNothing) {
    const MeshVertex v[3] = {{{0, 0}, {}, WHITE}, {{10, 0}, {}, WHITE}, {{0, 10}, {}, WHITE}};
    // The mesh has three vertices, so 7 is out of range, and its one triangle must not be drawn.
    const uint32_t bad[3] = {0, 1, 7};
    canvas.draw_mesh(v, bad);
    EXPECT_TRUE(canvas.frame().indices.empty());
    const uint32_t good[3] = {0, 1, 2};
    canvas.draw_mesh(v, good, sprite);
    // Exactly three indices: the good triangle, with no fringe added and nothing left over from
    // the rejected mesh.
    EXPECT_EQ(canvas.frame().indices.size(), 3u);
}

}  // namespace
}  // namespace engine
