#include <string>
#include <string_view>
#include <unordered_map>

#include "Platform.h"
#include "Scramble.h"

namespace {

// Keyed by the scrambled text; looked up without building a key string first. Hashed: every load asks for
// hundreds of names, and one hash and one comparison cost less than a walk of string comparisons.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using Cache = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// Built at the first call, which may come from a static initialiser before the library entry; destroyed
// with the rest of the static data at unload. Entries are never changed, so answers never move.
Cache& TheCache()
{
    static Cache cache;
    return cache;
}

volatile int32_t g_lock = 0;
char g_work[2048];
const char g_empty[1] = "";

constexpr int kLockAttempts = 1000;

} // namespace

volatile int32_t& gw::UnscrambleLock() { return g_lock; }

const char* UnscrambleText(const char* scrambled)
{
    if (!scrambled)
        return nullptr;
    const std::string_view key(scrambled);
    Cache& cache = TheCache();

    int attempts = 1;
    while (gw::InterlockedSwap(&g_lock, 1) == 1) {
        if (attempts >= kLockAttempts)
            return g_empty;
        gw::SleepMs(0);
        ++attempts;
    }

    const char* answer = nullptr;
    auto found = cache.find(key);
    if (found != cache.end()) {
        answer = found->second.c_str();
    } else {
        size_t i = 0;
        for (; i < sizeof(g_work) - 1; ++i) {
            const char hi = scrambled[2 * i];
            if (hi == '\0')
                break;
            const char lo = scrambled[2 * i + 1];
            if (lo == '\0')
                break;
            const int value = gw::ScrambleSymbolValue(hi) * 16 + gw::ScrambleSymbolValue(lo);
            g_work[i] = static_cast<char>(value ^ (gw::kScrambleKey[i % 26] & 0xFF));
        }
        g_work[i] = '\0';
        auto stored = cache.emplace(std::string(key), std::string(g_work));
        answer = stored.first->second.c_str();
    }

    gw::InterlockedSwap(&g_lock, 0);
    return answer ? answer : g_empty;
}
