#include "server/entropy.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

uint64_t EntropySource::next_u64() {
    uint8_t bytes[8];
    fill(bytes, sizeof bytes);
    uint64_t value = 0;
    for (uint8_t b : bytes) value = (value << 8) | b;
    return value;
}

std::string EntropySource::hex(size_t bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string raw(bytes, '\0');
    fill(reinterpret_cast<uint8_t*>(raw.data()), bytes);
    std::string text(bytes * 2, '0');
    for (size_t i = 0; i < bytes; ++i) {
        const auto b = static_cast<uint8_t>(raw[i]);
        text[2 * i] = DIGITS[b >> 4];
        text[2 * i + 1] = DIGITS[b & 15];
    }
    return text;
}

std::unique_ptr<SystemEntropy> SystemEntropy::open(std::string& error) {
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open /dev/urandom: ") + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<SystemEntropy>(new SystemEntropy(fd));
}

SystemEntropy::~SystemEntropy() {
    if (_fd >= 0) ::close(_fd);
}

void SystemEntropy::refill() {
    size_t got = 0;
    while (got < _block.size()) {
        const ssize_t n = ::read(_fd, _block.data() + got, _block.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // A failing /dev/urandom means we can no longer make safe tokens; going on with
        // predictable bytes would be worse than stopping. The leaderboard loses nothing: every
        // answered write is already in its log.
        if (n <= 0) {
            std::fprintf(stderr, "race_server: reading /dev/urandom failed: %s\n", std::strerror(errno));
            std::abort();
        }
        got += static_cast<size_t>(n);
    }
    _used = 0;
}

void SystemEntropy::fill(uint8_t* out, size_t count) {
    while (count > 0) {
        if (_used == _block.size()) refill();
        const size_t take = std::min(count, _block.size() - _used);
        std::memcpy(out, _block.data() + _used, take);
        // Handed-out bytes are wiped so a later memory dump cannot show past tokens.
        std::memset(_block.data() + _used, 0, take);
        _used += take;
        out += take;
        count -= take;
    }
}

bool same_secret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    volatile uint8_t diff = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        diff = diff | static_cast<uint8_t>(a[i] ^ b[i]);
    }
    return diff == 0;
}
