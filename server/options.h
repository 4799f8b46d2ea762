#pragma once
// server/options: the race server's command line.
//
// main() calls parse_options(argc, argv) once at start-up. The result holds every setting the
// server runs with (address, storage, static files, the race timings, the bot, the limits), or
// an error text for a flag it could not read, or a request for the help text or the version.
// Every option may also come from the environment (VANTU_PORT for --port; the command line
// wins). Nothing here does I/O; main hands the result to cli::finish, which prints.
// The options are a table in options.cpp: a new one is one line there (name, value, help,
// reader) and a field here.

#include <cstdint>
#include <string>

#include "cli/command_line.h"
#include "server/bot.h"
#include "server/client_address.h"
#include "server/log.h"
#include "server/rooms.h"

// The cores the machine reports (at least one): what --threads 0 asks for.
int core_count();

struct ServerOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 4173;             // 0 picks a free port (printed in the start-up line)
    std::string data_dir = "server-data";
    std::string web_root;             // empty: no static files are served
    RoomTimings timings;              // countdown, race length, garbage fuse, timeouts, bot pace
    BotStrength bot_strength = BotStrength::medium;
    double rate_per_second = 200.0;   // requests per second one address may keep up; 0 = no limit
    double rate_burst = 400.0;        // requests one address may send at once
    int64_t request_timeout_ms = 30000;  // longest a connection may sit on one request or idle
    int64_t header_timeout_ms = 10000;   // longest a request's headers may take to arrive
    int max_connections = 10000;      // open connections beyond this are turned away
    int connections_per_address = 64; // one address's share of them
    RoomLimits limits;                // shares of rooms and bots per address, counted wins
    std::string redis_url;            // empty: rooms stay in this process, boards in SQLite
    ClientAddressRules addresses;     // trusted proxies and how clients are told apart
    LogFormat log_format = LogFormat::plain;
    // Event loops, each owning its share of the rooms; one per core by default. The per-address
    // limits hold for the whole process whatever the count (server/address_book).
    int threads = core_count();
};

// action: run, help, version, or refuse with `error` (a flag or its value could not be read).
struct ParsedOptions : cli::Parsed {
    ServerOptions options;
    bool copy_boards = false;  // copy the SQLite boards of --data into --redis, then exit
};

ParsedOptions parse_options(int argc, const char* const* argv);

// The --help text: every flag, its default, its environment variable and what it does.
std::string help_text();
