#include "engine/text.h"

#include <stb_truetype.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <utility>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/input.h"
#include "engine/worker_pool.h"

namespace engine {

class Font {
public:
    std::vector<uint8_t> bytes;
    stbtt_fontinfo info{};
    uint32_t id = 0;
    int ascent = 0, descent = 0, line_gap = 0;  // font units
    float scale_for(float size) const { return stbtt_ScaleForMappingEmToPixels(&info, size); }

    // Glyph lookups and kerning pairs are remembered: walking the font's tables (GPOS above all)
    // for every glyph of every label each frame would cost more than all the tessellation.
    // Main thread only, like all drawing.
    int glyph(uint32_t cp) const {
        auto it = _glyphs.find(cp);
        if (it != _glyphs.end()) return it->second;
        const int g = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
        _glyphs.emplace(cp, g);
        return g;
    }
    // The face for characters this one lacks, once given (set_fallback_font), and whether a
    // text met such a character while there was none.
    mutable FontRef fallback;
    mutable bool lacked = false;

    int kern(int a, int b) const {
        const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
        auto it = _kerns.find(key);
        if (it != _kerns.end()) return it->second;
        const int k = stbtt_GetGlyphKernAdvance(&info, a, b);
        _kerns.emplace(key, k);
        return k;
    }

private:
    mutable std::unordered_map<uint32_t, int> _glyphs;
    mutable std::unordered_map<uint64_t, int> _kerns;
};

FontRef font_from_memory(std::vector<uint8_t> bytes) {
    static std::atomic<uint32_t> next_id{1};
    auto f = std::make_shared<Font>();
    f->bytes = std::move(bytes);
    const int offset = f->bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(f->bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&f->info, f->bytes.data(), offset)) return nullptr;
    stbtt_GetFontVMetrics(&f->info, &f->ascent, &f->descent, &f->line_gap);
    f->id = next_id++;
    return f;
}

FontRef load_font(const std::string& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return nullptr;  // a missing font falls back quietly
    FontRef f = font_from_memory(std::move(*bytes));
    if (!f) log_error("text: " + path + " is not a TrueType font");
    return f;
}

std::optional<std::string> find_system_font(std::string_view family, int weight) {
#ifdef __EMSCRIPTEN__
    (void)family, (void)weight;
    return std::nullopt;
#else
    auto squash = [](std::string_view s) {
        std::string out;
        for (char c : s) {
            if (c != ' ' && c != '-' && c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return out;
    };
    const std::string want = squash(family);
    if (want.empty()) return std::nullopt;
    const bool bold = weight >= 600;
    std::optional<std::string> regular, heavy;
    for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const auto& p = it->path();
            const std::string ext = p.extension().string();
            if (ext != ".ttf" && ext != ".otf") continue;
            const std::string name = squash(p.stem().string());
            if (name.rfind(want, 0) != 0) continue;
            const std::string rest = name.substr(want.size());
            if (rest.empty() || rest == "regular") regular = p.string();
            else if (rest == "bold") heavy = p.string();
        }
    }
    if (bold && heavy) return heavy;
    return regular ? regular : heavy;
#endif
}

void set_fallback_font(const Font& font, FontRef fallback) {
    if (fallback.get() == &font) return;  // a face is no fallback of its own
    font.fallback = std::move(fallback);
    font.lacked = false;
}

bool wants_fallback_font(const Font& font) { return font.lacked && !font.fallback; }

namespace {
uint64_t g_missing_drawn = 0;  // main thread only, like all drawing
}  // namespace

uint64_t missing_glyphs_drawn() { return g_missing_drawn; }

FontMetrics font_metrics(const Font& font, float size) {
    const float s = font.scale_for(size);
    return {font.ascent * s, -font.descent * s, font.line_gap * s};
}

namespace {

// A character that is drawn (or boxed when missing), as opposed to a control character.
bool visible_char(uint32_t cp) { return cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F); }

