/*
 * Builds the Redis commands that keep the leaderboards and the install count, and turns the
 * replies back into rows. A board is a sorted set for the order plus a hash for the contents, and
 * one script changes both, so they stay in step. The functions in redis_board only build commands
 * and read replies; RedisLeaderboard sends them through _client and passes the outcome to the
 * caller's callback when the reply arrives. A failed reply leaves its text in _error before that
 * callback runs.
 */
#include "server/redis_board.h"

#include <charconv>
#include <utility>

#include "server/player_names.h"

namespace {

// Shared by every script: a row is "VALUE|UPDATED|LEVEL|NAME" in the rows hash, and its member
// in the sorted set is 13 digits of (9999999999999 - UPDATED), then the name key with every
// byte inverted, then a 0xFF byte. The set is read from the highest score down, and equal
// scores then come in falling member order: earlier updates first, and for the same moment the
// smaller key first (the 0xFF closes a key, so "ab" comes before "abc").
constexpr std::string_view LUA_COMMON = R"lua(
local function member(updated, key)
  local inverted = {}
  for i = 1, #key do inverted[i] = string.char(255 - string.byte(key, i)) end
  return string.format('%013d', 9999999999999 - tonumber(updated)) .. table.concat(inverted) .. '\255'
end
local function key_of(m)
  local inverted = string.sub(m, 14, #m - 1)
  local key = {}
  for i = 1, #inverted do key[i] = string.char(255 - string.byte(inverted, i)) end
  return table.concat(key)
end
local function place(key, name, value, level, updated)
  local old = redis.call('HGET', KEYS[2], key)
  if old then
    local old_updated = string.match(old, '^%d+|(%d+)|')
    redis.call('ZREM', KEYS[1], member(old_updated, key))
  end
  redis.call('ZADD', KEYS[1], value, member(updated, key))
  redis.call('HSET', KEYS[2], key, value .. '|' .. updated .. '|' .. level .. '|' .. name)
end
)lua";

// ARGV: key, name, when. One more win, under the name as last spelled.
constexpr std::string_view LUA_ADD_WIN = R"lua(
local old = redis.call('HGET', KEYS[2], ARGV[1])
local wins = 1
if old then wins = tonumber(string.match(old, '^(%d+)|')) + 1 end
place(ARGV[1], ARGV[2], wins, 0, ARGV[3])
return wins
)lua";

// ARGV: key, name, best, level, when. Only a better score changes the row.
constexpr std::string_view LUA_REPORT_SOLO = R"lua(
local old = redis.call('HGET', KEYS[2], ARGV[1])
if old and tonumber(ARGV[3]) <= tonumber(string.match(old, '^(%d+)|')) then return 0 end
place(ARGV[1], ARGV[2], ARGV[3], ARGV[4], ARGV[5])
return 1
)lua";

// ARGV: key, name, value, level, updated.
constexpr std::string_view LUA_PUT = R"lua(
place(ARGV[1], ARGV[2], ARGV[3], ARGV[4], ARGV[5])
return 1
)lua";

// ARGV: limit, key of the asker ('' for none). Returns {rows, {row, count above} or nil}.
constexpr std::string_view LUA_TOP = R"lua(
local rows = {}
local limit = tonumber(ARGV[1])
if limit > 0 then
  for i, m in ipairs(redis.call('ZREVRANGE', KEYS[1], 0, limit - 1)) do
    rows[i] = redis.call('HGET', KEYS[2], key_of(m)) or ''
  end
end
local you = false
if ARGV[2] ~= '' then
  local row = redis.call('HGET', KEYS[2], ARGV[2])
  if row then
    you = {row, redis.call('ZCOUNT', KEYS[1], '(' .. string.match(row, '^(%d+)|'), '+inf')}
  end
end
return {rows, you}
)lua";

// One hash for all installs, from install id to day; its size is the install count.
constexpr std::string_view INSTALLS_KEY = "vantu:installs";

std::string set_key(BoardKind kind) { return kind == BoardKind::races ? "vantu:board:races" : "vantu:board:solo"; }

