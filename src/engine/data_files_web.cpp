// engine/data_files in the browser: files outside the start-up package are fetched from the
// server into the in-memory file system. The page says where they live (Module.vantuDataUrl,
// by default "data/" beside the page); a data-root path "/data/art/x.png" is fetched from
// that address + "art/x.png". Each file is fetched at most once per run.
#include <emscripten.h>
#include <sys/stat.h>

#include <map>

#include "engine/data_files.h"

namespace engine {
namespace {

constexpr const char* DATA_ROOT = "/data/";

std::map<std::string, DataFile>& fetches() {
    static std::map<std::string, DataFile> states;
    return states;
}

EM_JS(void, web_fetch_data_file, (const char* path, const char* relative), {
    const p = UTF8ToString(path);
    const url = (Module.vantuDataUrl || "data/") + UTF8ToString(relative);
    const report = (ok) => {
        const n = lengthBytesUTF8(p) + 1;
        const buf = _malloc(n);
        stringToUTF8(p, buf, n);
        Module._vantu_data_file_arrived(buf, ok ? 1 : 0);
        _free(buf);
    };
    fetch(url).then((r) => {
        if (!r.ok) throw new Error(url + ": " + r.status);
        return r.arrayBuffer();
    }).then((bytes) => {
        FS.mkdirTree(p.substring(0, p.lastIndexOf("/")));
        FS.writeFile(p, new Uint8Array(bytes));
        report(true);
    }).catch((e) => {
        console.warn("data file not fetched: " + e);
        report(false);
    });
});

}  // namespace

DataFile request_data_file(const std::string& path) {
    auto& states = fetches();
    if (auto it = states.find(path); it != states.end()) return it->second;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return DataFile::READY;  // in the start-up package
    if (path.rfind(DATA_ROOT, 0) != 0) return DataFile::MISSING;  // not ours to fetch
    states[path] = DataFile::COMING;
    web_fetch_data_file(path.c_str(), path.c_str() + std::char_traits<char>::length(DATA_ROOT));
    return DataFile::COMING;
}

}  // namespace engine

extern "C" EMSCRIPTEN_KEEPALIVE void vantu_data_file_arrived(const char* path, int ok) {
    engine::fetches()[path] = ok ? engine::DataFile::READY : engine::DataFile::MISSING;
}
