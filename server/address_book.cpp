/*
 * Counts, under one mutex, the units each client address holds and the totals for the whole
 * process, and remembers failed joins and the recent wins of each pair of names. take() asks
 * admits() whether a unit fits, raises the counts and hands out a Share, whose reset or
 * destruction leads to give_back(). Request rates go through the Share's entry pointer without the
 * mutex, so forget_idle() may erase only entries with nothing held.
 */
#include "server/address_book.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int64_t MINUTE_MS = 60000;
constexpr int64_t HOUR_MS = 3600000;

// The result indexes held and _totals, both sized by KINDS, so a new Kind needs KINDS raised with
// it.
int index_of(AddressBook::Kind kind) { return static_cast<int>(kind); }

}  // namespace

AddressBook::Share& AddressBook::Share::operator=(Share&& other) noexcept {
    if (this != &other) {
        // The unit already held goes back first; overwriting the pointers without this would leave
        // it counted for good.
        reset();
        _book = std::exchange(other._book, nullptr);
        _entry = std::exchange(other._entry, nullptr);
        _kind = other._kind;
    }
    return *this;
}

void AddressBook::Share::reset() {
    if (_book == nullptr) return;
    // Both pointers are cleared as the unit goes back, so a second reset, or the destructor after
    // one, does nothing.
    std::exchange(_book, nullptr)->give_back(std::exchange(_entry, nullptr), _kind);
}

AddressBook::AddressBook(AddressLimits limits) : _limits(limits), _rate(limits.rate_per_second, limits.rate_burst) {}

// Called with the lock held. `entry` is null for an empty address, which counts only toward
// the totals.
AddressBook::Refusal AddressBook::admits(const Entry* entry, Kind kind) const {
    const int held = entry == nullptr ? 0 : entry->held[index_of(kind)];
    const int total = _totals[index_of(kind)].load(std::memory_order_relaxed);
    switch (kind) {
        case Kind::connection: {
            if (total >= _limits.connections_total) return Refusal::server_full;
            if (held >= _limits.connections_per_address) return Refusal::address_full;
            // The last places are kept for addresses holding none yet.
            const int reserve = std::max(1, _limits.connections_total / 16);
            // With a total limit of 10000 the reserve is 625, so an address already holding a
            // connection is refused from 9375 on, while one holding none gets in up to 10000.
            if (held > 0 && total + reserve >= _limits.connections_total) return Refusal::address_full;
            return Refusal::none;
        }
        case Kind::waiting_room:
            return held >= _limits.waiting_per_address ? Refusal::address_full : Refusal::none;
        case Kind::bot_room:
            if (held >= _limits.bot_rooms_per_address) return Refusal::address_full;
            return total >= _limits.bot_rooms_total ? Refusal::server_full : Refusal::none;
        case Kind::room:
            return total >= _limits.rooms_total ? Refusal::server_full : Refusal::none;
        case Kind::client:
            return Refusal::none;
    }
    return Refusal::none;
}

AddressBook::Share AddressBook::take(std::string_view address, Kind kind, Refusal* why, bool forced) {
    const std::lock_guard<std::mutex> hold(_lock);
    // The entry is created even if the unit is then refused; it stays until forget_idle() finds it
    // idle.
    Entry* entry = address.empty() ? nullptr : &_entries[std::string(address)];
    // Forced units are counted too, so a count can pass its limit; admits() therefore compares
    // with >= rather than ==.
    const Refusal refusal = forced ? Refusal::none : admits(entry, kind);
    if (why != nullptr) *why = refusal;
    Share share;
    if (refusal != Refusal::none) return share;
    if (entry != nullptr) entry->held[index_of(kind)] += 1;
    _totals[index_of(kind)].fetch_add(1, std::memory_order_relaxed);
    share._book = this;
    share._entry = entry;
    share._kind = kind;
    return share;
}

void AddressBook::give_back(Entry* entry, Kind kind) {
    const std::lock_guard<std::mutex> hold(_lock);
    if (entry != nullptr) entry->held[index_of(kind)] -= 1;
    _totals[index_of(kind)].fetch_sub(1, std::memory_order_relaxed);
}

bool AddressBook::allow_request(const Share& connection, int64_t now_ms) const {
    // The Share keeps the entry in the map, and only the bucket, an atomic, is touched here.
    if (_rate.off() || connection._entry == nullptr) return true;
    return _rate.allow(connection._entry->bucket, now_ms);
}

bool AddressBook::joins_blocked(std::string_view address, int64_t now_ms) {
    if (address.empty()) return false;
    const std::lock_guard<std::mutex> hold(_lock);
    const auto it = _entries.find(std::string(address));
    // Uses find, so asking about an unknown address adds no entry.
    return it != _entries.end() && now_ms - it->second.joins_since < MINUTE_MS &&
           it->second.failed_joins >= _limits.failed_joins_per_minute;
}

void AddressBook::count_failed_join(std::string_view address, int64_t now_ms) {
    if (address.empty()) return;
    const std::lock_guard<std::mutex> hold(_lock);
    Entry& entry = _entries[std::string(address)];
    // The minute runs from its first failure: failures from 1000 on count together until 61000.
    // The zero check starts the minute properly for a new entry, whose joins_since of 0 could look
    // recent while the clock is still low.
    if (now_ms - entry.joins_since >= MINUTE_MS || entry.failed_joins == 0) {
        entry.joins_since = now_ms;
        entry.failed_joins = 0;
    }
    entry.failed_joins += 1;
}

bool AddressBook::count_pair_win(std::string_view pair, int64_t now_ms) {
    const std::lock_guard<std::mutex> hold(_lock);
    std::vector<int64_t>& times = _pair_wins[std::string(pair)];
    // The hour slides: with a limit of 3, a fourth win counts once the oldest is an hour old.
    // Refused wins aren't stored, so they don't prolong the wait.
    std::erase_if(times, [&](int64_t t) { return now_ms - t >= HOUR_MS; });
    if (static_cast<int>(times.size()) >= _limits.counted_wins_per_pair_per_hour) return false;
    times.push_back(now_ms);
    return true;
}

void AddressBook::forget_idle(int64_t now_ms) {
    const std::lock_guard<std::mutex> hold(_lock);
    std::erase_if(_pair_wins, [&](const auto& item) {
        return item.second.empty() || now_ms - item.second.back() >= HOUR_MS;
    });
    std::erase_if(_entries, [&](const auto& item) {
        const Entry& e = item.second;
        const bool holds = std::any_of(std::begin(e.held), std::end(e.held), [](int n) { return n > 0; });
        const bool remembers_joins = e.failed_joins > 0 && now_ms - e.joins_since < MINUTE_MS;
        // Held units keep the entry because Shares point into it, and a bucket not yet full keeps
        // it because erasing it would lose the record of spent requests.
        return !holds && !remembers_joins && _rate.full(e.bucket, now_ms);
    });
}

int AddressBook::held(std::string_view address, Kind kind) {
    const std::lock_guard<std::mutex> hold(_lock);
    const auto it = _entries.find(std::string(address));
    return it == _entries.end() ? 0 : it->second.held[index_of(kind)];
}

int AddressBook::total(Kind kind) const { return _totals[index_of(kind)].load(std::memory_order_relaxed); }

size_t AddressBook::tracked() {
    const std::lock_guard<std::mutex> hold(_lock);
    return _entries.size();
}
