#include "engine/file_writer.h"

#include <system_error>

#include "engine/store.h"

namespace engine {

namespace {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool THREADS = false;
#else
constexpr bool THREADS = true;
#endif
}  // namespace

FileWriter::FileWriter() {
    if (!THREADS) return;
    try {
        _thread = std::thread([this] { _run(); });
    } catch (const std::system_error&) {
        // no thread: write() writes in place
    }
}

FileWriter::~FileWriter() {
    flush();
    {
        std::lock_guard<std::mutex> hold(_lock);
        _stop = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
}

void FileWriter::write(std::string path, std::string bytes) {
    if (!_thread.joinable()) {
        const bool ok = write_file_atomic(path, bytes);
        std::lock_guard<std::mutex> hold(_lock);
        _last_ok = ok;
        ++_writes;
        return;
    }
    {
        std::lock_guard<std::mutex> hold(_lock);
        bool replaced = false;
        for (auto& [p, b] : _queue) {
            if (p == path) b = std::move(bytes), replaced = true;
        }
        if (!replaced) _queue.emplace_back(std::move(path), std::move(bytes));
    }
    _wake.notify_one();
}

void FileWriter::flush() {
    std::unique_lock<std::mutex> hold(_lock);
    _done.wait(hold, [this] { return _queue.empty() && !_busy; });
}

bool FileWriter::last_ok() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _last_ok;
}

uint64_t FileWriter::writes_done() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _writes;
}

void FileWriter::_run() {
    std::unique_lock<std::mutex> hold(_lock);
    for (;;) {
        _wake.wait(hold, [this] { return _stop || !_queue.empty(); });
        if (_queue.empty()) return;  // stopping with nothing left
        auto [path, bytes] = std::move(_queue.front());
        _queue.pop_front();
        _busy = true;
        hold.unlock();
        const bool ok = write_file_atomic(path, bytes);
        hold.lock();
        _busy = false;
        _last_ok = ok;
        ++_writes;
        if (_queue.empty()) _done.notify_all();
    }
}

}  // namespace engine
