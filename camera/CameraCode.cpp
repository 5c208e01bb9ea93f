/*
 * Builds and reads code words that carry a message with check bits and an overall parity. The
 * constructor lays out two opposite tables, from word bit to Hamming position and back; encoding
 * uses the first to choose check bits that bring the syndrome to zero, and decoding uses both to
 * find a wrong bit. Decoding tries every value of the unreadable bits and succeeds only if a
 * single code word remains.
 */
#include "camera/CameraCode.h"

#include <cstddef>
using std::size_t;

namespace {

bool PowerOfTwo(uint32_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

int PopCount(uint32_t v)
{
    int n = 0;
    for (; v != 0; v &= v - 1)
        ++n;
    return n;
}

} // namespace

// The smallest width whose range holds count values, from 1 to 26: 1000 and 1024 give 10, 1025
// gives 11.
int TCameraCode::BitsFor(uint32_t count)
{
    int bits = 1;
    while (bits < 26 && (uint64_t(1) << bits) < count)
        ++bits;
    return bits;
}

TCameraCode::TCameraCode(int messageBits)
{
    // Limited to 26 because that needs 5 check bits and the parity, exactly 32 bits in a word.
    FMessageBits = messageBits < 1 ? 1 : (messageBits > 26 ? 26 : messageBits);
    FCheckBits = 2;
    // With r check bits there are 2^r - r - 1 positions that are not powers of two, and each
    // message bit needs one. Ten message bits need r = 4 (11 positions), for a length of 15.
    while ((1 << FCheckBits) - FCheckBits - 1 < FMessageBits)
        ++FCheckBits;
    FLength = FMessageBits + FCheckBits + 1;
    // Word bits 0 .. messageBits-1 are the message (at the non-power-of-two positions in
    // order), then the check bits at the powers of two, then the overall parity.
    std::vector<uint32_t> data;
    for (uint32_t p = 3; int(data.size()) < FMessageBits; ++p)
        if (!PowerOfTwo(p))
            data.push_back(p);
    FPosition = data;
    for (int c = 0; c < FCheckBits; ++c)
        FPosition.push_back(uint32_t(1) << c);
    // Position 0 and the positions a shortened code leaves out stay -1, which Decode takes as no
    // such bit.
    FBitAtPosition.assign(size_t(1) << FCheckBits, -1);
    for (size_t i = 0; i < FPosition.size(); ++i)
        FBitAtPosition[FPosition[i]] = int(i);
}

// For 4 message bits the positions are 3, 5, 6, 7. Message 0011 gives 3 ^ 5 = 6, which sets check
// bits 1 and 2, word bits 5 and 6; four bits are set, so the parity stays 0 and the word is 0x63.
uint32_t TCameraCode::Encode(uint32_t message) const
{
    uint32_t word = message & ((uint32_t(1) << FMessageBits) - 1);
    uint32_t syndrome = 0;
    for (int i = 0; i < FMessageBits; ++i)
        if (word & (uint32_t(1) << i))
            syndrome ^= FPosition[i];
    for (int c = 0; c < FCheckBits; ++c)
        if (syndrome & (uint32_t(1) << c))
            word |= uint32_t(1) << (FMessageBits + c);
    if (PopCount(word) & 1)
        word |= uint32_t(1) << (FLength - 1);
    return word;
}

uint32_t TCameraCode::Syndrome(uint32_t word) const
{
    uint32_t syndrome = 0;
    for (uint32_t w = word & ((uint32_t(1) << (FLength - 1)) - 1); w != 0; w &= w - 1)
        syndrome ^= FPosition[size_t(__builtin_ctz(w))];
    if (PopCount(word) & 1)
        syndrome |= uint32_t(1) << 31;
    return syndrome;
}

uint32_t TCameraCode::Extract(uint32_t word) const
{
    return word & ((uint32_t(1) << FMessageBits) - 1);
}

TCodeDecode TCameraCode::Decode(uint32_t bits, uint32_t erased) const
{
    // A shift by 32 is undefined, so the full length has its own mask.
    const uint32_t mask = FLength >= 32 ? ~uint32_t(0) : (uint32_t(1) << FLength) - 1;
    bits &= mask;
    erased &= mask;
    const int erasures = PopCount(erased);
    TCodeDecode result;
    result.Erasures = erasures;
    if (erasures > 3)
        return result;
    std::vector<int> erasedBits;
    for (uint32_t e = erased; e != 0; e &= e - 1)
        erasedBits.push_back(__builtin_ctz(e));
    bits &= ~erased;
    int found = 0;
    uint32_t foundWord = 0;
    int foundErrors = 0;
    // Every filling of the erased bits; a filling that is a code word, or (with at most one
    // erasure) one read bit away from one, is a candidate. The distance makes it unique.
    for (uint32_t fill = 0; fill < (uint32_t(1) << erasures); ++fill) {
        uint32_t word = bits;
        for (int i = 0; i < erasures; ++i)
            if (fill & (uint32_t(1) << i))
                word |= uint32_t(1) << erasedBits[size_t(i)];
        const uint32_t s = Syndrome(word);
        if (s == 0) {
            // A filling that needs no correction replaces candidates that needed one, and resets
            // the count.
            if (found == 0 || foundErrors > 0) {
                found = 1;
                foundWord = word;
                foundErrors = 0;
            } else if (foundWord != word) {
                ++found;
            }
            continue;
        }
        // An even parity with a non-zero syndrome means two wrong bits, which can be noticed but
        // not located.
        if (erasures > 1 || !(s & (uint32_t(1) << 31)))
            continue;
        // One error: the parity is odd and the syndrome names the wrong bit (0: the parity bit).
        const uint32_t position = s & ~(uint32_t(1) << 31);
        // If 0x63 is read as 0x62, the positions 5, 2 and 4 give 3, which leads back to word bit
        // 0.
        int bit = -1;
        if (position == 0)
            bit = FLength - 1;
        else if (position < FBitAtPosition.size())
            bit = FBitAtPosition[position];
        // An erased bit is not corrected here, since another filling already tries its other
        // value.
        if (bit < 0 || (erased & (uint32_t(1) << bit)))
            continue;
        const uint32_t corrected = word ^ (uint32_t(1) << bit);
        if (found > 0 && foundErrors == 0)
            continue;
        if (found == 0 || foundWord == corrected) {
            found = 1;
            foundWord = corrected;
            foundErrors = 1;
        } else {
            ++found;
        }
    }
    // No candidate or several: the reading fails, with only the erasure count filled in.
    if (found != 1)
        return result;
    result.Ok = true;
    result.Message = Extract(foundWord);
    result.Corrected = foundErrors;
    return result;
}
