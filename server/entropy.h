#pragma once
// server/entropy: where the server's secrets and room codes come from.
//
// Room tokens must be unguessable and room codes unpredictable, so they are drawn from the
// operating system's CSPRNG (/dev/urandom). The room store takes an EntropySource by reference
// so its unit tests can pass a seeded one and get the same rooms every run. Opening the system
// source can fail (no /dev/urandom in a bare chroot): open() then says why, and the server
// refuses to start rather than hand out weak tokens; a read that fails later stops the server
// for the same reason.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class EntropySource {
public:
    virtual ~EntropySource() = default;
    virtual void fill(uint8_t* out, size_t count) = 0;

    uint64_t next_u64();
    // `bytes` random bytes as lower-case hex (2 characters each).
    std::string hex(size_t bytes);
};

// Reads /dev/urandom in blocks, so a token costs a copy rather than a system call.
class SystemEntropy final : public EntropySource {
public:
    static std::unique_ptr<SystemEntropy> open(std::string& error);
    ~SystemEntropy() override;
    void fill(uint8_t* out, size_t count) override;

private:
    explicit SystemEntropy(int fd) : _fd(fd) {}
    void refill();

    int _fd = -1;
    std::array<uint8_t, 4096> _block{};
    size_t _used = 4096;  // bytes of _block already handed out
};

// Equal-length texts compared in time that does not depend on where they differ.
bool same_secret(const std::string& a, const std::string& b);