// The face and glyph that draw cp: the font's own, else its fallback's, else the font's
// missing-glyph box (and the font then notes that it wants a fallback).
std::pair<const Font*, int> glyph_of(const Font& font, uint32_t cp) {
    const int g = font.glyph(cp);
    if (g != 0 || !visible_char(cp)) return {&font, g};
    if (!font.fallback) {
        font.lacked = true;
        return {&font, 0};
    }
    const int fg = font.fallback->glyph(cp);
    return fg != 0 ? std::pair{font.fallback.get(), fg} : std::pair{&font, 0};
}

// Walks the text glyph by glyph: fn(face, glyph, pen x, char index) with kerning and spacing
// applied. Kerning applies between glyphs of one face only.
template <class Fn>
float walk(const Font& font, std::string_view utf8, float size, float spacing, Fn&& fn) {
    float x = 0;
    const Font* prev_face = nullptr;
    int prev = -1;
    size_t index = 0;
    for (size_t i = 0; i < utf8.size(); ++index) {
        const auto [face, g] = glyph_of(font, utf8_next(utf8, i));
        const float s = face->scale_for(size);
        if (prev >= 0 && face == prev_face) x += face->kern(prev, g) * s;
        fn(*face, g, x, index);
        int advance = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&face->info, g, &advance, &lsb);
        x += advance * s + spacing;
        prev = g;
        prev_face = face;
    }
    return x;
}

}  // namespace

float text_width(const Font& font, std::string_view utf8, float size, float spacing) {
    if (utf8.empty() || !(size > 0)) return 0;
    return walk(font, utf8, size, spacing, [](const Font&, int, float, size_t) {});
}

std::vector<float> caret_positions(const Font& font, std::string_view utf8, float size, float spacing) {
    std::vector<float> out;
    if (!(size > 0)) return {0};
    const float end = walk(font, utf8, size, spacing, [&](const Font&, int, float x, size_t) { out.push_back(x); });
    out.push_back(end);
    return out;
}

// ---- Atlas ---------------------------------------------------------------------------------

GlyphAtlas::GlyphAtlas(Canvas& canvas) : _canvas(canvas), _picture(canvas.make_alpha_picture(SIZE, SIZE)) {}

namespace {

uint64_t glyph_key(const Font& font, int glyph) {
    return (static_cast<uint64_t>(font.id) << 32) | static_cast<uint32_t>(glyph);
}

// A glyph's distance field at the base size; null for a blank glyph. Reads the font only, so
// several may be made at once on different threads.
unsigned char* glyph_sdf(const Font& font, int glyph, int& w, int& h, int& xoff, int& yoff) {
    // 128 is the edge; each base pixel of distance moves the value by 128 / PAD.
    return stbtt_GetGlyphSDF(&font.info, font.scale_for(GlyphAtlas::BASE), glyph, GlyphAtlas::PAD, 128,
                             128.0f / GlyphAtlas::PAD, &w, &h, &xoff, &yoff);
}

}  // namespace

const GlyphAtlas::Cell& GlyphAtlas::cell(const Font& font, int glyph) {
    const uint64_t key = glyph_key(font, glyph);
    auto found = _cells.find(key);
    if (found != _cells.end()) return found->second;
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* sdf = glyph_sdf(font, glyph, w, h, xoff, yoff);  // before w and h are read
    return _place(key, sdf, w, h, xoff, yoff);
}

// Files a rendered field (or a blank) under key and uploads it; frees the field.
const GlyphAtlas::Cell& GlyphAtlas::_place(uint64_t key, unsigned char* sdf, int w, int h, int xoff, int yoff) {
    Cell& c = _cells[key];
    if (!sdf) return c;  // a blank glyph (space)
    if (_x + w + 1 > SIZE) {
        _x = 1;
        _y += _row_h + 1;
        _row_h = 0;
    }
    if (_y + h + 1 > SIZE) {
        static bool told = false;
        if (!told) log_error("text: glyph atlas full; further glyphs are not drawn");
        told = true;
        stbtt_FreeSDF(sdf, nullptr);
        return c;
    }
    _canvas.update_picture(_picture, _x, _y, w, h, sdf);
    stbtt_FreeSDF(sdf, nullptr);
    c.src = {static_cast<float>(_x), static_cast<float>(_y), static_cast<float>(w), static_cast<float>(h)};
    c.offset = {static_cast<float>(xoff), static_cast<float>(yoff)};
    c.empty = false;
    _x += w + 1;
    _row_h = std::max(_row_h, h);
    return c;
}

