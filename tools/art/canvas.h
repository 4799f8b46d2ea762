#pragma once
// tools/art canvas: the small painting toolkit that every generator of the art tool shares.
//
// A Picture owns one Cairo ARGB32 image surface and its context; painters draw on `cr` with the
// plain Cairo API plus the helpers below (colours from hex, soft shapes, gradients, a seeded
// random source, a separable blur, writers for PNG and JPEG). Everything is deterministic: the
// random source is seeded by the caller and the writers use fixed settings, so the same program
// always writes byte-identical files. Failures to write come back as false; the caller reports.

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};

// "#RRGGBB" or "#RRGGBBAA".
Rgba hex(const char* text, double alpha = -1.0);
Rgba mix(const Rgba& a, const Rgba& b, double t);
Rgba shade(const Rgba& c, double k);  // k < 0 darkens toward black, k > 0 lightens toward white
Rgba with_alpha(const Rgba& c, double a);

void set(cairo_t* cr, const Rgba& c);
void stop(cairo_pattern_t* p, double at, const Rgba& c);

// Deterministic random source (splitmix64), one per painter, seeded from a name.
class Rng {
public:
    explicit Rng(uint64_t seed) : _s(seed) {}
    explicit Rng(const std::string& name);
    uint64_t next_u64();
    double next();                       // [0, 1)
    double range(double lo, double hi);  // [lo, hi)
    int below(int n);                    // 0 .. n-1
private:
    uint64_t _s;
};

class Picture {
public:
    Picture(int w, int h);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    Picture(Picture&& o) noexcept;

    int w() const { return _w; }
    int h() const { return _h; }
    cairo_t* cr = nullptr;
    cairo_surface_t* surface() const { return _surface; }

    // Straight (not premultiplied) RGBA bytes, row after row.
    std::vector<uint8_t> rgba() const;
    // Alpha of a pixel, 0..255.
    int alpha_at(int x, int y) const;

    bool write_png(const std::string& path) const;
    bool write_jpeg(const std::string& path, int quality) const;  // drops alpha onto black

    // Separable three-pass box blur (close to a Gaussian of the given sigma, in pixels).
    void blur(double sigma);
    // A scaled copy (bilinear), used for the blurred backgrounds and thumbnails.
    Picture scaled(int w, int h) const;
    // Copy of a rectangle of this picture.
    Picture crop(int x, int y, int w, int h) const;

private:
    int _w = 0, _h = 0;
    cairo_surface_t* _surface = nullptr;
};

// Shapes.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);
void circle(cairo_t* cr, double x, double y, double r);
void ellipse(cairo_t* cr, double x, double y, double rx, double ry);
// A closed smooth curve through the points (Catmull-Rom turned into Bezier segments).
void smooth_closed(cairo_t* cr, const std::vector<double>& xy);
// An open smooth curve through the points.
void smooth_open(cairo_t* cr, const std::vector<double>& xy);

// Soft disc: a radial gradient from colour to transparent, for glows, haze and shadows.
void glow(cairo_t* cr, double x, double y, double r, const Rgba& c);
// Fill the current path with a vertical gradient from `top` to `bottom` over [y0, y1].
void fill_vertical(cairo_t* cr, double y0, double y1, const Rgba& top, const Rgba& bottom,
                   bool preserve = false);

// Makes the directory that holds `path` (and its parents).
bool ensure_parent_dir(const std::string& path);

}  // namespace art
