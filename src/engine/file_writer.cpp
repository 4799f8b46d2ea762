/*
 * write() queues a file and submits a drain job only when none is active; _drain() empties the
 * queue and then clears _draining, which flush() waits for.
 */
#include "engine/file_writer.h"

#include "engine/store.h"

namespace engine {

FileWriter::FileWriter() = default;

FileWriter::~FileWriter() { flush(); }

void FileWriter::write(std::string path, std::string bytes) {
    {
        std::lock_guard<std::mutex> hold(_lock);
        bool replaced = false;
        for (auto& [p, b] : _queue) {
            // Paths are unique within the queue, so bytes is moved from at most once. A file
            // already being written has left the queue, so its newer text is queued behind it.
            if (p == path) b = std::move(bytes), replaced = true;
        }
        if (!replaced) _queue.emplace_back(std::move(path), std::move(bytes));
        if (_draining) return;  // the running drain takes it
        _draining = true;
    }
    // Outside the lock: without threads the drain runs right here.
    _work.submit([this] { _drain(); });
}

void FileWriter::flush() {
    std::unique_lock<std::mutex> hold(_lock);
    _done.wait(hold, [this] { return !_draining; });
}

bool FileWriter::last_ok() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _last_ok;
}

uint64_t FileWriter::writes_done() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _writes;
}

void FileWriter::_drain() {
    std::unique_lock<std::mutex> hold(_lock);
    while (!_queue.empty()) {
        auto [path, bytes] = std::move(_queue.front());
        _queue.pop_front();
        hold.unlock();
        const bool ok = write_file_atomic(path, bytes);
        hold.lock();
        _last_ok = ok;
        ++_writes;
    }
    // Cleared under the same hold of the lock that found the queue empty; a concurrent write() is
    // therefore either picked up by the loop or sees false and submits a new drain.
    _draining = false;
    _done.notify_all();
}

}  // namespace engine
