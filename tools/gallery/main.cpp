// vantu_gallery: renders the look sheet headless and writes it as a PNG.
//   vantu_gallery [--out gallery.png]      (default: gallery.png in the data root)
#include <cstdio>
#include <string>

#include "gallery.h"
#include "art/kit.h"

int main(int argc, char** argv) {
    std::string out = UiKit::data_root() + "gallery.png";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--out file.png]\n", argv[0]);
            return 2;
        }
    }
    if (!gallery::render_sheet(out)) {
        std::fprintf(stderr, "vantu_gallery: could not render %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s\n", out.c_str());
    return 0;
}
