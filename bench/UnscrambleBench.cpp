// The unscrambler as modules use it: they ask again for a text at every use (every LoadUi, every script
// event raised), so the cost that matters is a call for a text already decoded, with a cache as full as the
// library's catalogue makes it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Catalogue.h"
#include "Scramble.h"

namespace {

// A stored text of the given clear length (any symbols decode; the content does not matter here).
std::string StoredText(int index, int clearLength)
{
    std::string out;
    for (int i = 0; static_cast<int>(out.size()) < 2 * clearLength; ++i)
        out += gw::kScrambleAlphabet[(index * 7 + i * 3) % 15];
    return out;
}

// Several hundred other texts already cached, as after the modules' first LoadUi.
void FillCache()
{
    static const bool filled = [] {
        for (int i = 0; i < 600; ++i)
            UnscrambleText(StoredText(i + 1000, 8 + i % 40).c_str());
        return true;
    }();
    (void)filled;
}

void BM_UnscrambleDecodedCatalogueText(benchmark::State& state)
{
    FillCache();
    const char* stored = gw::txt::Host::kGameUi.s;
    UnscrambleText(stored);
    for (auto _ : state)
        benchmark::DoNotOptimize(UnscrambleText(stored));
}
BENCHMARK(BM_UnscrambleDecodedCatalogueText);

void BM_UnscrambleDecodedText(benchmark::State& state)
{
    FillCache();
    const std::string stored = StoredText(1, static_cast<int>(state.range(0)));
    UnscrambleText(stored.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(UnscrambleText(stored.c_str()));
    state.SetLabel(std::to_string(state.range(0)) + " clear bytes");
}
BENCHMARK(BM_UnscrambleDecodedText)->Arg(8)->Arg(32)->Arg(128)->Arg(2047);

} // namespace
