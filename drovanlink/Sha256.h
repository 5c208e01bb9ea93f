// SHA-256 and HMAC-SHA256 (FIPS 180-4, RFC 2104), for the access check of the link: plain C++, so
// that the library needs no crypto library on any system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace drovan {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void Add(const uint8_t* data, size_t size);
    Sha256Digest Finish();

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> FState;
    std::array<uint8_t, 64> FBuffer{};
    size_t FBuffered = 0;
    uint64_t FLength = 0; // bytes added
};

Sha256Digest HmacSha256(const uint8_t* key, size_t keySize, const uint8_t* message,
                        size_t messageSize);

// Whether a and b hold the same size bytes, in a time that does not depend on where they differ.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t size);

} // namespace drovan
