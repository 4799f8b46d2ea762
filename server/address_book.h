#pragma once
// server/address_book: what each client address holds, and how fast it asks, in the whole
// process at once, whichever thread serves it.
//
// The kernel spreads one address's connections over every thread (SO_REUSEPORT hashes the
// client's port too), so shares counted by each thread on its own would let one address take
// N times its share on N threads. One book serves every thread instead:
//  - An address's entry is looked up under one mutex, and only where something is taken or
//    given back: a connection opens or closes, a room opens or goes, a join fails. Those are
//    rare beside requests (a player's one connection carries hundreds of polls) and each holds
//    the lock for a map look-up.
//  - The check of a request's rate takes no lock: the connection's Share keeps its address's
//    entry alive and reaches its token bucket, one atomic word (server/rate_limit).
// Entries are exact, one per address (a table of counters hashed by address would be lock-free
// throughout, but two addresses sharing a counter would refuse each other, and a fixed table
// can fill). An entry goes at forget_idle() once nothing is held and its bucket and its count
// of failed joins have run out.
//
// What is counted (each refused past its limit; an empty address, the unit tests' direct calls,
// counts only toward the process's totals):
//   connection    per address, and all connections together; the last sixteenth of the total
//                 is kept for addresses holding none, so a newcomer gets in while others hold
//                 the rest
//   waiting_room  per address
//   bot_room      per address, and all bot rooms together
//   room          all rooms together
//   client        nothing: a client a trusted proxy speaks for on a connection it shares among
//                 its clients; the share keeps the client's entry (and its request rate) alive
//                 while the connection serves it
// and, without a share, the failed joins of an address in the current minute, and the wins
// that counted for the board between one pair of names in the past hour (a pair farming wins
// could otherwise play its rooms on every thread).
//
// Use: the process makes one book and gives it to every thread; a single room store in the
// unit tests makes its own. A Share is one unit of one kind held by one address; it gives the
// unit back when it is destroyed or reset, on any thread. The book must outlive its Shares.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/rate_limit.h"

struct AddressLimits {
    int connections_total = 10000;
    int connections_per_address = 64;
    int waiting_per_address = 10;
    int bot_rooms_per_address = 3;
    int bot_rooms_total = 2000;
    int rooms_total = 50000;
    int failed_joins_per_minute = 5;
    int counted_wins_per_pair_per_hour = 3;
    double rate_per_second = 200;  // <= 0: no rate limit
    double rate_burst = 400;
};

class AddressBook {
public:
    enum class Kind : uint8_t { connection, waiting_room, bot_room, room, client };
    static constexpr int KINDS = 5;
    // Why a share was not given.
    enum class Refusal : uint8_t { none, address_full, server_full };

    // One address: its token bucket (the only part touched without the lock) and its counts.
    struct Entry {
        std::atomic<int64_t> bucket{0};
        int held[KINDS] = {};        // by Kind
        int64_t joins_since = 0;     // start of the minute of `failed_joins`
        int failed_joins = 0;
    };

    class Share {
    public:
        Share() = default;
        Share(Share&& other) noexcept { *this = std::move(other); }
        Share& operator=(Share&& other) noexcept;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        ~Share() { reset(); }

        explicit operator bool() const { return _book != nullptr; }
        // Gives the unit back now.
        void reset();

    private:
        friend class AddressBook;
        AddressBook* _book = nullptr;
        Entry* _entry = nullptr;  // null for an empty address
        Kind _kind = Kind::room;
    };

    explicit AddressBook(AddressLimits limits);
    AddressBook(const AddressBook&) = delete;
    AddressBook& operator=(const AddressBook&) = delete;

    // One unit of `kind` for `address`, or an empty Share with the reason in `why`. `forced`
    // takes it past the limits (the bot stepping into a quick room still counts).
    Share take(std::string_view address, Kind kind, Refusal* why = nullptr, bool forced = false);

    // One request on the connection `connection` holds; false once its address has run out.
    // Lock-free: this is on the way of every poll.
    bool allow_request(const Share& connection, int64_t now_ms) const;

    // Wrong or taken room codes: an address that tried too many this minute is refused joins
    // until the minute is over.
    bool joins_blocked(std::string_view address, int64_t now_ms);
    void count_failed_join(std::string_view address, int64_t now_ms);

    // A win of one name over another (`pair` names both) that would go on the board: true, and
    // remembered for the hour, while the pair has not traded its share of wins this hour.
    bool count_pair_win(std::string_view pair, int64_t now_ms);

    // Drops the entries that hold nothing and remember nothing any more.
    void forget_idle(int64_t now_ms);

    // For the tests and the health page.
    int held(std::string_view address, Kind kind);
    int total(Kind kind) const;
    size_t tracked();
    const AddressLimits& limits() const { return _limits; }

private:
    Refusal admits(const Entry* entry, Kind kind) const;
    void give_back(Entry* entry, Kind kind);

    AddressLimits _limits;
    RateLimiter _rate;
    std::mutex _lock;  // guards _entries and every count but the buckets
    std::unordered_map<std::string, Entry> _entries;  // nodes stay put, so Shares keep pointers
    std::unordered_map<std::string, std::vector<int64_t>> _pair_wins;  // when each pair's wins counted
    std::atomic<int> _totals[KINDS] = {};             // by Kind; written under _lock
};
