#pragma once
// server/descriptors: fitting the connection cap to the process's file-descriptor limit.
//
// Every connection holds a descriptor, and one that is sending a file holds a second; the
// database, the log and the event loops hold a few more (five for each thread past the first:
// its event loop, its wake-up and timer descriptors, its acceptor and its CSPRNG reader). main() calls raise_descriptor_limit()
// once at start (the soft limit goes up to the hard one, as far as the system allows) and then
// connection_cap() to keep --max-connections below what the limit can carry, so the server
// turns newcomers away itself instead of failing accept() and open() at random.

#include <cstdint>

// Raises the soft RLIMIT_NOFILE to the hard limit; returns the soft limit now in force.
uint64_t raise_descriptor_limit();

// The most connections `descriptors` can carry beside the server's own files (of a server
// running `threads` event loops), at most `wanted`.
int connection_cap(int wanted, uint64_t descriptors, int threads = 1);
