#pragma once
// server/leaderboard: the two boards and the install count, kept in SQLite.
//
// "races" counts wins in online races between two real players; "solo" keeps each name's best
// reported solo score with the level that came with it; "installs" remembers install ids and
// the day each was first seen, nothing else. One database file, DIR/race_server.db, in WAL
// mode: a write is on disk before the reply goes out, a crash of the server loses nothing that
// was answered, and readers never wait for writers.
//
// Every statement is prepared once at open() and run with bound parameters, so no player input
// is ever part of SQL text. open() refuses a database it cannot write (a read-only file, a full
// disk) rather than serving boards that would silently stop growing. Calls block on the disk,
// so the server never makes them on its HTTP thread: SqliteBoardStore owns the one Leaderboard
// and runs it on a thread of its own. Closing it (the destructor) finalizes the statements and
// checkpoints the log. Failures come back as false or an empty optional with the reason in
// last_error(); they never throw.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

constexpr int BOARD_SIZE = 50;  // rows in a "board/top" reply

struct BoardRow {
    int rank = 0;
    std::string name;
    int64_t value = 0;
    int level = 0;  // solo only
};

struct BoardTop {
    std::vector<BoardRow> entries;
    std::optional<BoardRow> you;
};

enum class BoardKind : uint8_t { races, solo };

class Leaderboard {
public:
    // `busy_timeout_ms`: how long a statement waits for a lock held by another process.
    static std::unique_ptr<Leaderboard> open(const std::string& data_dir, std::string& error,
                                             int busy_timeout_ms = 2000);
    ~Leaderboard();
    Leaderboard(const Leaderboard&) = delete;
    Leaderboard& operator=(const Leaderboard&) = delete;

    bool add_win(std::string_view name, int64_t when_ms);
    // Keeps the better of the stored and the reported score.
    bool report_solo(std::string_view name, int64_t best, int level, int64_t when_ms);
    // Remembers an install id with the UTC day it was first seen (YYYY-MM-DD).
    bool count_install(std::string_view id, std::string_view day);

    // The top rows (best first; ties go to whoever got there first) and, when `name` is not
    // empty and on the board, that name's row.
    std::optional<BoardTop> top(BoardKind kind, std::string_view name, int limit = BOARD_SIZE);
    std::optional<int64_t> install_count();
    // A small write that proves the database takes writes again (after a full disk or a lock).
    bool probe_write();

    const std::string& last_error() const { return _error; }

private:
    explicit Leaderboard(sqlite3* db) : _db(db) {}
    bool prepare_all();
    bool fail(std::string_view what);

    sqlite3* _db = nullptr;
    sqlite3_stmt* _add_win = nullptr;
    sqlite3_stmt* _report_solo = nullptr;
    sqlite3_stmt* _count_install = nullptr;
    sqlite3_stmt* _top_races = nullptr;
    sqlite3_stmt* _top_solo = nullptr;
    sqlite3_stmt* _row_races = nullptr;
    sqlite3_stmt* _row_solo = nullptr;
    sqlite3_stmt* _rank_races = nullptr;
    sqlite3_stmt* _rank_solo = nullptr;
    sqlite3_stmt* _installs = nullptr;
    std::string _error;
};
