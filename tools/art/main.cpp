// vantu_art: paints every picture the game loads and writes them under the data root.
//
//   vantu_art DATA_DIR [family...]     families: worlds map logo cannons companions
//
// With no family named it paints everything and the contact sheet. The build runs it whenever
// the program changes; the output depends on nothing else, so the same program always writes the
// same files. Exit status 1 when a file could not be written.
#include "output.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vantu_art DATA_DIR [worlds|map|logo|cannons|companions]...\n");
        return 2;
    }
    art::Output out(argv[1]);
    std::vector<std::string> only(argv + 2, argv + argc);
    auto wanted = [&](const char* f) {
        if (only.empty()) return true;
        for (auto& o : only)
            if (o == f) return true;
        return false;
    };
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    struct Family {
        const char* name;
        void (*paint)(art::Output&);
    } families[] = {{"worlds", art::paint_worlds},
                    {"map", art::paint_map},
                    {"logo", art::paint_logo},
                    {"cannons", art::paint_cannons},
                    {"companions", art::paint_companions}};
    for (auto& f : families) {
        if (!wanted(f.name)) continue;
        auto t = clock::now();
        f.paint(out);
        std::printf("vantu_art: %-10s %6.2f s\n", f.name,
                    std::chrono::duration<double>(clock::now() - t).count());
    }
    out.contact_sheet("contact-sheet.png");
    std::printf("vantu_art: %d files in %.2f s -> %s\n", out.files(),
                std::chrono::duration<double>(clock::now() - t0).count(), out.root().c_str());
    return out.failures() ? 1 : 0;
}
