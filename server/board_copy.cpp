/*
 * Moves three SQLite tables to Redis row by row, in the order race wins, solo bests, installs. One
 * loop serves every table: it steps a SELECT, lets a per-table lambda turn the row into a Redis
 * command, and waits for the reply before stepping on. The database is opened and Redis pinged
 * before the first row is read. A failure in any step fills the result's error text and ends the
 * copy there.
 */
#include "server/board_copy.h"

#include <filesystem>
#include <memory>

#include <sqlite3.h>

#include "server/redis_board.h"

namespace {

constexpr int64_t PROGRESS_EVERY = 5000;

// Closes on every return path, a failed open included, since SQLite usually hands back a handle
// then too, and its error message is read from it. Closing a null handle does nothing.
struct Database {
    sqlite3* db = nullptr;
    ~Database() { sqlite3_close(db); }
};

// Lives inside copy_rows, so the statement is finalized before the Database closes; sqlite3_close
// refuses to close a connection that still has open statements.
struct Statement {
    sqlite3_stmt* s = nullptr;
    ~Statement() { sqlite3_finalize(s); }
};

// The text is fetched before its byte count because fetching may convert the value, and the count
// must be that of the converted text. A NULL column becomes an empty string.
std::string text_at(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text == nullptr ? std::string() : std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, column)));
}

// Runs `sql` and hands each row to `send`, which returns the command for it; stops at the first
// failure of either side.
bool copy_rows(sqlite3* db, const char* sql, RedisBlocking& redis, const std::function<std::vector<std::string>(sqlite3_stmt*)>& send,
               int64_t& count, const char* what, BoardCopyResult& result,
               const std::function<void(const std::string&)>& progress) {
    Statement statement;
    if (sqlite3_prepare_v2(db, sql, -1, &statement.s, nullptr) != SQLITE_OK) {
        result.error = std::string("cannot read the ") + what + ": " + sqlite3_errmsg(db);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(statement.s)) == SQLITE_ROW) {
        const RedisReply reply = redis.run(send(statement.s));
        if (reply.failed()) {
            result.error = std::string("Redis refused a row of the ") + what + ": " + reply.text;
            return false;
        }
        // `count` refers to a field of the result, so it stays right after a failure: it grows
        // only once Redis has accepted the row. 12,000 rows give two progress calls, at 5,000 and
        // 10,000.
        if (++count % PROGRESS_EVERY == 0) progress(std::to_string(count) + " rows of the " + what + " copied");
    }
    // The loop ends on any code but SQLITE_ROW, so a read error midway has to be told apart from
    // the true end of the table.
    if (rc != SQLITE_DONE) {
        result.error = std::string("cannot read the ") + what + ": " + sqlite3_errmsg(db);
        return false;
    }
    return true;
}

}  // namespace

BoardCopyResult copy_boards_to_redis(const std::string& data_dir, const RedisUrl& url,
                                     const std::function<void(const std::string&)>& progress) {
    BoardCopyResult result;
    const std::string path = (std::filesystem::path(data_dir) / "race_server.db").string();
    Database database;
    // Read-only without the create flag, so a wrong directory gives an error instead of a new,
    // empty database.
    if (sqlite3_open_v2(path.c_str(), &database.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        result.error = "cannot open " + path + ": " + sqlite3_errmsg(database.db);
        return result;
    }
    RedisBlocking redis(url, 2000);
    const RedisReply ping = redis.run({"PING"});
    if (ping.failed()) {
        result.error = "cannot reach Redis at " + url.text() + ": " + ping.text;
        return result;
    }
    sqlite3* db = database.db;
    // The && chain skips the remaining tables after a failure, which keeps the first error text.
    // Column numbers in the lambdas follow the order of each SELECT, so the two must change
    // together.
    const bool ok =
        copy_rows(db, "SELECT key, name, wins, updated FROM races", redis,
                  [](sqlite3_stmt* s) {
                      // The races table has no level column, so 0 is passed in its place.
                      return redis_board::put_row_command(BoardKind::races, text_at(s, 0), text_at(s, 1),
                                                          sqlite3_column_int64(s, 2), 0, sqlite3_column_int64(s, 3));
                  },
                  result.races, "race board", result, progress) &&
        copy_rows(db, "SELECT key, name, best, level, updated FROM solo", redis,
                  [](sqlite3_stmt* s) {
                      return redis_board::put_row_command(BoardKind::solo, text_at(s, 0), text_at(s, 1),
                                                          sqlite3_column_int64(s, 2), sqlite3_column_int(s, 3),
                                                          sqlite3_column_int64(s, 4));
                  },
                  result.solo, "solo board", result, progress) &&
        copy_rows(db, "SELECT id, first_seen FROM installs", redis,
                  [](sqlite3_stmt* s) { return redis_board::put_install_command(text_at(s, 0), text_at(s, 1)); },
                  result.installs, "install count", result, progress);
    result.ok = ok;
    return result;
}
