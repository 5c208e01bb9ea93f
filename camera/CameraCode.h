// The code words of a camera run: a shortened extended Hamming code (distance 4) over the
// message bits, so that one wrong bit is corrected, two are detected, and up to three bits too
// weak to read (erasures) are filled in.
#pragma once

#include <cstdint>
#include <vector>

struct TCodeDecode {
    bool Ok = false;
    uint32_t Message = 0;
    int Erasures = 0;  // weak bits filled in
    int Corrected = 0; // read bits that were wrong
};

class TCameraCode {
public:
    // The shortest code for messages of messageBits bits (1 to 26).
    explicit TCameraCode(int messageBits);

    int MessageBits() const { return FMessageBits; }
    int Length() const { return FLength; } // bits of a code word, the overall parity last
    int Distance() const { return 4; }

    uint32_t Encode(uint32_t message) const;
    // bits: the word as read; erased: the bits too weak to read (their value in bits ignored).
    // Decodes within the code's reach: no erasure and at most one error, or up to three erasures
    // and no error, or one erasure and one error. Anything else fails.
    TCodeDecode Decode(uint32_t bits, uint32_t erased = 0) const;
    // Message bits needed for count different messages.
    static int BitsFor(uint32_t count);

private:
    uint32_t Syndrome(uint32_t word) const; // Hamming syndrome in the low bits, parity in bit 31
    uint32_t Extract(uint32_t word) const;

    int FMessageBits;
    int FCheckBits; // Hamming check bits (without the overall parity)
    int FLength;
    std::vector<uint32_t> FPosition; // Hamming position of each word bit but the last
    std::vector<int> FBitAtPosition; // word bit at a Hamming position, -1 for none
};
