// Scrambled literals. Texts handed to the host (control paths, component names, resource paths, Lua names,
// colour codes, formats) are kept in the binary only in scrambled form: the catalogue (Catalogue.h) names
// each clear text once and Scramble() turns it into its stored form at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

// Build settings: the 15 symbols (values 1..15, in order), the character written for a zero nibble
// (any character outside the alphabet reads as 0), and the 26-unit key of which the low byte is used.
#ifndef GW_SCRAMBLE_ALPHABET
#define GW_SCRAMBLE_ALPHABET "!#$%&'()*+,-/:;"
#endif
#ifndef GW_SCRAMBLE_ZERO
#define GW_SCRAMBLE_ZERO '.'
#endif
#ifndef GW_SCRAMBLE_KEY
#define GW_SCRAMBLE_KEY                                                                                        \
    0x5A3, 0x117, 0x2C9, 0x04E, 0x3B1, 0x1D6, 0x08F, 0x26A, 0x1F2, 0x33C, 0x0A5, 0x17B, 0x2E8, 0x059, 0x3C4,    \
        0x12D, 0x096, 0x27F, 0x1B3, 0x34A, 0x0C1, 0x168, 0x2D7, 0x03E, 0x3A9, 0x115
#endif

namespace gw {

inline constexpr char kScrambleAlphabet[] = GW_SCRAMBLE_ALPHABET;
inline constexpr uint16_t kScrambleKey[] = {GW_SCRAMBLE_KEY};
static_assert(sizeof(kScrambleAlphabet) == 16, "the alphabet has 15 symbols");
static_assert(sizeof(kScrambleKey) / sizeof(kScrambleKey[0]) == 26, "the key has 26 units");

constexpr int ScrambleSymbolValue(char c)
{
    for (int v = 0; v < 15; ++v)
        if (kScrambleAlphabet[v] == c)
            return v + 1;
    return 0;
}

constexpr char ScrambleSymbol(int value) { return value == 0 ? GW_SCRAMBLE_ZERO : kScrambleAlphabet[value - 1]; }

static_assert(ScrambleSymbolValue(GW_SCRAMBLE_ZERO) == 0 && GW_SCRAMBLE_ZERO != '\0');

// A stored scrambled text: two symbols per clear byte, NUL-terminated.
template <size_t N>
struct Scrambled {
    char s[2 * (N - 1) + 1];
    constexpr const char* c_str() const { return s; }
};

template <size_t N>
consteval Scrambled<N> Scramble(const char (&clear)[N])
{
    Scrambled<N> out{};
    for (size_t i = 0; i + 1 < N; ++i) {
        const int x = (static_cast<unsigned char>(clear[i]) ^ (kScrambleKey[i % 26] & 0xFF)) & 0xFF;
        out.s[2 * i] = ScrambleSymbol(x >> 4);
        out.s[2 * i + 1] = ScrambleSymbol(x & 0xF);
    }
    out.s[2 * (N - 1)] = '\0';
    return out;
}

} // namespace gw

// Turns a stored scrambled text into clear text, cached for the life of the library. Null answers null.
const char* UnscrambleText(const char* scrambled);

namespace gw {
// The unscrambler's lock word (0 free, 1 taken), for diagnostics and tests.
volatile int32_t& UnscrambleLock();
} // namespace gw
