#pragma once
// server/shards: the race server on every core, one event loop per thread.
//
// A ServerShards holds N shards; each is one thread with its own io_context, its own rooms, its
// own CSPRNG reader, 20 ms ticker and HTTP server, all listening on the same port (the kernel
// spreads new connections over them). A room belongs to exactly one shard, the one its code
// names (RoomStore::shard_of), so its state is only ever touched by that thread and no lock
// sits on the way of a poll. A request that reaches another shard's connection is posted to
// the owner's loop, answered there, and the reply posted back to the connection's loop; then
// the connection itself moves to the owner's loop between two requests (a player's connection
// polls one room), so its later requests reach the room directly, without two posts and the
// waking of two threads for each.
// Every thread counts into one AddressBook, so an address's connections, request rate and
// shares of rooms are limited for the whole process (server/address_book).
// New rooms are made by the shard that got the request, with a code it owns; the quick-match
// queue lives on shard 0, so players who reached any thread meet there. The leaderboard store
// is shared: it takes calls from any thread and answers on shard 0's loop, from where the
// answer is posted on to the asking connection's loop.
//
// With one thread there is no routing at all: the HTTP server talks to the RaceApi directly,
// exactly as a single-threaded server always did.
//
// With --redis every shard also gets a RoomCluster (server/room_cluster) on its loop: its rooms
// are then the ones whose leases it holds among all the processes on that Redis, and the
// process's one SharedRate counts request rates across them. Without it, none of that exists.
//
// Use: construct with the thread count, open the board store with io(0)'s executor, build(),
// listen(), start(), then run() on the main thread until stop() (from a signal handler on
// io(0)) lets every loop run dry. The owner keeps the board store, the files and the options
// alive until run() returns.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

class AddressBook;
class SharedRate;
class BoardStore;
struct ServerOptions;
class StaticFiles;

class ServerShards {
public:
    explicit ServerShards(int threads);
    ~ServerShards();
    ServerShards(const ServerShards&) = delete;
    ServerShards& operator=(const ServerShards&) = delete;

    boost::asio::io_context& io(int shard);
    int count() const { return static_cast<int>(_shards.size()); }

    // Everything but the sockets; false with the reason when a shard's CSPRNG cannot be opened.
    // `connection_cap` is the whole process's.
    bool build(const ServerOptions& options, int connection_cap, BoardStore& board, const StaticFiles& files,
               std::string& error);
    bool listen(const std::string& host, uint16_t port, std::string& error);
    uint16_t port() const;

    void start();
    // Stops accepting on every shard and lets the replies in progress go out; safe from any
    // shard's thread.
    void stop();
    // Runs shard 0 on the calling thread and the others on threads of their own, until every
    // loop has run out of work.
    void run();

    struct Shard;

private:
    std::unique_ptr<AddressBook> _book;  // before the shards: their sessions and rooms hold shares
    // With --redis: request rates and wrong room codes counted across servers.
    std::unique_ptr<SharedRate> _shared_rate;
    std::unique_ptr<SharedRate> _shared_failed_joins;
    std::vector<std::unique_ptr<Shard>> _shards;
};
