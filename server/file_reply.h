#pragma once
// server/file_reply: what a GET of a static file answers beyond the bytes, as a web server
// does: validators, conditional requests and byte ranges.
//
//   - Validators: a strong ETag made of the file's inode, size and modification time in
//     nanoseconds (any change to the file changes it; each encoded twin is a file of its own,
//     so it has a tag of its own), and Last-Modified.
//   - Conditional requests (GET and HEAD): If-None-Match (weak comparison, "*" included) decides
//     when it is there; else If-Modified-Since, read as an IMF-fixdate. A match is 304.
//   - Ranges: one "bytes=" range (first-last, first-, or -suffix) is 206 with Content-Range;
//     one that starts past the end is 416 with "bytes */size"; several ranges, another unit or
//     a malformed header are ignored (the whole file, 200), as HTTP allows. If-Range with a
//     validator that no longer matches asks for the whole file.
// Pure functions over header values and the file's facts, so they are tested without sockets;
// RangeFile lets Beast's file body send only a part of a file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/beast/core/file.hpp>

struct FileFacts {
    uint64_t size = 0;
    int64_t modified_s = 0;  // Unix time of the last change, whole seconds
    std::string etag;        // with its quotes
    std::string last_modified;
};

// The facts of the file at `path`, or none when it cannot be read.
std::optional<FileFacts> file_facts(const std::string& path, std::string_view encoding);

// Whether a conditional GET or HEAD may be answered 304.
bool not_modified(std::string_view if_none_match, std::string_view if_modified_since, const FileFacts& facts);

struct ByteRange {
    enum class Kind : uint8_t { whole, part, unsatisfiable } kind = Kind::whole;
    uint64_t first = 0;
    uint64_t length = 0;
};

// The part of the file a request asks for (`range` and `if_range` may be empty).
ByteRange pick_range(std::string_view range, std::string_view if_range, const FileFacts& facts);

// IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT") both ways.
std::string http_date(int64_t unix_s);
std::optional<int64_t> read_http_date(std::string_view text);

// A file for Beast's basic_file_body that shows only [first, first + length) of what it opened.
class RangeFile {
public:
    using native_handle_type = boost::beast::file::native_handle_type;

    bool is_open() const { return _file.is_open(); }
    void close(boost::system::error_code& ec) { _file.close(ec); }
    void open(const char* path, boost::beast::file_mode mode, boost::system::error_code& ec) {
        _file.open(path, mode, ec);
    }
    // Seeks to `first`; from now on the file seems `length` bytes long.
    void narrow(uint64_t first, uint64_t length, boost::system::error_code& ec) {
        _file.seek(first, ec);
        _length = length;
        _narrowed = true;
    }
    uint64_t size(boost::system::error_code& ec) const {
        if (!_narrowed) return _file.size(ec);
        ec = {};
        return _length;
    }
    uint64_t pos(boost::system::error_code& ec) const { return _file.pos(ec); }
    void seek(uint64_t offset, boost::system::error_code& ec) { _file.seek(offset, ec); }
    size_t read(void* buffer, size_t n, boost::system::error_code& ec) const { return _file.read(buffer, n, ec); }
    size_t write(const void* buffer, size_t n, boost::system::error_code& ec) { return _file.write(buffer, n, ec); }

private:
    boost::beast::file _file;
    bool _narrowed = false;
    uint64_t _length = 0;
};
