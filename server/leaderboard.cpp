/*
 * Keeps win counts, best solo scores and install ids in one SQLite file and answers ranked queries
 * on them. open() sets up the connection, the tables and a test write, then has prepare_all()
 * compile the statements that the other methods bind, step and reset. The connection and its
 * statements are shared state without a lock, so calls must not overlap. A failed step goes
 * through fail(), which keeps SQLite's message for last_error().
 */
#include "server/leaderboard.h"

#include <filesystem>
#include <system_error>

#include <sqlite3.h>

#include "server/player_names.h"

namespace {

// Tables and indexes; run at every open, so a fresh directory gets a working database.
constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS races (
    key     TEXT PRIMARY KEY,
    name    TEXT NOT NULL,
    wins    INTEGER NOT NULL,
    updated INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS races_order ON races (wins DESC, updated ASC);
CREATE TABLE IF NOT EXISTS solo (
    key     TEXT PRIMARY KEY,
    name    TEXT NOT NULL,
    best    INTEGER NOT NULL,
    level   INTEGER NOT NULL,
    updated INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS solo_order ON solo (best DESC, updated ASC);
CREATE TABLE IF NOT EXISTS installs (
    id         TEXT PRIMARY KEY,
    first_seen TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS server_meta (
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql";

// A real write at every start: SQLite quietly opens a file it may not write as read-only, and
// a full disk only shows on a write, so this is how the server finds out before it answers
// anyone.
constexpr const char* WRITE_PROBE =
    "INSERT INTO server_meta (key, value) VALUES ('last_start', datetime('now')) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";

// Resets a statement however its step ended, so the next use starts clean.
struct Reset {
    sqlite3_stmt* statement;
    // Runs on every return path, after fail() has read the error message. A read left without a
    // reset would keep its snapshot of the log open, and uncleared parameters would carry over
    // into the next use.
    ~Reset() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary such as the key
// from name_key() may be gone before the step.
void bind_text(sqlite3_stmt* s, int index, std::string_view text) {
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The copy is needed because SQLite's pointer lasts only until the next step or reset. The text is
// fetched before its length, so that the byte count is that of the UTF-8 form; a NULL column gives
// an empty string.
std::string column_text(sqlite3_stmt* s, int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
    return text == nullptr ? std::string() : std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, index)));
}

}  // namespace

std::unique_ptr<Leaderboard> Leaderboard::open(const std::string& data_dir, std::string& error, int busy_timeout_ms) {
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    if (ec) {
        error = "cannot create " + data_dir + ": " + ec.message();
        return nullptr;
    }
    const std::string path = (std::filesystem::path(data_dir) / "race_server.db").string();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    // From here the board owns the connection, and each early return below closes it through the
    // destructor.
    std::unique_ptr<Leaderboard> board(new Leaderboard(db));
    sqlite3_busy_timeout(db, busy_timeout_ms);
    // WAL: each write appends to the log; with synchronous=NORMAL a commit survives a crash of
    // this process (the OS still holds it), and only a power cut could undo the latest ones.
    char* message = nullptr;
    const char* pragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;";
    if (sqlite3_exec(db, pragmas, nullptr, nullptr, &message) != SQLITE_OK ||
        sqlite3_exec(db, SCHEMA, nullptr, nullptr, &message) != SQLITE_OK) {
        error = "cannot set up " + path + ": " + (message ? message : "unknown error");
        sqlite3_free(message);
        return nullptr;
    }
    if (sqlite3_db_readonly(db, "main") == 1) {
        error = path + " is read-only: the server needs to write its leaderboards";
        return nullptr;
    }
    if (sqlite3_exec(db, WRITE_PROBE, nullptr, nullptr, &message) != SQLITE_OK) {
        error = "cannot write " + path + ": " + (message ? message : "unknown error");
        sqlite3_free(message);
        return nullptr;
    }
    if (!board->prepare_all()) {
        error = "cannot prepare statements: " + board->_error;
        return nullptr;
    }
    return board;
}

bool Leaderboard::prepare_all() {
    struct Statement {
        sqlite3_stmt** slot;
        const char* sql;
    };
    // The top and row queries give the same three columns, with a constant 0 as the level for
    // races, so top() reads both boards alike. A solo row changes only for a strictly higher
    // score: with 900 stored, another 900 leaves its name, level and date alone, and so its place
    // among ties, while 950 replaces them all.
    const Statement statements[] = {
        {&_add_win,
         "INSERT INTO races (key, name, wins, updated) VALUES (?1, ?2, 1, ?3) "
         "ON CONFLICT (key) DO UPDATE SET wins = wins + 1, name = excluded.name, updated = excluded.updated"},
        {&_report_solo,
         "INSERT INTO solo (key, name, best, level, updated) VALUES (?1, ?2, ?3, ?4, ?5) "
         "ON CONFLICT (key) DO UPDATE SET best = excluded.best, level = excluded.level, "
         "name = excluded.name, updated = excluded.updated WHERE excluded.best > solo.best"},
        {&_count_install, "INSERT OR IGNORE INTO installs (id, first_seen) VALUES (?1, ?2)"},
        {&_top_races, "SELECT name, wins, 0 FROM races ORDER BY wins DESC, updated ASC, key ASC LIMIT ?1"},
        {&_top_solo, "SELECT name, best, level FROM solo ORDER BY best DESC, updated ASC, key ASC LIMIT ?1"},
        {&_row_races, "SELECT name, wins, 0 FROM races WHERE key = ?1"},
        {&_row_solo, "SELECT name, best, level FROM solo WHERE key = ?1"},
        {&_rank_races, "SELECT COUNT(*) FROM races WHERE wins > ?1"},
        {&_rank_solo, "SELECT COUNT(*) FROM solo WHERE best > ?1"},
        {&_installs, "SELECT COUNT(*) FROM installs"},
    };
    for (const Statement& s : statements) {
        if (sqlite3_prepare_v3(_db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.slot, nullptr) != SQLITE_OK) {
            return fail("prepare");
        }
    }
    return true;
}

Leaderboard::~Leaderboard() {
    // Slots that prepare_all() never filled are still null, which finalize accepts. Finalizing
    // comes first because sqlite3_close refuses a connection that still has statements.
    for (sqlite3_stmt* s : {_add_win, _report_solo, _count_install, _top_races, _top_solo, _row_races,
                            _row_solo, _rank_races, _rank_solo, _installs}) {
        sqlite3_finalize(s);
    }
    // Folding the log back into the main file on the way out leaves one tidy file behind.
    sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(_db);
}

// Must run before any other call on the connection, since sqlite3_errmsg describes the latest one.
// It returns false so that callers can chain it after a step with ||. A later success does not
// clear the text.
bool Leaderboard::fail(std::string_view what) {
    _error = std::string(what) + ": " + sqlite3_errmsg(_db);
    return false;
}

bool Leaderboard::add_win(std::string_view name, int64_t when_ms) {
    Reset reset{_add_win};
    bind_text(_add_win, 1, name_key(name));
    bind_text(_add_win, 2, name);
    sqlite3_bind_int64(_add_win, 3, when_ms);
    return sqlite3_step(_add_win) == SQLITE_DONE || fail("add_win");
}

bool Leaderboard::report_solo(std::string_view name, int64_t best, int level, int64_t when_ms) {
    Reset reset{_report_solo};
    bind_text(_report_solo, 1, name_key(name));
    bind_text(_report_solo, 2, name);
    sqlite3_bind_int64(_report_solo, 3, best);
    sqlite3_bind_int(_report_solo, 4, level);
    sqlite3_bind_int64(_report_solo, 5, when_ms);
    // A score that does not beat the stored one also ends in SQLITE_DONE, so true does not mean
    // that the row changed.
    return sqlite3_step(_report_solo) == SQLITE_DONE || fail("report_solo");
}

bool Leaderboard::count_install(std::string_view id, std::string_view day) {
    Reset reset{_count_install};
    bind_text(_count_install, 1, id);
    bind_text(_count_install, 2, day);
    return sqlite3_step(_count_install) == SQLITE_DONE || fail("count_install");
}

std::optional<BoardTop> Leaderboard::top(BoardKind kind, std::string_view name, int limit) {
    const bool races = kind == BoardKind::races;
    BoardTop board;
    {
        sqlite3_stmt* s = races ? _top_races : _top_solo;
        Reset reset{s};
        sqlite3_bind_int(s, 1, limit);
        int rc;
        // rc outlives the loop so that the end of the rows can be told from an error midway, which
        // discards the partial list.
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            BoardRow row{0, column_text(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_int(s, 2)};
            // Equal values share a rank (1, 2, 2, 4), as players expect from a scoreboard.
            const bool tie = !board.entries.empty() && board.entries.back().value == row.value;
            // A new value takes its position in the list: for 9, 7, 7, 4 the last row finds three
            // entries before it and gets rank 4.
            row.rank = tie ? board.entries.back().rank : static_cast<int>(board.entries.size()) + 1;
            board.entries.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            fail("top");
            return std::nullopt;
        }
    }
    if (name.empty()) return board;
    sqlite3_stmt* row_statement = races ? _row_races : _row_solo;
    Reset reset_row{row_statement};
    bind_text(row_statement, 1, name_key(name));
    const int rc = sqlite3_step(row_statement);
    // A name without a row is no failure: the list goes out with you left empty.
    if (rc == SQLITE_DONE) return board;
    if (rc != SQLITE_ROW) {
        fail("row");
        return std::nullopt;
    }
    BoardRow mine{0, column_text(row_statement, 0), sqlite3_column_int64(row_statement, 1),
                  sqlite3_column_int(row_statement, 2)};
    sqlite3_stmt* rank_statement = races ? _rank_races : _rank_solo;
    Reset reset_rank{rank_statement};
    sqlite3_bind_int64(rank_statement, 1, mine.value);
    if (sqlite3_step(rank_statement) != SQLITE_ROW) {
        fail("rank");
        return std::nullopt;
    }
    // Counting strictly higher values gives tied rows the same rank as in the list: in 9, 7, 7, 4
    // a 7 has one above it and ranks 2. This also works for a row beyond the limit.
    mine.rank = static_cast<int>(sqlite3_column_int64(rank_statement, 0)) + 1;
    board.you = std::move(mine);
    return board;
}

bool Leaderboard::probe_write() {
    return sqlite3_exec(_db, WRITE_PROBE, nullptr, nullptr, nullptr) == SQLITE_OK || fail("probe");
}

std::optional<int64_t> Leaderboard::install_count() {
    Reset reset{_installs};
    // COUNT(*) gives one row even for an empty table, so any other result is a failure.
    if (sqlite3_step(_installs) != SQLITE_ROW) {
        fail("installs");
        return std::nullopt;
    }
    return sqlite3_column_int64(_installs, 0);
}
