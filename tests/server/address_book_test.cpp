// The address book on its own: each kind of share and its limits, the request rate, failed
// joins, counted wins of a pair, forgetting idle addresses, and many threads taking from one address at once (the
// whole point of one book for every thread: the limits hold exactly, however the calls
// interleave).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/address_book.h"

namespace {

using Kind = AddressBook::Kind;
using Refusal = AddressBook::Refusal;

AddressLimits small_limits() {
    AddressLimits limits;
    limits.connections_total = 32;
    limits.connections_per_address = 4;
    limits.waiting_per_address = 2;
    limits.bot_rooms_per_address = 1;
    limits.bot_rooms_total = 2;
    limits.rooms_total = 3;
    limits.failed_joins_per_minute = 2;
    limits.rate_per_second = 10;  // one every 100 ms
    limits.rate_burst = 5;
    return limits;
}

// Takes `kind` for `address` until refused; how many were given, and why the first refusal.
std::pair<int, Refusal> take_all(AddressBook& book, std::vector<AddressBook::Share>& held, const char* address,
                                 Kind kind) {
    for (int given = 0;; ++given) {
        Refusal why = Refusal::none;
        AddressBook::Share share = book.take(address, kind, &why);
        if (!share) return {given, why};
        held.push_back(std::move(share));
    }
}

TEST(AddressBook, EachKindIsLimitedPerAddressAndInAll) {
    struct Case {
        Kind kind;
        const char* second_address;
        int first_gets;
        int second_gets;
        Refusal second_refused;
    };
    const Case cases[] = {
        // 4 each; the 32 in all are far off.
        {Kind::connection, "10.0.0.2", 4, 4, Refusal::address_full},
        {Kind::waiting_room, "10.0.0.2", 2, 2, Refusal::address_full},
        // 1 each, but 2 in all: a third address finds the server full.
        {Kind::bot_room, "10.0.0.2", 1, 1, Refusal::address_full},
        // No share per address: 3 rooms in all.
        {Kind::room, "10.0.0.2", 3, 0, Refusal::server_full},
    };
    for (const Case& c : cases) {
        AddressBook book(small_limits());
        std::vector<AddressBook::Share> held;
        const auto [first, first_why] = take_all(book, held, "10.0.0.1", c.kind);
        EXPECT_EQ(first, c.first_gets) << static_cast<int>(c.kind);
        const auto [second, second_why] = take_all(book, held, c.second_address, c.kind);
        EXPECT_EQ(second, c.second_gets) << static_cast<int>(c.kind);
        EXPECT_EQ(second_why, c.second_refused) << static_cast<int>(c.kind);
        EXPECT_EQ(book.total(c.kind), c.first_gets + c.second_gets);
        held.clear();
        EXPECT_EQ(book.total(c.kind), 0) << "every share is given back";
        EXPECT_EQ(book.held("10.0.0.1", c.kind), 0);
    }
    AddressBook book(small_limits());
    std::vector<AddressBook::Share> held;
    take_all(book, held, "10.0.0.1", Kind::bot_room);
    take_all(book, held, "10.0.0.2", Kind::bot_room);
    EXPECT_EQ(take_all(book, held, "10.0.0.3", Kind::bot_room), std::make_pair(0, Refusal::server_full));
    EXPECT_TRUE(book.take("10.0.0.3", Kind::bot_room, nullptr, true)) << "a forced share goes past the limits";
}

TEST(AddressBook, TheLastConnectionsAreKeptForNewcomers) {
    AddressLimits limits = small_limits();
    limits.connections_total = 16;  // a reserve of one
    limits.connections_per_address = 16;
    AddressBook book(limits);
    std::vector<AddressBook::Share> held;
    EXPECT_EQ(take_all(book, held, "10.0.0.1", Kind::connection).first, 15);
    EXPECT_TRUE(book.take("10.0.0.2", Kind::connection)) << "the reserve is for an address holding none";
    AddressBook::Share moved = std::move(held.back());
    held.pop_back();
    EXPECT_EQ(book.total(Kind::connection), 15) << "a moved share is still one share";
    moved.reset();
    EXPECT_EQ(book.total(Kind::connection), 14);
}

TEST(AddressBook, RequestsDrawOnTheBucketOfTheirAddress) {
    AddressBook book(small_limits());  // 10 a second, 5 at once
    const AddressBook::Share a = book.take("10.0.0.1", Kind::connection);
    const AddressBook::Share a_again = book.take("10.0.0.1", Kind::connection);
    const AddressBook::Share b = book.take("10.0.0.2", Kind::connection);
    int allowed = 0;
    for (int i = 0; i < 20; ++i) allowed += book.allow_request(i % 2 == 0 ? a : a_again, 1000) ? 1 : 0;
    EXPECT_EQ(allowed, 5) << "both connections of one address share its bucket";
    EXPECT_TRUE(book.allow_request(b, 1000)) << "addresses have buckets of their own";
    EXPECT_FALSE(book.allow_request(a, 1099));
    EXPECT_TRUE(book.allow_request(a, 1100)) << "one more after a tenth of a second";

    AddressLimits off = small_limits();
    off.rate_per_second = 0;
    AddressBook unlimited(off);
    const AddressBook::Share c = unlimited.take("10.0.0.1", Kind::connection);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(unlimited.allow_request(c, 0));
}

TEST(AddressBook, FailedJoinsBlockTheirAddressForTheRestOfTheMinute) {
    AddressBook book(small_limits());  // 2 a minute
    book.count_failed_join("10.0.0.1", 1000);
    EXPECT_FALSE(book.joins_blocked("10.0.0.1", 1000));
    book.count_failed_join("10.0.0.1", 2000);
    EXPECT_TRUE(book.joins_blocked("10.0.0.1", 2000));
    EXPECT_FALSE(book.joins_blocked("10.0.0.2", 2000));
    EXPECT_TRUE(book.joins_blocked("10.0.0.1", 60999));
    EXPECT_FALSE(book.joins_blocked("10.0.0.1", 61000)) << "a minute after the first mistake";
    EXPECT_FALSE(book.joins_blocked("", 2000)) << "an empty address is never limited";
}

TEST(AddressBook, AnAddressIsForgottenOnceItHoldsAndRemembersNothing) {
    AddressBook book(small_limits());
    {
        const AddressBook::Share burst = book.take("10.0.0.1", Kind::connection);
        for (int i = 0; i < 5; ++i) book.allow_request(burst, 1000);  // full again at 1500
    }
    AddressBook::Share waiting = book.take("10.0.0.2", Kind::waiting_room);
    book.count_failed_join("10.0.0.3", 1000);
    book.forget_idle(1499);
    EXPECT_EQ(book.tracked(), 3u);
    book.forget_idle(1500);
    EXPECT_EQ(book.tracked(), 2u) << "the bucket has refilled";
    book.forget_idle(61000);
    EXPECT_EQ(book.tracked(), 1u) << "the minute of failed joins is over";
    waiting.reset();
    book.forget_idle(61000);
    EXPECT_EQ(book.tracked(), 0u);
}

TEST(AddressBook, APairOfNamesTradesOnlyItsShareOfCountedWinsAnHour) {
    AddressBook book(small_limits());  // 3 an hour, the default
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(book.count_pair_win("ada\nbob", 1000 + i));
    EXPECT_FALSE(book.count_pair_win("ada\nbob", 2000));
    EXPECT_TRUE(book.count_pair_win("bob\nada", 2000)) << "the other way round is another pair";
    EXPECT_TRUE(book.count_pair_win("ada\nbob", 1000 + 3600000)) << "the first win is an hour old";
}

// Many threads at once, as the server's threads take an address's connections and requests:
// exactly the limit is given, never a share more, never a request more.
TEST(AddressBook, ManyThreadsTakingFromOneAddressGetExactlyItsLimit) {
    AddressLimits limits = small_limits();
    limits.connections_total = 100000;
    limits.connections_per_address = 1000;
    limits.rate_burst = 5000;
    AddressBook book(limits);
    constexpr int THREADS = 8;
    std::atomic<int> connections{0};
    std::atomic<int> requests{0};
    std::vector<std::vector<AddressBook::Share>> held(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                AddressBook::Share share = book.take("10.0.0.1", Kind::connection);
                if (!share) continue;
                connections += 1;
                held[t].push_back(std::move(share));
            }
            for (int i = 0; i < 5000; ++i) {
                // The clock stands still, so only the burst is there to take; any one thread
                // holding a connection could take it all.
                if (!held[t].empty() && book.allow_request(held[t][i % held[t].size()], 5000)) requests += 1;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(connections.load(), 1000);
    EXPECT_EQ(book.held("10.0.0.1", Kind::connection), 1000);
    EXPECT_EQ(requests.load(), 5000);
}

}  // namespace
