#pragma once
// tools/art output: where the generators put what they paint. Every file goes through Output,
// which writes it under the data root with the fixed writer settings and keeps a small copy for
// the contact sheet, so a file the game loads can never be missing from the sheet.

#include "canvas.h"

#include <memory>
#include <string>
#include <vector>

namespace art {

class Output {
public:
    explicit Output(std::string root) : _root(std::move(root)) {}

    // Paths are relative to the data root ("art/painted/bg-day.jpg").
    void png(const Picture& pic, const std::string& rel, bool on_sheet = true);
    void jpeg(const Picture& pic, const std::string& rel, int quality, bool on_sheet = true);
    void text(const std::string& body, const std::string& rel);
    // A picture shown on the contact sheet only (single atlas parts, composed previews).
    void sheet_only(const Picture& pic, const std::string& label);

    // Writes the contact sheet of everything noted so far.
    void contact_sheet(const std::string& rel);

    const std::string& root() const { return _root; }
    int failures() const { return _failures; }
    int files() const { return _files; }

private:
    struct Tile {
        std::string label;
        std::unique_ptr<Picture> pic;
        int src_w, src_h;
    };
    void note(const Picture& pic, const std::string& label);
    std::string _root;
    std::vector<Tile> _tiles;
    int _failures = 0;
    int _files = 0;
};

// The painters, one per family of files.
void paint_worlds(Output& out);
void paint_map(Output& out);
void paint_logo(Output& out);
// The installed page's icons (192 and 512 px) and the favicon (48 px), painted with the logo.
void paint_app_icons(Output& out);
void paint_cannons(Output& out);
void paint_companions(Output& out);

// A companion figure with its foot at the origin, one figure unit per user-space unit.
void draw_companion(cairo_t* cr, const std::string& id, const std::string& pose);

}  // namespace art
