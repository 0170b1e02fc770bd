// The text unscrambler: the decoding rule, the process-wide cache whose answers never move, and the
// catalogue's stored texts coming back as the clear texts the client knows.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Catalogue.h"
#include "Scramble.h"

namespace {

// Stores a clear text the way the build stores its literals, at run time so that a test can make texts the
// cache has never seen (including ones with a clear byte 0 inside).
std::string Encode(const std::string& clear)
{
    std::string out;
    for (size_t i = 0; i < clear.size(); ++i) {
        const int x = (static_cast<unsigned char>(clear[i]) ^ (gw::kScrambleKey[i % 26] & 0xFF)) & 0xFF;
        out += gw::ScrambleSymbol(x >> 4);
        out += gw::ScrambleSymbol(x & 0xF);
    }
    return out;
}

// A character that is not one of the 15 symbols (and not the zero-nibble character either).
char OutsideAlphabet()
{
    for (char c : std::string("~`^@|zQ"))
        if (gw::ScrambleSymbolValue(c) == 0 && c != GW_SCRAMBLE_ZERO)
            return c;
    return '\x7f';
}

std::string Repeat(const std::string& unit, size_t length)
{
    std::string out;
    while (out.size() < length)
        out += unit;
    out.resize(length);
    return out;
}

TEST(Unscramble, RuntimeEncoderMatchesTheBuildsStoredForm)
{
    // The helper above must store texts exactly as the catalogue does, or the other tests prove nothing.
    EXPECT_EQ(Encode("UI.GameUI"), std::string(gw::txt::Host::kGameUi.s));
    EXPECT_EQ(Encode("/C05"), std::string(gw::txt::Colours::kColour5.s));
}

TEST(Unscramble, NullAnswersNull) { EXPECT_EQ(UnscrambleText(nullptr), nullptr); }

struct DecodeCase {
    const char* what;
    std::string scrambled;
    std::string clear;
};

TEST(Unscramble, DecodesByTheRule)
{
    const char out = OutsideAlphabet();
    const std::string tail = "Tail";
    // An out-of-alphabet pair reads as value 0: the clear byte is the key byte alone.
    const char keyByte1 = static_cast<char>(gw::kScrambleKey[1] & 0xFF);
    const std::string zeroPair = std::string(1, out) + std::string(1, out);
    const std::string longText = Repeat("Gearwright long text 0123456789.", 3000);

    const std::vector<DecodeCase> cases = {
        {"empty text", "", ""},
        {"plain pairs", Encode("Decode.Plain"), "Decode.Plain"},
        {"odd length drops the last symbol", Encode("OddOne") + gw::kScrambleAlphabet[3], "OddOne"},
        {"a single symbol decodes to nothing", std::string(1, gw::kScrambleAlphabet[7]), ""},
        {"a clear byte 0 ends the text", Encode(std::string("Stop\0Here", 9)), "Stop"},
        {"symbols outside the alphabet read 0", Encode("Q") + zeroPair + Encode("QQZ").substr(4),
         keyByte1 ? std::string("Q") + keyByte1 + "Z" : std::string("Q")},
        {"exactly 2047 bytes stay whole", Encode(longText.substr(0, 2047)), longText.substr(0, 2047)},
        {"2048 bytes are cut to 2047", Encode(longText.substr(1, 2048)), longText.substr(1, 2047)},
        {"3000 bytes are cut to 2047", Encode(longText.substr(2, 3000)), longText.substr(2, 2047)},
        {"4095 symbols: 2047 pairs and one dropped", Encode(longText.substr(3, 2048)).substr(0, 4095),
         longText.substr(3, 2047)},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const char* first = UnscrambleText(c.scrambled.c_str());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(std::string(first), c.clear);
        // Asked again (through another copy of the same bytes): the cached answer, at the same address.
        const std::string again = c.scrambled;
        EXPECT_EQ(UnscrambleText(again.c_str()), first);
    }
}

TEST(Unscramble, TheKeyIsTheScrambledTextNotTheClearOne)
{
    // Find a clear byte whose stored form has a zero nibble, then write that nibble two other ways: with
    // the build's zero character and with a character outside the alphabet. Same clear text, three keys.
    const int key0 = gw::kScrambleKey[0] & 0xFF;
    const int x = (key0 ^ 0x50) != 0 ? 0x50 : 0x60;
    const std::string clear = std::string(1, static_cast<char>(key0 ^ x)) + "Twice";
    const std::string stored = Encode(clear);
    ASSERT_EQ(stored[1], GW_SCRAMBLE_ZERO);
    std::string outside = stored;
    outside[1] = OutsideAlphabet();
    std::string nul = stored;
    nul[1] = '\x80'; // a high byte, as in a GBK text, also reads 0

    const char* a = UnscrambleText(stored.c_str());
    const char* b = UnscrambleText(outside.c_str());
    const char* c = UnscrambleText(nul.c_str());
    EXPECT_EQ(std::string(a), clear);
    EXPECT_EQ(std::string(b), clear);
    EXPECT_EQ(std::string(c), clear);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
    EXPECT_EQ(UnscrambleText(stored.c_str()), a);
    EXPECT_EQ(UnscrambleText(outside.c_str()), b);
    EXPECT_EQ(UnscrambleText(nul.c_str()), c);
}

TEST(Unscramble, EveryCatalogueEntryComesBackAsItsClearText)
{
    struct Entry {
        const char* block;
        const char* id;
        const char* scrambled;
        const char* clear;
    };
    std::vector<Entry> entries;
#define RT_S(id, kind, clear) entries.push_back({blockName, #id, id.s, clear});
#define RT_P(id, kind, clear) // plain entries are their own clear text
#define RT_BLOCK(ns, block)                                                                                   \
    {                                                                                                          \
        using namespace ::gw::txt::ns;                                                                         \
        const char* blockName = #ns;                                                                           \
        (void)blockName;                                                                                       \
        block(RT_S, RT_P)                                                                                      \
    }
    GW_CATALOGUE_BLOCKS(RT_BLOCK)
#undef RT_BLOCK
#undef RT_P
#undef RT_S

    ASSERT_FALSE(entries.empty());
    for (const Entry& e : entries) {
        SCOPED_TRACE(std::string(e.block) + "::" + e.id);
        // Only the scrambled bytes are stored: never the clear text itself.
        EXPECT_EQ(std::strstr(e.scrambled, e.clear), nullptr);
        EXPECT_EQ(std::strlen(e.scrambled), 2 * std::strlen(e.clear));
        for (const char* s = e.scrambled; *s; ++s)
            EXPECT_TRUE(gw::ScrambleSymbolValue(*s) != 0 || *s == GW_SCRAMBLE_ZERO) << "symbol " << *s;
        const char* clear = UnscrambleText(e.scrambled);
        ASSERT_NE(clear, nullptr);
        EXPECT_STREQ(clear, e.clear);
        EXPECT_LE(std::strlen(e.clear), 2047u);
    }
}

TEST(Unscramble, ConcurrentCallersShareOneStablePointerPerText)
{
    constexpr int kThreads = 6;
    constexpr int kTexts = 200;
    std::vector<std::string> clear, stored;
    for (int i = 0; i < kTexts; ++i) {
        clear.push_back("Concurrent.Text." + std::to_string(i) + Repeat("x", static_cast<size_t>(i % 40)));
        stored.push_back(Encode(clear.back()));
    }

    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::vector<const char*>> answers(kThreads, std::vector<const char*>(kTexts * 2));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            // Every thread walks the texts from its own starting point, twice over.
            for (int n = 0; n < kTexts * 2; ++n) {
                const int i = (n + t * 31) % kTexts;
                answers[t][n] = UnscrambleText(stored[i].c_str());
            }
        });
    }
    while (ready.load() < kThreads)
        std::this_thread::yield();
    go = true;
    for (std::thread& th : threads)
        th.join();

    for (int i = 0; i < kTexts; ++i) {
        const char* stable = UnscrambleText(stored[i].c_str());
        ASSERT_STREQ(stable, clear[i].c_str());
        for (int t = 0; t < kThreads; ++t) {
            for (int pass = 0; pass < 2; ++pass) {
                const int n = ((i - t * 31) % kTexts + kTexts) % kTexts + pass * kTexts;
                const char* got = answers[t][n];
                ASSERT_NE(got, nullptr);
                // A caller that could not take the lock in time gets the empty answer for that call only;
                // every other answer is the one cached text.
                if (*got != '\0') {
                    EXPECT_EQ(got, stable) << "text " << i << " thread " << t;
                }
            }
        }
    }
}

} // namespace
