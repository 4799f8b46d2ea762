// Writing the generated files and the contact sheet; see output.h.
#include "output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace art {

// Thumbnails are fitted to TILE - 12 pixels, leaving at least 6 pixels free on every side of a
// cell.
static constexpr int TILE = 200;   // contact sheet cell, pixels
static constexpr int LABEL = 30;   // label strip under each cell
static constexpr int COLUMNS = 11;

void Output::note(const Picture& pic, const std::string& label) {
    // For looking at pictures up close while painting: VANTU_ART_PREVIEW=dir writes a PNG copy
    // of every noted picture there, under a flattened name.
    if (const char* dir = std::getenv("VANTU_ART_PREVIEW"); dir && *dir) {
        std::string flat = label;
        for (char& ch : flat)
            if (ch == '/') ch = '_';
        pic.write_png(std::string(dir) + "/" + flat + ".png");
    }
    // Fits the longer side into 188 pixels and never enlarges. An 800 x 360 picture gets s =
    // 0.235, and its height of 84.6 is cut to 84. The lower limit of 1 keeps a very thin picture
    // from ending up with a zero side.
    double s = std::min(1.0, double(TILE - 12) / std::max(pic.w(), pic.h()));
    int w = std::max(1, int(pic.w() * s)), h = std::max(1, int(pic.h() * s));
    // The tile owns its scaled copy, so the caller may repaint or destroy the picture afterwards.
    // The full size is kept apart because the sheet prints it.
    _tiles.push_back({label, std::make_unique<Picture>(pic.scaled(w, h)), pic.w(), pic.h()});
}

void Output::png(const Picture& pic, const std::string& rel, bool on_sheet) {
    // Counts attempts, not successes. A failed write is only tallied and the run goes on, so one
    // run names every file that failed and main turns the tally into the exit status.
    ++_files;
    if (!pic.write_png(_root + "/" + rel)) {
        std::fprintf(stderr, "art: cannot write %s\n", rel.c_str());
        ++_failures;
    }
    if (on_sheet) note(pic, rel);
}

void Output::jpeg(const Picture& pic, const std::string& rel, int quality, bool on_sheet) {
    ++_files;
    if (!pic.write_jpeg(_root + "/" + rel, quality)) {
        std::fprintf(stderr, "art: cannot write %s\n", rel.c_str());
        ++_failures;
    }
    if (on_sheet) note(pic, rel);
}

void Output::text(const std::string& body, const std::string& rel) {
    ++_files;
    std::string path = _root + "/" + rel;
    std::ofstream f;
    if (ensure_parent_dir(path)) f.open(path, std::ios::binary);
    // A stream that was never opened still tests as good, so a missing directory shows up through
    // the insertion, which has nowhere to put the characters.
    if (!f || !(f << body)) {
        std::fprintf(stderr, "art: cannot write %s\n", rel.c_str());
        ++_failures;
    }
}

void Output::sheet_only(const Picture& pic, const std::string& label) { note(pic, label); }

// Call this after the painters: pictures noted later are not drawn. The sheet is left out of
// files(), but its failure counts, so failures() must be read afterwards.
void Output::contact_sheet(const std::string& rel) {
    // Rounds up: 12 tiles give 22 / 11 = 2 rows. With no tiles, one blank row is still drawn.
    int rows = int((_tiles.size() + COLUMNS - 1) / COLUMNS);
    Picture sheet(COLUMNS * TILE, std::max(1, rows) * (TILE + LABEL));
    cairo_t* cr = sheet.cr;
    art::set(cr, hex("#20283a"));
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (size_t i = 0; i < _tiles.size(); ++i) {
        const Tile& t = _tiles[i];
        int cx = int(i % COLUMNS) * TILE, cy = int(i / COLUMNS) * (TILE + LABEL);
        int ox = cx + (TILE - t.pic->w()) / 2, oy = cy + (TILE - t.pic->h()) / 2;
        // Checkerboard behind the picture so its transparency shows.
        cairo_save(cr);
        cairo_rectangle(cr, ox, oy, t.pic->w(), t.pic->h());
        // Without this clip, the 8-pixel squares would stick out past pictures whose sides are not
        // multiples of 8.
        cairo_clip(cr);
        for (int y = oy; y < oy + t.pic->h(); y += 8)
            for (int x = ox; x < ox + t.pic->w(); x += 8) {
                bool dark = ((x - ox) / 8 + (y - oy) / 8) % 2;
                art::set(cr, dark ? hex("#b8bcc6") : hex("#e4e6ea"));
                cairo_rectangle(cr, x, y, 8, 8);
                cairo_fill(cr);
            }
        cairo_set_source_surface(cr, t.pic->surface(), ox, oy);
        cairo_paint(cr);
        cairo_restore(cr);
        // Label: the file (or part) name and the real size.
        art::set(cr, hex("#e8ecf4"));
        cairo_set_font_size(cr, 10.5);
        std::string name = t.label;
        size_t slash = name.rfind('/');
        // Only long labels lose their directories: "art/painted/layers/fore-night-blur.png" has 38
        // characters and becomes "fore-night-blur.png", while "art/painted/map.jpg" stays whole.
        if (name.size() > 32 && slash != std::string::npos) name = name.substr(slash + 1);
        cairo_move_to(cr, cx + 6, cy + TILE + 11);
        cairo_show_text(cr, name.c_str());
        char size[48];
        std::snprintf(size, sizeof size, "%d x %d", t.src_w, t.src_h);
        art::set(cr, hex("#98a2b8"));
        cairo_move_to(cr, cx + 6, cy + TILE + 24);
        cairo_show_text(cr, size);
    }
    if (!sheet.write_png(_root + "/" + rel)) {
        std::fprintf(stderr, "art: cannot write %s\n", rel.c_str());
        ++_failures;
    }
}

}  // namespace art