// The "2" tells EVAL that two keys follow, KEYS[1] the sorted set and KEYS[2] the rows hash; the
// rest become ARGV in the order given. The shared functions are put in front each time because
// place() and key_of() must be defined in the same script text. Redis runs a script as one step,
// so no other client's write falls between its read and its write.
redis_board::Command script(std::string_view body, BoardKind kind, std::vector<std::string> args) {
    redis_board::Command command = {"EVAL", std::string(LUA_COMMON) + std::string(body), "2", set_key(kind),
                                    set_key(kind) + ":rows"};
    for (std::string& a : args) command.push_back(std::move(a));
    return command;
}

// The whole text must be a number: an empty field or trailing characters make it false.
bool read_int64(std::string_view text, int64_t& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// "VALUE|UPDATED|LEVEL|NAME"
std::optional<BoardRow> read_row(std::string_view packed) {
    BoardRow row;
    int64_t fields[3] = {0, 0, 0};
    // Only the first three bars separate fields, so a name may hold bars itself:
    // "7|1700000000000|0|a|b" gives value 7, level 0 and name "a|b". The update time has to parse
    // but is not kept in the row.
    for (int64_t& field : fields) {
        const size_t bar = packed.find('|');
        if (bar == std::string_view::npos || !read_int64(packed.substr(0, bar), field)) return std::nullopt;
        packed.remove_prefix(bar + 1);
    }
    row.value = fields[0];
    row.level = static_cast<int>(fields[2]);
    row.name = packed;
    return row;
}

}  // namespace

namespace redis_board {

// The arguments must stay in the order of the script's ARGV: key, name, when. The script does the
// counting, so two servers adding a win at the same time both count.
Command add_win_command(std::string_view name, int64_t when_ms) {
    return script(LUA_ADD_WIN, BoardKind::races, {name_key(name), std::string(name), std::to_string(when_ms)});
}

Command report_solo_command(std::string_view name, int64_t best, int level, int64_t when_ms) {
    return script(LUA_REPORT_SOLO, BoardKind::solo,
                  {name_key(name), std::string(name), std::to_string(best), std::to_string(level),
                   std::to_string(when_ms)});
}

// Writes the row as given, even over a higher value, and keeps the caller's update time, on which
// the order among equal values depends. The key is taken as it is, not derived from the name.
Command put_row_command(BoardKind kind, std::string_view key, std::string_view name, int64_t value, int level,
                        int64_t updated_ms) {
    return script(LUA_PUT, kind,
                  {std::string(key), std::string(name), std::to_string(value), std::to_string(level),
                   std::to_string(updated_ms)});
}

// An empty key tells the script that nobody is asking, so it looks up no row of their own.
Command top_command(BoardKind kind, std::string_view name, int limit) {
    return script(LUA_TOP, kind, {std::to_string(limit), name.empty() ? std::string() : name_key(name)});
}

// HSETNX leaves an id that is already there alone, so the first day stays and a repeated install
// is counted once.
Command count_install_command(std::string_view id, std::string_view day) {
    return {"HSETNX", std::string(INSTALLS_KEY), std::string(id), std::string(day)};
}

// The same command as for a live install, so repeating a copy adds nothing twice.
Command put_install_command(std::string_view id, std::string_view day) { return count_install_command(id, day); }

Command install_count_command() { return {"HLEN", std::string(INSTALLS_KEY)}; }

// Wraps the win script in a function so that its return ends the function and not the script it is
// placed in. The body still reads KEYS[1], KEYS[2] and ARGV[1] to ARGV[3], so the enclosing script
// has to be called with the board's keys and the win's key, name and time in those first places.
std::string race_win_lua() {
    return std::string(LUA_COMMON) + "local function add_race_win()\n" + std::string(LUA_ADD_WIN) + "end\n";
}

// The set comes first and the rows second, the order in which the Lua code reads KEYS.
std::vector<std::string> race_board_keys() {
    return {set_key(BoardKind::races), set_key(BoardKind::races) + ":rows"};
}

std::string race_win_args_key(std::string_view name) { return name_key(name); }

// Reads the pair that the top script returns: the rows, highest value first, and the asker's own
// row with the count above it. One unreadable row fails the whole read, and that includes the
// empty text the script gives for a member with no row in the hash.
std::optional<BoardTop> read_top(const RedisReply& reply, BoardKind kind) {
    if (reply.type != RedisReply::Type::array || reply.items.size() != 2) return std::nullopt;
    const RedisReply& rows = reply.items[0];
    const RedisReply& you = reply.items[1];
    BoardTop board;
    for (const RedisReply& item : rows.items) {
        std::optional<BoardRow> row = read_row(item.text);
        if (!row) return std::nullopt;
        if (kind == BoardKind::races) row->level = 0;
        // Equal values share a rank (1, 2, 2, 4), as on the SQLite boards.
        const bool tie = !board.entries.empty() && board.entries.back().value == row->value;
        // The rank comes from the number of rows already read, which is right only because the
        // list starts at the top of the board.
        row->rank = tie ? board.entries.back().rank : static_cast<int>(board.entries.size()) + 1;
        board.entries.push_back(std::move(*row));
    }
    // The script's false arrives as a null reply, not an array, so you stays unset when there is
    // no asker or they have no row.
    if (you.type == RedisReply::Type::array && you.items.size() == 2) {
        std::optional<BoardRow> mine = read_row(you.items[0].text);
        if (!mine) return std::nullopt;
        if (kind == BoardKind::races) mine->level = 0;
        // The count covers strictly higher scores only, so it agrees with the shared ranks in the
        // list: with 9, 7, 7 each 7 has one above it and gets rank 2.
        mine->rank = static_cast<int>(you.items[1].integer) + 1;
        board.you = std::move(mine);
    }
    return board;
}

}  // namespace redis_board

