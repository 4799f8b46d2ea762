#pragma once
// engine/file_writer: whole files written atomically off the frame thread (one at a time, on the
// shared worker pool, engine/worker_pool), so the frame that saves never waits for the disk.
//
//   FileWriter writer;
//   writer.write(path, text);   // returns at once; write_file_atomic(path, text) follows
//   writer.flush();             // until everything handed over is on disk (quitting, tests)
//
// Each text is a whole file: while one for a path is still waiting, a newer text for that path
// replaces it, so a burst of saves costs one write. Writes of one path land in the order they
// were handed over. The destructor flushes, so progress handed over just before the program
// quits is on disk when it ends; a crash at any moment leaves the old file or the new one,
// whole (write_file_atomic writes a temporary file, syncs and renames it).
//
// Failures are values: last_ok() tells whether the latest finished write succeeded. Builds
// without threads (the web build without pthreads) write inside write().
// Every method but the destructor may be called from any thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "engine/worker_pool.h"

namespace engine {

class FileWriter {
public:
    FileWriter();
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Hands a whole file over to be written.
    void write(std::string path, std::string bytes);
    // Blocks until every file handed over has been written (or has failed).
    void flush();
    // Whether the latest finished write succeeded; true before any.
    bool last_ok() const;
    // How many writes have finished (tests).
    uint64_t writes_done() const;

private:
    // The one job on the pool while there is work: writes the queue out, oldest first.
    void _drain();

    mutable std::mutex _lock;
    std::condition_variable _done;  // the queue ran empty
    std::deque<std::pair<std::string, std::string>> _queue;
    bool _draining = false, _last_ok = true;  // _draining: a _drain job is queued or running
    uint64_t _writes = 0;
    WorkGroup _work{1};  // last: gone first, once no write of ours runs
};

}  // namespace engine