size_t GlyphAtlas::prebake(const Font& font, std::string_view utf8) {
    struct Job {
        int glyph;
        unsigned char* sdf = nullptr;
        int w = 0, h = 0, xoff = 0, yoff = 0;
    };
    std::vector<Job> jobs;
    for (size_t i = 0; i < utf8.size();) {
        const int g = font.glyph(utf8_next(utf8, i));
        const bool queued = std::any_of(jobs.begin(), jobs.end(), [&](const Job& j) { return j.glyph == g; });
        if (!queued && !_cells.count(glyph_key(font, g))) jobs.push_back({g});
    }
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k; (k = next++) < jobs.size();) {
            Job& j = jobs[k];
            j.sdf = glyph_sdf(font, j.glyph, j.w, j.h, j.xoff, j.yoff);
        }
    };
    {
        // Up to three jobs on the shared pool help this thread; whichever of them have not
        // started once this thread has run out of glyphs are dropped, so a pool busy with other
        // work never holds the bake up. Without threads, this thread does it all.
        WorkGroup helpers(3);
        for (int t = 0; t < 3 && helpers.threaded() && jobs.size() > 8; ++t) helpers.submit(work);
        work();
        helpers.drop_queued();
        helpers.wait_idle();
    }
    // In the order asked, so the atlas fills the same way every run.
    for (Job& j : jobs) _place(glyph_key(font, j.glyph), j.sdf, j.w, j.h, j.xoff, j.yoff);
    return jobs.size();
}

size_t GlyphAtlas::prebake_within(const Font& font, std::string_view utf8, double budget_ms) {
    const double until = thread_cpu_ms() + budget_ms;
    size_t left = 0;
    bool baked_one = false;
    for (size_t i = 0; i < utf8.size();) {
        const int g = font.glyph(utf8_next(utf8, i));
        if (_cells.count(glyph_key(font, g))) continue;
        if (baked_one && thread_cpu_ms() >= until) {
            ++left;
            continue;
        }
        cell(font, g);
        baked_one = true;
    }
    return left;
}

// ---- Drawing -------------------------------------------------------------------------------

void draw_text(Canvas& canvas, const Font& font, std::string_view utf8, Vec2 pos, const TextStyle& style) {
    if (utf8.empty() || !(style.size > 0)) return;
    GlyphAtlas& atlas = canvas.glyph_atlas();
    if (!atlas.picture()) return;
    const float k = style.size / GlyphAtlas::BASE;  // base pixels -> units
    std::vector<GlyphQuad> quads;
    walk(font, utf8, style.size, style.spacing, [&](const Font& face, int g, float x, size_t) {
        if (g == 0) ++g_missing_drawn;
        const GlyphAtlas::Cell& c = atlas.cell(face, g);
        if (c.empty) return;
        quads.push_back({{pos.x + x + c.offset.x * k, pos.y + c.offset.y * k, c.src.w * k, c.src.h * k}, c.src});
    });
    if (quads.empty()) return;
    // The field moves by (128 / PAD) / 255 per base pixel; an outline of w units is w / k of them.
    constexpr float EDGE = 128.0f / 255.0f, PER_BASE_PX = 128.0f / GlyphAtlas::PAD / 255.0f;
    const float outline_edge = std::max(0.02f, EDGE - style.outline / k * PER_BASE_PX);
    auto pass = [&](Vec2 offset, Color colour, float edge) {
        if (!(colour.a * style.alpha > 0)) return;
        std::vector<GlyphQuad> moved = quads;
        for (GlyphQuad& q : moved) q.dst.x += offset.x, q.dst.y += offset.y;
        canvas.draw_glyphs(atlas.picture(), moved, {colour.faded(style.alpha), edge, 0});
    };
    for (const TextShadow& sh : style.shadows) {
        pass(sh.offset, sh.color, style.outline > 0 ? outline_edge : EDGE);
    }
    if (style.outline > 0) pass({}, style.outline_color, outline_edge);
    pass({}, style.color, EDGE);
}

}  // namespace engine
