#pragma once
// engine/text: TrueType text drawn from signed-distance glyphs.
//
//   auto font = load_font("fonts/LilitaOne-Regular.ttf");     // none if missing or unreadable
//   float w = text_width(*font, "Level 12", 24);               // advance width, logical units
//   TextStyle st; st.size = 24; st.outline = 2; st.shadows = {{{0, 3}, NAVY}};
//   draw_text(canvas, *font, "Level 12", {x, baseline_y}, st);
//
// Glyphs are rendered once, as distance fields at a fixed base size, into one atlas texture per
// canvas shared by every font, and then drawn at any size: the fill, the outline and each
// shadow are one more pass over the same quads with a different edge threshold, so a whole
// screen of text with outlines and shadows stays in one draw call. Kerning comes from the
// font's kern/GPOS pair tables; `spacing` adds extra room after every glyph. Text is UTF-8;
// characters the font lacks come from its fallback font when it has one (a player's name in
// another script), and otherwise draw its missing-glyph box.
//
// Lifetimes: fonts are shared handles holding their file bytes; the atlas lives with its canvas
// (it fills on first use and is never emptied). Failures are values: load_font gives none and
// logs a file that exists but is not a font; an empty text or a size <= 0 draws nothing.
// find_system_font() looks a family up in the desktop's font folders (none on the web).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/canvas.h"

namespace engine {

class Font;
using FontRef = std::shared_ptr<const Font>;

// A font from a TrueType/OpenType file or bytes; none if unreadable.
FontRef load_font(const std::string& path);
FontRef font_from_memory(std::vector<uint8_t> bytes);
// The path of an installed font of the family (weight >= 600 prefers a bold face); none if absent.
std::optional<std::string> find_system_font(std::string_view family, int weight = 400);

// Gives the font a face to take the glyphs it lacks from, for every text measured or drawn
// with it from now on. It may come long after the font (the web fetches it the first time a
// text needs it); a text just redrawn then lays itself out anew. Main thread only.
void set_fallback_font(const Font& font, FontRef fallback);
// Whether a text measured or drawn with the font met a character the font has no glyph for
// while it had no fallback: the moment to fetch one.
bool wants_fallback_font(const Font& font);
// How many characters draw_text has drawn as a missing-glyph box in this run (neither the face
// nor its fallback has them, or the fallback is not here yet): what tests watch for.
uint64_t missing_glyphs_drawn();

struct FontMetrics {
    float ascent = 0;   // above the baseline, positive
    float descent = 0;  // below the baseline, positive
    float line_gap = 0;
};

struct TextShadow {
    Vec2 offset;
    Color color;
};

struct TextStyle {
    float size = 16;          // em size in logical units
    Color color = WHITE;
    float spacing = 0;        // extra advance after every glyph
    float outline = 0;        // outline width; 0 for none
    Color outline_color = BLACK;
    std::vector<TextShadow> shadows;  // drawn under the text, in order (outlined when it is)
    float alpha = 1;          // multiplies fill, outline and shadows
};

// ---- Measuring -----------------------------------------------------------------------------
FontMetrics font_metrics(const Font& font, float size);
// Advance width of the text, with kerning and spacing.
float text_width(const Font& font, std::string_view utf8, float size, float spacing = 0);
// The x positions of the caret before each character and after the last (size = chars + 1).
std::vector<float> caret_positions(const Font& font, std::string_view utf8, float size, float spacing = 0);

// ---- Drawing -------------------------------------------------------------------------------
// Draws one line with the baseline's left end at `pos`.
void draw_text(Canvas& canvas, const Font& font, std::string_view utf8, Vec2 pos, const TextStyle& style);

// ---- The glyph atlas (one per canvas; used by draw_text) ------------------------------------
class GlyphAtlas {
public:
    static constexpr int SIZE = 2048;    // texels on a side
    static constexpr float BASE = 40;    // em size the distance fields are made at
    static constexpr int PAD = 8;        // distance range in base pixels around each glyph

    struct Cell {
        Rect src;     // texels
        Vec2 offset;  // top-left of the cell from the pen position, base pixels
        bool empty = true;
    };

    explicit GlyphAtlas(Canvas& canvas);
    // The cell of a glyph, rendered on first use; empty for blank glyphs or a full atlas.
    const Cell& cell(const Font& font, int glyph);
    // Renders every glyph of the text that is not in the atlas yet, now: the distance fields on
    // the shared worker pool where the platform has threads (a glyph takes most of a millisecond), the
    // uploads here. A screen's texts baked this way ahead of it (at start-up, or while loading)
    // cost nothing on the frame that first shows them. Returns how many glyphs were new.
    size_t prebake(const Font& font, std::string_view utf8);
    // Renders the text's glyphs that are not in the atlas yet, one at a time on this thread,
    // until `budget_ms` of this thread's CPU time has gone (always at least one glyph). A build
    // without worker threads bakes its backlog this way over the frames after the first, a few
    // milliseconds each, instead of holding the first frame back. Returns how many are left.
    size_t prebake_within(const Font& font, std::string_view utf8, double budget_ms);
    const Picture& picture() const { return _picture; }
    size_t glyphs() const { return _cells.size(); }

private:
    const Cell& _place(uint64_t key, unsigned char* sdf, int w, int h, int xoff, int yoff);

    Canvas& _canvas;
    Picture _picture;
    std::unordered_map<uint64_t, Cell> _cells;
    int _x = 1, _y = 1, _row_h = 0;  // shelf packer
};

}  // namespace engine
