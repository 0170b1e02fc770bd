// Text in fixed buffers: appends never pass the buffer, the hand-made pieces give the bytes printf gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "FixedText.h"

namespace {

TEST(FixedText, AppendsAfterTheTextHeldAndCutsAtTheEnd)
{
    gw::FixedText<16> text;
    EXPECT_STREQ(text.Text(), "");
    text.Set("%s-%d", "ab", 12);
    text.Append("|%s|", "cdef");
    EXPECT_STREQ(text.Text(), "ab-12|cdef|");
    // The text held is 11 characters long and a 16-byte buffer keeps one byte for the terminator,
    // so only "0123" of the ten digits fits.
    text.Append("%s", "0123456789");
    EXPECT_EQ(text.Length(), 15);
    EXPECT_STREQ(text.Text(), "ab-12|cdef|0123");
    // At 15 characters the buffer is full, so each kind of append must leave text and terminator
    // as they are.
    text.Append("more");
    text.AppendText("more");
    text.AppendPadded("x", 9);
    EXPECT_STREQ(text.Text(), "ab-12|cdef|0123");
    text.Clear();
    EXPECT_EQ(text.Length(), 0);
    EXPECT_STREQ(text.Text(), "");
}

struct PieceCase {
    const char* text;
    int width;
    int64_t number;
};

TEST(FixedText, PiecesMatchPrintf)
{
    // Width is a minimum counted in bytes: "abcdef" at 5 stays whole, and the two Chinese
    // characters, six bytes in UTF-8, get six spaces at 12. INT64_MIN has no positive int64_t
    // counterpart, so plain negation would overflow.
    const PieceCase cases[] = {
        {"", 5, 0}, {"abc", 5, 7}, {"abcdef", 5, -7}, {"攻击", 12, 65535}, {"exactly12byt", 12, INT32_MIN},
        {"x", 0, INT64_MIN}, {"y", 1, INT64_MAX},
    };
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.text);
        char expected[128];
        std::snprintf(expected, sizeof(expected), "%-*s|%lld", c.width, c.text, static_cast<long long>(c.number));
        gw::FixedText<128> text;
        text.AppendPadded(c.text, c.width);
        text.AppendChar('|');
        text.AppendInt(c.number);
        EXPECT_STREQ(text.Text(), expected);
    }
}

TEST(FixedText, PiecesStopAtTheEnd)
{
    gw::FixedText<8> text;
    // Padding stops at the end too: two letters and five spaces, not eighteen.
    text.AppendPadded("ab", 20);
    EXPECT_EQ(text.Length(), 7);
    EXPECT_STREQ(text.Text(), "ab     ");
    gw::FixedText<4> number;
    // A number that does not fit keeps its leading characters.
    number.AppendInt(-123456);
    EXPECT_STREQ(number.Text(), "-12");
    number.AppendText(nullptr);
    number.AppendPadded(nullptr, 2);
    EXPECT_STREQ(number.Text(), "-12");
}

} // namespace
