// vantu_gallery: renders the look sheet headless and writes it as a PNG.
//   vantu_gallery [--out gallery.png]      (default: gallery.png in the data root)
#include <cstdio>
#include <optional>
#include <string>

#include "gallery.h"
#include "art/kit.h"
#include "cli/command_line.h"

int main(int argc, char** argv) {
    std::string out = UiKit::data_root() + "gallery.png";
    cli::CommandLine line("vantu_gallery", "vantu_gallery: renders the look sheet headless and writes it as a PNG.");
    line.option("--out", "FILE", "where the PNG goes (default: gallery.png in the data root)", cli::text(out));
    if (const std::optional<int> status = line.finish(line.parse(argc, argv))) return *status;
    if (!gallery::render_sheet(out)) {
        std::fprintf(stderr, "vantu_gallery: could not render %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s\n", out.c_str());
    return 0;
}
