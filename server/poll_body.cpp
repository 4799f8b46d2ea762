/*
 * Reads a poll body by moving one cursor forward through it, without going back. read_poll_body
 * walks the braces and commas and hands each member to read_member, which fills the PollBody and
 * notes what has been seen. The first failed read ends the whole attempt, so a reader may leave
 * the cursor in the middle of a token when it returns false.
 */
#include "server/poll_body.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace {

// A cursor over the body; every reader returns false at the first byte it does not expect.
class Reader {
public:
    explicit Reader(std::string_view text) : _p(text.data()), _end(text.data() + text.size()) {}

    void skip_blanks() {
        while (_p < _end && (*_p == ' ' || *_p == '\t' || *_p == '\n' || *_p == '\r')) ++_p;
    }
    bool at_end() const { return _p == _end; }
    bool take(char ch) {
        skip_blanks();
        if (_p == _end || *_p != ch) return false;
        ++_p;
        return true;
    }
    bool peek(char ch) {
        skip_blanks();
        return _p < _end && *_p == ch;
    }

    // A text of printable ASCII with no escapes.
    bool text(std::string_view& out) {
        if (!take('"')) return false;
        const char* start = _p;
        while (_p < _end && *_p != '"') {
            const auto byte = static_cast<unsigned char>(*_p);
            if (byte < 0x20 || byte >= 0x7F || byte == '\\') return false;
            ++_p;
        }
        if (_p == _end) return false;
        // With escapes refused, the raw bytes are already the text's value, so a view can stand
        // for it without decoding.
        out = std::string_view(start, static_cast<size_t>(_p - start));
        ++_p;
        return true;
    }

    // A number in JSON's own grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number(double& out) {
        skip_blanks();
        const char* start = _p;
        if (_p < _end && *_p == '-') ++_p;
        // A leading zero stands alone: in 01 the cursor stops after the 0, and the leftover 1 then
        // fails where a comma or brace is due.
        if (_p < _end && *_p == '0') {
            ++_p;
        } else if (!digits()) {
            return false;
        }
        if (_p < _end && *_p == '.') {
            ++_p;
            if (!digits()) return false;
        }
        if (_p < _end && (*_p == 'e' || *_p == 'E')) {
            ++_p;
            if (_p < _end && (*_p == '+' || *_p == '-')) ++_p;
            if (!digits()) return false;
        }
        // The grammar is checked first because from_chars by itself would also take inf or nan. A
        // value too large for a double, such as 1e999, fails here through ec.
        const auto [end, ec] = std::from_chars(start, _p, out);
        return ec == std::errc() && end == _p && std::isfinite(out);
    }

private:
    bool digits() {
        const char* start = _p;
        while (_p < _end && *_p >= '0' && *_p <= '9') ++_p;
        return _p > start;
    }

    const char* _p;
    const char* _end;
};

}  // namespace

namespace {

// One member of the object; false for anything but a first code, token or aim.
bool read_member(Reader& in, PollBody& poll, bool& has_code, bool& has_token) {
    std::string_view name;
    if (!in.text(name) || !in.take(':')) return false;
    // The flag is set only if the text was read; a second code skips this branch and ends at the
    // final refusal.
    if (name == "code" && !has_code) return has_code = in.text(poll.code);
    if (name == "token" && !has_token) return has_token = in.text(poll.token);
    if (name == "aim" && !poll.aim) {
        double aim = 0;
        if (!in.number(aim) || aim < -std::numbers::pi || aim > 0) return false;
        poll.aim = aim;
        return true;
    }
    return false;
}

}  // namespace

std::optional<PollBody> read_poll_body(std::string_view body) {
    Reader in(body);
    PollBody poll;
    bool has_code = false;
    bool has_token = false;
    if (!in.take('{')) return std::nullopt;
    if (!in.peek('}')) {
        do {
            if (!read_member(in, poll, has_code, has_token)) return std::nullopt;
        } while (in.take(','));
    }
    if (!in.take('}')) return std::nullopt;
    in.skip_blanks();
    // An empty object gets past the braces and is refused here, for want of a code and a token.
    if (!in.at_end() || !has_code || !has_token) return std::nullopt;
    return poll;
}