// The callback uses this when the reply comes, so the leaderboard must outlive its pending
// commands. A later success does not clear _error here.
void RedisLeaderboard::run_write(redis_board::Command command, Done done) {
    _client.command(std::move(command), [this, done = std::move(done)](RedisReply reply) {
        if (reply.failed()) _error = reply.text;
        done(!reply.failed());
    });
}

void RedisLeaderboard::add_win(std::string_view name, int64_t when_ms, Done done) {
    run_write(redis_board::add_win_command(name, when_ms), std::move(done));
}

// A score that does not beat the stored one makes the script return 0, which is still a reply and
// not a failure, so done gets true.
void RedisLeaderboard::report_solo(std::string_view name, int64_t best, int level, int64_t when_ms, Done done) {
    run_write(redis_board::report_solo_command(name, best, level, when_ms), std::move(done));
}

void RedisLeaderboard::count_install(std::string_view id, std::string_view day, Done done) {
    run_write(redis_board::count_install_command(id, day), std::move(done));
}

void RedisLeaderboard::top(BoardKind kind, std::string_view name,
                           std::function<void(std::optional<BoardTop>)> done) {
    _client.command(redis_board::top_command(kind, name), [this, kind, done = std::move(done)](RedisReply reply) {
        std::optional<BoardTop> top = redis_board::read_top(reply, kind);
        // A reply can arrive without an error and still not have the expected shape; it then gets
        // a fixed text, since it carries no error text of its own.
        if (!top) _error = reply.failed() ? reply.text : "unexpected reply to a leaderboard read";
        done(std::move(top));
    });
}

void RedisLeaderboard::install_count(std::function<void(std::optional<int64_t>)> done) {
    _client.command(redis_board::install_count_command(), [this, done = std::move(done)](RedisReply reply) {
        // The type is checked first so that an error is reported as nullopt and not mistaken for a
        // count.
        if (reply.type != RedisReply::Type::integer) {
            _error = reply.failed() ? reply.text : "unexpected reply to the install count";
            return done(std::nullopt);
        }
        done(reply.integer);
    });
}
