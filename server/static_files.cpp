/*
 * Turns a request target into the path, type, cache rule and encoding of a file under one root, or
 * into a refusal status. open() fixes the root in canonical form, and resolve() relies on that
 * when it compares prefixes. A target goes through the query cut, percent-decoding, the segment
 * check and link resolution, in that order, and the path the links led to is then checked again.
 * Compressed twins are looked up last, beside the resolved file.
 */
#include "server/static_files.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Extensions are written in lower case with their dot, because lower_ends_with() folds only the
// text it is given; the dot also keeps ".mjs" from matching ".js".
struct TypeOf {
    std::string_view extension;
    std::string_view type;
};

// The files a web build and its assets consist of; anything else goes out as bytes.
constexpr std::array<TypeOf, 22> TYPES{{
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
    {".gif", "image/gif"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".ogg", "audio/ogg"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/wav"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain; charset=utf-8"},
}};

int hex_value(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

bool lower_ends_with(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
        char ch = tail[i];
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (ch != suffix[i]) return false;
    }
    return true;
}

// Splits the decoded path into its segments; false for any segment that could climb out or
// reach a hidden file (".", "..", ".git", ...), or a character the file system treats oddly.
bool safe_segments(std::string_view path, std::string& relative) {
    // Empty segments are skipped, so "//a///b/" becomes "a/b". The result thus never begins with a
    // slash, which matters because joining an absolute path to the root with operator/ would throw
    // the root away.
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (!segment.empty()) {
            if (segment.front() == '.') return false;
            if (segment.find('\\') != std::string_view::npos) return false;
            if (!relative.empty()) relative += '/';
            relative += segment;
        }
        start = end + 1;
    }
    return true;
}

// The separator test matters: with root /srv/web, the path /srv/web2/a shares the prefix but is
// turned down, and so is the root itself.
bool inside(const std::string& root, const std::string& path) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

StaticFile refusal(int status) {
    StaticFile file;
    file.status = status;
    return file;
}

}  // namespace

std::optional<StaticFiles> StaticFiles::open(const std::string& root, std::string& error) {
    // An empty root is no error: it gives an object whose resolve() answers 404 to everything.
    if (root.empty()) return StaticFiles(std::string());
    std::error_code ec;
    const fs::path canonical = fs::canonical(root, ec);
    if (ec || !fs::is_directory(canonical, ec)) {
        error = "web root " + root + " is not a directory";
        return std::nullopt;
    }
    return StaticFiles(canonical.string());
}

std::string_view StaticFiles::content_type_for(std::string_view path) {
    for (const TypeOf& t : TYPES) {
        if (lower_ends_with(path, t.extension)) return t.type;
    }
    return "application/octet-stream";
}

std::optional<std::string> StaticFiles::decode_path(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        char ch = path[i];
        if (ch == '%') {
            // Both digits must be there: "%41" gives 4 * 16 + 1 = 65, an "A", while "%4" fails.
            // Decoding happens once, so "%252e" ends as the literal text "%2e".
            if (i + 2 >= path.size()) return std::nullopt;
            const int hi = hex_value(path[i + 1]);
            const int lo = hex_value(path[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            ch = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // A zero byte would end the path early in system calls that take C strings, so the file
        // reached could differ from the one checked.
        if (ch == '\0') return std::nullopt;
        out += ch;
    }
    return out;
}

// An entry naming the coding decides at once, wherever it stands; "*" counts only when none does.
// For "gzip;q=0, *" gzip is refused and br accepted. An empty header accepts nothing.
bool StaticFiles::accepts(std::string_view header, std::string_view wanted) {
    bool star = false;
    while (!header.empty()) {
        const size_t comma = header.find(',');
        std::string_view item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        const size_t semi = item.find(';');
        std::string_view coding = item.substr(0, semi);
        std::string_view params = semi == std::string_view::npos ? std::string_view() : item.substr(semi + 1);
        auto trim = [](std::string_view t) {
            while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
            while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
            return t;
        };
        coding = trim(coding);
        params = trim(params);
        // q=0, q=0.0, q=0.000: "not acceptable".
        bool refused = false;
        if (params.size() >= 3 && (params[0] == 'q' || params[0] == 'Q') && params[1] == '=') {
            const std::string_view q = params.substr(2);
            // A value of only zeros and dots is zero: "0.000" refuses the coding, while in "0.5"
            // the search stops at the 5.
            refused = q.find_first_not_of("0.") == std::string_view::npos;
        }
        // A matching ending of equal length makes this a case-blind comparison, provided wanted is
        // in lower case.
        if (lower_ends_with(coding, wanted) && coding.size() == wanted.size()) return !refused;
        if (coding == "*") star = !refused;
    }
    return star;
}

StaticFile StaticFiles::resolve(std::string_view target, bool accepts_gzip, bool accepts_br) const {
    if (_root.empty()) return refusal(404);
    // Only origin-form targets ("/path?query"); the query and any fragment play no part.
    if (target.empty() || target.front() != '/') return refusal(400);
    const size_t cut = target.find_first_of("?#");
    const std::string_view raw_path = target.substr(0, cut);
    // Decoding comes after the cut, so an encoded "?" stays part of the name, and before the
    // segment check, so "%2e%2e" is seen there as "..".
    const std::optional<std::string> decoded = decode_path(raw_path);
    if (!decoded) return refusal(400);
    std::string relative;
    if (!safe_segments(*decoded, relative)) return refusal(403);

    std::error_code ec;
    fs::path candidate = relative.empty() ? fs::path(_root) : fs::path(_root) / relative;
    if (fs::is_directory(candidate, ec)) candidate /= "index.html";
    // canonical() follows every link; whatever it lands on must still be inside the root.
    const fs::path real = fs::canonical(candidate, ec);
    if (ec) return refusal(404);
    const std::string real_text = real.string();
    if (!inside(_root, real_text)) return refusal(403);
    // Catches what canonical() accepts but is no plain file, such as a directory that is itself
    // called index.html.
    if (!fs::is_regular_file(real, ec)) return refusal(404);

    StaticFile file;
    file.path = real_text;
    // The type is taken before a twin can replace the path, so app.js.br still goes out as
    // JavaScript.
    file.content_type = content_type_for(real_text);
    // One build's own folder (see the header): cached for good; anything else revalidated.
    file.cache_control = relative.starts_with("build-") && relative.find('/') != std::string::npos
                             ? CACHE_FOREVER
                             : CACHE_REVALIDATE;
    // A twin must itself be a plain file inside the root, like anything else served.
    const auto twin_of = [&](const char* suffix) -> std::optional<std::string> {
        // The suffix is added to the resolved path, so a twin is looked for beside a link's
        // target, not beside the link. A missing twin makes canonical() set ec.
        const fs::path twin = fs::canonical(real_text + suffix, ec);
        if (ec || !inside(_root, twin.string()) || !fs::is_regular_file(twin, ec)) return std::nullopt;
        return twin.string();
    };
    const std::optional<std::string> br = twin_of(".br");
    const std::optional<std::string> gz = twin_of(".gz");
    file.has_br_twin = br.has_value();
    file.has_gzip_twin = gz.has_value();
    // Brotli wins when both twins exist and are accepted; the two flags above are set whatever the
    // client accepts.
    if (br && accepts_br) {
        file.path = *br;
        file.encoding = "br";
    } else if (gz && accepts_gzip) {
        file.path = *gz;
        file.encoding = "gzip";
    }
    return file;
}
