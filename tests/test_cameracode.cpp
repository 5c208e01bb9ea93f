// The camera run's code words: their length and distance, and what the check bits correct.
#include "camera/CameraCode.h"

#include <gtest/gtest.h>

namespace {

int Weight(uint32_t v)
{
    int n = 0;
    for (; v; v &= v - 1)
        ++n;
    return n;
}

TEST(CameraCodeTest, LengthAndDistance)
{
    struct TCase {
        int MessageBits;
        int Length;
    };
    // One chain of 2048 points: 11 bits in 16; all 16 groups: 15 bits in 21.
    const TCase cases[] = {{1, 4}, {4, 8}, {7, 12}, {11, 16}, {12, 18}, {15, 21}, {26, 32}};
    for (const TCase& c : cases) {
        const TCameraCode code(c.MessageBits);
        EXPECT_EQ(c.Length, code.Length()) << c.MessageBits;
        if (c.MessageBits > 15)
            continue;
        // A linear code: its distance is its lightest non-zero word.
        int lightest = 99;
        for (uint32_t m = 1; m < (uint32_t(1) << c.MessageBits); ++m) {
            const uint32_t w = code.Encode(m);
            ASSERT_EQ(m, w & ((uint32_t(1) << c.MessageBits) - 1));
            lightest = std::min(lightest, Weight(w));
        }
        EXPECT_EQ(4, lightest) << c.MessageBits;
    }
    EXPECT_EQ(11, TCameraCode::BitsFor(2048));
    EXPECT_EQ(12, TCameraCode::BitsFor(2049));
    EXPECT_EQ(15, TCameraCode::BitsFor(16 * 2048));
    EXPECT_EQ(1, TCameraCode::BitsFor(1));
}

TEST(CameraCodeTest, CorrectionTable)
{
    struct TCase {
        int Errors;
        int Erasures;
        bool Decodes; // with the sent message
        int Corrected;
    };
    const TCase cases[] = {
        {0, 0, true, 0}, {1, 0, true, 1}, {2, 0, false, 0}, {0, 1, true, 0},  {0, 2, true, 0},
        {0, 3, true, 0}, {1, 1, true, 1}, {0, 4, false, 0}, {1, 2, false, 0},
    };
    for (int bits : {11, 15}) {
        const TCameraCode code(bits);
        const int n = code.Length();
        for (const TCase& c : cases) {
            int tried = 0;
            // Every placement of the errors and erasures for a few messages (the code is
            // linear; the message only changes which bits are set).
            for (uint32_t message : {0u, 1u, 0x2A5u, (1u << bits) - 1}) {
                const uint32_t word = code.Encode(message);
                for (uint32_t positions = 0; positions < (uint32_t(1) << n); ++positions) {
                    if (Weight(positions) != c.Errors + c.Erasures)
                        continue;
                    if (++tried % 7 != 0 && c.Errors + c.Erasures > 2)
                        continue; // a sample of the larger sets
                    uint32_t errors = 0, erased = 0;
                    int k = 0;
                    for (uint32_t p = positions; p; p &= p - 1, ++k)
                        (k < c.Errors ? errors : erased) |= p & (~p + 1);
                    // Erased bits read as noise: set them to the wrong value.
                    const uint32_t read = word ^ errors ^ erased;
                    const TCodeDecode d = code.Decode(read, erased);
                    if (c.Decodes) {
                        ASSERT_TRUE(d.Ok) << c.Errors << " " << c.Erasures;
                        ASSERT_EQ(message, d.Message);
                        ASSERT_EQ(c.Corrected, d.Corrected);
                        ASSERT_EQ(c.Erasures, d.Erasures);
                    } else {
                        ASSERT_FALSE(d.Ok && d.Message == message && c.Errors == 0)
                            << c.Errors << " " << c.Erasures;
                        ASSERT_FALSE(d.Ok) << c.Errors << " " << c.Erasures;
                    }
                }
            }
        }
    }
}

} // namespace
