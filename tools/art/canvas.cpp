// The shared painting toolkit of the art tool; see canvas.h.
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace art {

// A character that is not a hex digit counts as 0, so bad colour text gives a wrong colour and not
// an error.
static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

Rgba hex(const char* text, double alpha) {
    const char* p = text[0] == '#' ? text + 1 : text;
    size_t n = std::strlen(p);
    // Two digits make one channel: "ff" is 15 * 16 + 15 = 255, which becomes 1.0.
    auto byte = [&](size_t i) { return (hex_digit(p[i]) * 16 + hex_digit(p[i + 1])) / 255.0; };
    Rgba c{byte(0), byte(2), byte(4), n >= 8 ? byte(6) : 1.0};
    // A negative argument, the default, keeps the alpha found in the text, or 1 for six digits.
    // Zero or more replaces it, so hex("#ff6f91", 0.45) has alpha 0.45.
    if (alpha >= 0) c.a = alpha;
    return c;
}

Rgba mix(const Rgba& a, const Rgba& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

Rgba shade(const Rgba& c, double k) {
    // The target carries c's own alpha, so mixing changes the colour only. With k = -0.25 a
    // channel of 0.8 becomes 0.6.
    Rgba target = k < 0 ? Rgba{0, 0, 0, c.a} : Rgba{1, 1, 1, c.a};
    return mix(c, target, std::fabs(k));
}

Rgba with_alpha(const Rgba& c, double a) { return {c.r, c.g, c.b, a}; }

void set(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void stop(cairo_pattern_t* p, double at, const Rgba& c) {
    cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, c.a);
}

// FNV-1a of the name gives the seed, so each painter's randomness is fixed by what it paints.
Rng::Rng(const std::string& name) {
    uint64_t h = 1469598103934665603ull;
    // Iterating as unsigned char keeps bytes above 127 from being sign-extended into the upper
    // bits of the hash.
    for (unsigned char ch : name) h = (h ^ ch) * 1099511628211ull;
    _s = h;
}

uint64_t Rng::next_u64() {
    // The state only steps by a fixed odd constant; the lines below scramble a copy of it. Each
    // call moves the sequence on by one, so an added or removed draw changes what every later draw
    // of that painter returns.
    uint64_t z = (_s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result can
// be 0 but never 1.
double Rng::next() { return double(next_u64() >> 11) * (1.0 / 9007199254740992.0); }
double Rng::range(double lo, double hi) { return lo + (hi - lo) * next(); }
// An n of zero or less returns 0 without using up a draw. Otherwise a draw of 0.99 with n = 6
// gives int(5.94) = 5.
int Rng::below(int n) { return n <= 0 ? 0 : int(next() * n) % n; }

// The surface starts fully transparent. Round caps and joins become the default for each stroke
// drawn on this context.
Picture::Picture(int w, int h) : _w(w), _h(h) {
    _surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr = cairo_create(_surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

Picture::~Picture() {
    if (cr) cairo_destroy(cr);
    if (_surface) cairo_surface_destroy(_surface);
}

// Takes over both handles and nulls them in the source, so its destructor releases nothing. The
// source keeps its size but has no surface, so it must not be painted on or read afterwards.
Picture::Picture(Picture&& o) noexcept : cr(o.cr), _w(o._w), _h(o._h), _surface(o._surface) {
    o.cr = nullptr;
    o._surface = nullptr;
}

std::vector<uint8_t> Picture::rgba() const {
    // Cairo may still hold pending drawing, so flush before reading the pixel memory directly.
    cairo_surface_flush(_surface);
    const uint8_t* data = cairo_image_surface_get_data(_surface);
    int stride = cairo_image_surface_get_stride(_surface);
    std::vector<uint8_t> out(size_t(_w) * _h * 4);
    for (int y = 0; y < _h; ++y) {
        // Rows start at multiples of the stride, not of the width. Each pixel is one native-endian
        // 32-bit word with alpha in the top byte, so shifts work on either byte order.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < _w; ++x) {
            uint32_t px = row[x];
            int a = int(px >> 24), r = int((px >> 16) & 255), g = int((px >> 8) & 255),
                b = int(px & 255);
            uint8_t* o = &out[(size_t(y) * _w + x) * 4];
            // Without this case the division below would be by zero.
            if (a == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            // Undo the premultiplication, rounding to nearest.
            o[0] = uint8_t(std::min(255, (r * 255 + a / 2) / a));
            // For example, a stored 64 at alpha 128 gives (16320 + 64) / 128 = 128.
            o[1] = uint8_t(std::min(255, (g * 255 + a / 2) / a));
            o[2] = uint8_t(std::min(255, (b * 255 + a / 2) / a));
            o[3] = uint8_t(a);
        }
    }
    return out;
}

// Coordinates outside the picture read as transparent. Alpha is not affected by premultiplication,
// so the top byte is returned as it is.
int Picture::alpha_at(int x, int y) const {
    if (x < 0 || y < 0 || x >= _w || y >= _h) return 0;
    cairo_surface_flush(_surface);
    const uint8_t* data = cairo_image_surface_get_data(_surface);
    int stride = cairo_image_surface_get_stride(_surface);
    return int(reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x] >> 24);
}

bool ensure_parent_dir(const std::string& path) {
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    // A bare file name has no directory part, so there is nothing to create.
    if (parent.empty()) return true;
    // The error_code overload reports failure through ec and does not throw. A directory that
    // already exists is not an error.
    std::filesystem::create_directories(parent, ec);
    return !ec;
}

bool Picture::write_png(const std::string& path) const {
    if (!ensure_parent_dir(path)) return false;
    auto px = rgba();
    // This is a global of the stb writer, so it has to be set before the call.
    stbi_write_png_compression_level = 9;
    return stbi_write_png(path.c_str(), _w, _h, 4, px.data(), _w * 4) != 0;
}

bool Picture::write_jpeg(const std::string& path, int quality) const {
    if (!ensure_parent_dir(path)) return false;
    auto px = rgba();
    std::vector<uint8_t> rgb(size_t(_w) * _h * 3);
    for (size_t i = 0, n = size_t(_w) * _h; i < n; ++i) {
        // Straight colour times alpha is the colour over black: 200 at alpha 128 becomes 100.
        double a = px[i * 4 + 3] / 255.0;
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = uint8_t(std::lround(px[i * 4 + c] * a));
    }
    return stbi_write_jpg(path.c_str(), _w, _h, 3, rgb.data(), quality) != 0;
}

// One box pass along rows (horizontal) or columns, on the four premultiplied channels.
static void box_pass(std::vector<float>& src, std::vector<float>& dst, int w, int h, int r,
                     bool horizontal) {
    int len = horizontal ? w : h, lines = horizontal ? h : w;
    float inv = 1.0f / float(2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> size_t {
            // Positions past either end repeat the edge pixel, so the window always holds 2r + 1
            // samples and borders do not fade.
            i = std::clamp(i, 0, len - 1);
            return horizontal ? (size_t(line) * w + i) * 4 : (size_t(i) * w + line) * 4;
        };
        float acc[4] = {0, 0, 0, 0};
        // Fills the window for pixel 0. With r = 1 it sums pixels 0, 0 and 1.
        for (int i = -r; i <= r; ++i)
            for (int c = 0; c < 4; ++c) acc[c] += src[at(i) + c];
        for (int i = 0; i < len; ++i) {
            size_t o = at(i);
            for (int c = 0; c < 4; ++c) dst[o + c] = acc[c] * inv;
            // Slides the window one pixel by adding the sample that enters and subtracting the one
            // that leaves, so the cost does not grow with r. src and dst must be different
            // buffers, because samples behind the write position are still read.
            size_t add = at(i + r + 1), sub = at(i - r);
            for (int c = 0; c < 4; ++c) acc[c] += src[add + c] - src[sub + c];
        }
    }
}

void Picture::blur(double sigma) {
    if (sigma <= 0.3) return;
    cairo_surface_flush(_surface);
    uint8_t* data = cairo_image_surface_get_data(_surface);
    int stride = cairo_image_surface_get_stride(_surface);
    std::vector<float> a(size_t(_w) * _h * 4), b(a.size());
    for (int y = 0; y < _h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < _w; ++x) {
            uint32_t p = row[x];
            float* o = &a[(size_t(y) * _w + x) * 4];
            // The channels stay premultiplied while blurring, so transparent pixels add no colour
            // of their own to the edges.
            o[0] = float(p >> 24);
            o[1] = float((p >> 16) & 255);
            o[2] = float((p >> 8) & 255);
            o[3] = float(p & 255);
        }
    }
    // Three box passes of this width have the variance of the wanted Gaussian.
    int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    // For sigma 4 the radius is lround(3.53) = 4, a window of 9 pixels. Each round goes from a to
    // b and back, so the result ends in a.
    for (int pass = 0; pass < 3; ++pass) {
        box_pass(a, b, _w, _h, r, true);
        box_pass(b, a, _w, _h, r, false);
    }
    for (int y = 0; y < _h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < _w; ++x) {
            const float* s = &a[(size_t(y) * _w + x) * 4];
            auto q = [](float v) { return uint32_t(std::clamp(int(std::lround(v)), 0, 255)); };
            uint32_t al = q(s[0]);
            // Premultiplied colour may not exceed alpha, and the channels are rounded separately,
            // so cap them here.
            uint32_t rr = std::min(q(s[1]), al), gg = std::min(q(s[2]), al),
                     bb = std::min(q(s[3]), al);
            row[x] = (al << 24) | (rr << 16) | (gg << 8) | bb;
        }
    }
    // Tells Cairo that the pixels were changed behind its back; it may otherwise go on using
    // cached contents.
    cairo_surface_mark_dirty(_surface);
}

Picture Picture::scaled(int w, int h) const {
    Picture out(w, h);
    cairo_save(out.cr);
    // The scale must come before the source is set, because Cairo fixes a source to the transform
    // in force at that moment.
    cairo_scale(out.cr, double(w) / _w, double(h) / _h);
    cairo_set_source_surface(out.cr, _surface, 0, 0);
    // Filter and extend belong to the source pattern just installed, so they follow
    // set_source_surface. Padding keeps samples at the border from blending with transparency.
    cairo_pattern_set_filter(cairo_get_source(out.cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(out.cr), CAIRO_EXTEND_PAD);
    cairo_paint(out.cr);
    cairo_restore(out.cr);
    return out;
}

Picture Picture::crop(int x, int y, int w, int h) const {
    Picture out(w, h);
    // The negative offset puts source pixel (x, y) at (0, 0). Parts of the rectangle outside this
    // picture stay transparent.
    cairo_set_source_surface(out.cr, _surface, -x, -y);
    cairo_paint(out.cr);
    return out;
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Limits the radius so that opposite corners cannot overlap: a 10 by 4 box with r = 5 gets r =
    // 2.
    r = std::min({r, w / 2, h / 2});
    // Starts a separate sub-path, so no line is drawn from the current point to the first arc.
    // Cairo joins the arcs with the straight sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

void circle(cairo_t* cr, double x, double y, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_close_path(cr);
}

void ellipse(cairo_t* cr, double x, double y, double rx, double ry) {
    // Only the path is built under the scale. Restoring before the caller strokes keeps the line
    // width even all round. rx and ry must not be zero, as Cairo rejects a scale that cannot be
    // inverted.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

static void catmull(cairo_t* cr, const std::vector<double>& xy, bool closed) {
    // xy is a flat list of x, y pairs. Fewer than two points add nothing to the path.
    size_t n = xy.size() / 2;
    if (n < 2) return;
    auto P = [&](long i) {
        // A closed curve wraps its neighbours, and the second modulo handles negatives: -1 of 5
        // points is 4. An open curve repeats its end points instead.
        if (closed) i = ((i % long(n)) + long(n)) % long(n);
        else i = std::clamp(i, 0L, long(n) - 1);
        return std::pair<double, double>{xy[size_t(i) * 2], xy[size_t(i) * 2 + 1]};
    };
    auto [x0, y0] = P(0);
    cairo_move_to(cr, x0, y0);
    long segs = closed ? long(n) : long(n) - 1;
    for (long i = 0; i < segs; ++i) {
        auto [ax, ay] = P(i - 1);
        auto [bx, by] = P(i);
        auto [cx, cy] = P(i + 1);
        auto [dx, dy] = P(i + 2);
        // Each control point lies a sixth of the way along the chord between its point's
        // neighbours. For 0, 6, 12, 18 on one axis, the segment from 6 to 12 gets controls 8 and
        // 10.
        cairo_curve_to(cr, bx + (cx - ax) / 6, by + (cy - ay) / 6, cx - (dx - bx) / 6,
                       cy - (dy - by) / 6, cx, cy);
    }
    if (closed) cairo_close_path(cr);
}

void smooth_closed(cairo_t* cr, const std::vector<double>& xy) { catmull(cr, xy, true); }
void smooth_open(cairo_t* cr, const std::vector<double>& xy) { catmull(cr, xy, false); }

void glow(cairo_t* cr, double x, double y, double r, const Rgba& c) {
    cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, r);
    stop(p, 0, c);
    stop(p, 0.5, with_alpha(c, c.a * 0.45));
    stop(p, 1, with_alpha(c, 0));
    cairo_set_source(cr, p);
    // Drops any path the caller had pending, so that only the disc is filled.
    cairo_new_path(cr);
    circle(cr, x, y, r);
    cairo_fill(cr);
    // The context holds its own reference to the pattern, so this releases only ours, and the
    // gradient remains the current source.
    cairo_pattern_destroy(p);
}

void fill_vertical(cairo_t* cr, double y0, double y1, const Rgba& top, const Rgba& bottom,
                   bool preserve) {
    // The gradient runs in the current user space; above y0 and below y1 the end colours continue.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    stop(p, 0, top);
    stop(p, 1, bottom);
    cairo_set_source(cr, p);
    // Keeps the path so that the caller can stroke the same shape next.
    if (preserve) cairo_fill_preserve(cr);
    else cairo_fill(cr);
    cairo_pattern_destroy(p);
}

}  // namespace art
