#pragma once
// server/board_copy: copies the leaderboards of a SQLite data directory into Redis.
//
// An operator moving from one server process (SQLite, the default) to several sharing Redis
// runs `race_server --copy-boards --data DIR --redis URL` once, before starting the shared
// servers. Every row of both boards is written to Redis as it stands in SQLite (name, value,
// level and the time it was reached, so ties keep their order), replacing a row Redis has for
// the same name; install ids are added unless Redis already knows them. Running it twice gives
// the same result. The SQLite file is only read. Progress goes to `progress` every few thousand
// rows; the result says how many rows went over, or why the copy stopped (rows written before
// a failure stay written, and running the command again finishes the job).

#include <cstdint>
#include <functional>
#include <string>

#include "server/redis_client.h"

struct BoardCopyResult {
    bool ok = false;
    std::string error;
    int64_t races = 0;
    int64_t solo = 0;
    int64_t installs = 0;
};

BoardCopyResult copy_boards_to_redis(const std::string& data_dir, const RedisUrl& url,
                                     const std::function<void(const std::string&)>& progress);
