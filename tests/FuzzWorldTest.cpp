// The world the fuzz targets drive is a complete client: every module loads with all the host components it
// looks up, so the moves reach the modules' callbacks, Lua functions and replies rather than their refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "FuzzWorld.h"

namespace {

struct Arranged {
    const char* name;
    std::vector<uint8_t> bytes;
    bool fuzzedRecords;
    size_t modules; // the modules the input loads (0: some of them)
};

class FuzzWorldLoads : public ::testing::TestWithParam<Arranged> {};

TEST_P(FuzzWorldLoads, EveryModuleFindsAllItsComponentsAndNothingIsLogged)
{
    const Arranged& arranged = GetParam();
    fz::Input in(arranged.bytes.data(), arranged.bytes.size());
    fz::World world(in, arranged.fuzzedRecords);

    if (arranged.modules) {
        EXPECT_EQ(world.modules.size(), arranged.modules);
    }
    EXPECT_EQ(world.host.logger.lines, std::vector<std::string>{});
    std::set<std::string> missing;
    for (const std::string& name : world.host.hub.lookups)
        if (!world.host.hub.objects.count(name))
            missing.insert(name);
    EXPECT_EQ(missing, std::set<std::string>{});

    // Loaded twice, as a client that reloads its interface: still nothing missing.
    world.host.UnloadUi();
    world.host.LoadUi();
    EXPECT_EQ(world.host.logger.lines, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzWorldLoads,
                         ::testing::Values(Arranged{"Empty", {}, false, 18}, Arranged{"EmptyFuzzedRecords", {}, true, 18},
                                           Arranged{"Zeros", std::vector<uint8_t>(512, 0), true, 18},
                                           Arranged{"Ones", std::vector<uint8_t>(512, 0xff), true, 0},
                                           Arranged{"Counting", [] {
                                                        std::vector<uint8_t> b(2048);
                                                        for (size_t i = 0; i < b.size(); ++i)
                                                            b[i] = static_cast<uint8_t>(i * 7);
                                                        return b;
                                                    }(), true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FuzzWorld, TheTradePageIsFoundSoTheExchangeRegistersItsCallbacksAndLuaFunctions)
{
    fz::Input in(nullptr, 0);
    fz::World world(in, false);
    const auto& lua = world.host.ui.lua;
    EXPECT_TRUE(std::any_of(lua.begin(), lua.end(), [](const auto& f) {
        return f.name == th::names::EquipExchange::kLuaMarkItemChosen;
    }));
    EXPECT_NE(world.host.hub.objects.count(th::names::EquipExchange::kTradePage), 0u);
}

} // namespace
