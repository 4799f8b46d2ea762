// Files for engine/store in the browser: each "file" is one localStorage entry keyed by its
// path, so settings outlive the page. Writing one entry is atomic by nature; a page without
// storage (private mode, blocked cookies) reads nothing and fails every write.
#include <emscripten.h>

#include <cstdlib>

#include "engine/store.h"

namespace engine {
namespace {

EM_JS(char*, web_storage_get, (const char* key), {
    let v = null;
    try { v = window.localStorage.getItem("vantu:" + UTF8ToString(key)); } catch (e) { v = null; }
    if (v === null) return 0;
    const n = lengthBytesUTF8(v) + 1;
    const out = _malloc(n);
    stringToUTF8(v, out, n);
    return out;
});

EM_JS(int, web_storage_set, (const char* key, const char* value), {
    try {
        window.localStorage.setItem("vantu:" + UTF8ToString(key), UTF8ToString(value));
        return 1;
    } catch (e) {
        return 0;
    }
});

}  // namespace

std::optional<std::string> read_text_file(const std::string& path, bool* unreadable) {
    if (unreadable) *unreadable = false;
    char* v = web_storage_get(path.c_str());
    if (!v) return std::nullopt;
    std::string out(v);
    std::free(v);
    return out;
}

bool write_file_atomic(const std::string& path, std::string_view bytes) {
    // Settings are text; an embedded NUL would cut the stored value short, so refuse it.
    if (bytes.find('\0') != std::string_view::npos) return false;
    return web_storage_set(path.c_str(), std::string(bytes).c_str()) != 0;
}

}  // namespace engine
