#pragma once
// server/static_files: maps a GET target to a file under the web root, safely.
//
// The server hosts the web build at its own origin, so a page on http://host:4173/ plays
// against that same host and invite links (/?room=CODE) open the game. resolve() takes the raw
// request target and gives the file to send with its content type, or a refusal status. The
// target can never lead out of the root: encoded and plain ".." segments, dot-files, NUL bytes,
// backslashes, absolute-form targets and symlinks that point outside are all refused, and the
// final path is checked against the root after every link is resolved. Pure file-system reads;
// the HTTP front opens and streams the file itself.
//
// Compression and caching: a file with a brotli or gzip twin beside it ("game.wasm.br",
// "game.wasm.gz", made by the web build) is answered with the twin when the browser accepts
// that coding, brotli first (it is the smaller). Files in a folder named
// "build-<hash>" belong to one build and never change, so browsers may keep them for good;
// everything else (the page itself) is revalidated on every load, so a new build is picked up
// at once and never mixed with pieces of an old one.

#include <optional>
#include <string>
#include <string_view>

struct StaticFile {
    int status = 200;           // 200, or 400/403/404 when refused
    std::string path;           // absolute, links resolved; set when status is 200
    std::string_view content_type;  // of the file asked for, also when its gzip twin is sent
    std::string_view encoding;      // "br" or "gzip" when `path` is a twin, else ""
    bool has_gzip_twin = false;     // the answer depends on Accept-Encoding (send Vary)
    bool has_br_twin = false;
    std::string_view cache_control;
};

class StaticFiles {
public:
    // `root` may be empty (no files served) or must be an existing directory.
    static std::optional<StaticFiles> open(const std::string& root, std::string& error);

    // `accepts_gzip`, `accepts_br`: the request's Accept-Encoding allows them (see accepts()).
    StaticFile resolve(std::string_view target, bool accepts_gzip = false, bool accepts_br = false) const;

    // Whether an Accept-Encoding header value allows `coding` ("gzip", "gzip;q=0.5", "*"),
    // and does not refuse it with q=0.
    static bool accepts(std::string_view accept_encoding, std::string_view coding);
    static bool accepts_gzip(std::string_view accept_encoding) { return accepts(accept_encoding, "gzip"); }

    static constexpr std::string_view CACHE_FOREVER = "public, max-age=31536000, immutable";
    static constexpr std::string_view CACHE_REVALIDATE = "no-cache";

    static std::string_view content_type_for(std::string_view path);

    // Percent-decodes a path; empty optional when an escape is broken or decodes to NUL.
    static std::optional<std::string> decode_path(std::string_view path);

private:
    explicit StaticFiles(std::string root) : _root(std::move(root)) {}
    std::string _root;  // canonical, without a trailing slash; empty: serving is off
};
