#pragma once
// tools/contact_sheet: one picture that lays out a run's screenshots in a grid, each under its
// name, so a person sees every screen of a capture tour at a glance.
//
//   auto sheet = compose_contact_sheet(tiles, style);   in memory, from decoded pictures
//   write_contact_sheet(dir, names, "sheet.png");        reads dir/NAME.png, writes the sheet
//
// Every tile is scaled down (box filter, aspect kept) into a cell of style.cell_w x cell_h and
// centred there, its name written below in the sheet's label font. The font is read from the
// data root's fonts (the kit's own files) or, without them, from the system's fonts; without any
// font the names are simply left out. Everything is done on the CPU, so the sheet needs no
// window and no GL context.
//
// Failures: a shot that is missing or does not decode gets an empty cell with its name (so a
// gap is easy to see); write_contact_sheet() returns false only when the sheet itself cannot
// be written (logged by the image writer). Nothing throws.

#include <string>
#include <vector>

#include "engine/image.h"

namespace contact_sheet {

struct Tile {
    std::string name;
    engine::Image image;  // empty: the shot is missing
};

struct Style {
    int columns = 6;
    int cell_w = 180, cell_h = 320;  // the picture's box in each cell
    int label_h = 22;                // the name's strip under the picture
    int gap = 10;                    // around and between cells
    std::string data_root;           // where fonts/ lies; empty: system fonts only
    // The part of every shot to show, in its pixels (the game's frame inside a wide desktop
    // window, so the sheet is not mostly margin); empty, or not inside a shot: all of it.
    int crop_x = 0, crop_y = 0, crop_w = 0, crop_h = 0;
};

// The sheet for these tiles, in order, row by row.
engine::Image compose(const std::vector<Tile>& tiles, const Style& style = {});
// Reads dir/NAME.png for every name and writes their sheet to out_path.
bool write(const std::string& dir, const std::vector<std::string>& names, const std::string& out_path,
           const Style& style = {});

}  // namespace contact_sheet
