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

#include <optional>
#include <string>
#include <string_view>

struct StaticFile {
    int status = 200;           // 200, or 400/403/404 when refused
    std::string path;           // absolute, links resolved; set when status is 200
    std::string_view content_type;
};

class StaticFiles {
public:
    // `root` may be empty (no files served) or must be an existing directory.
    static std::optional<StaticFiles> open(const std::string& root, std::string& error);

    StaticFile resolve(std::string_view target) const;

    static std::string_view content_type_for(std::string_view path);

    // Percent-decodes a path; empty optional when an escape is broken or decodes to NUL.
    static std::optional<std::string> decode_path(std::string_view path);

private:
    explicit StaticFiles(std::string root) : _root(std::move(root)) {}
    std::string _root;  // canonical, without a trailing slash; empty: serving is off
};
