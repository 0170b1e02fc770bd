// The world the fuzz targets drive is a complete client: every module loads with all the host components it
// looks up, so the moves reach the modules' callbacks, Lua functions and replies rather than their refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

#include "FuzzWorld.h"
#include "OutfitHost.h"
#include "Platform.h"

namespace {

struct Arranged {
    const char* name;
    std::vector<uint8_t> bytes;
    bool fuzzedRecords;
    size_t modules; // the modules the input loads (0: some of them)
    bool complete;  // the client has every component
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
    // Only the component this client lacks (now and then one) is looked up in vain.
    std::set<std::string> missing;
    for (const std::string& name : world.host.hub.lookups)
        if (!world.host.hub.objects.count(name))
            missing.insert(name);
    EXPECT_EQ(missing, world.withheld.empty() ? std::set<std::string>{} : std::set<std::string>{world.withheld});
    EXPECT_EQ(world.withheld.empty(), arranged.complete);
    if (world.withheld.empty()) {
        EXPECT_EQ(world.host.logger.lines, std::vector<std::string>{});
    }

    // Loaded twice, as a client that reloads its interface: still nothing missing.
    world.host.UnloadUi();
    world.host.LoadUi();
    if (world.withheld.empty()) {
        EXPECT_EQ(world.host.logger.lines, std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzWorldLoads,
                         ::testing::Values(Arranged{"Empty", {}, false, 18, true}, Arranged{"EmptyFuzzedRecords", {}, true, 18, true},
                                           Arranged{"Zeros", std::vector<uint8_t>(512, 0), true, 18, true},
                                           Arranged{"Ones", std::vector<uint8_t>(512, 0xff), true, 0, false},
                                           Arranged{"Counting", [] {
                                                        std::vector<uint8_t> b(2048);
                                                        for (size_t i = 0; i < b.size(); ++i)
                                                            b[i] = static_cast<uint8_t>(i * 7);
                                                        return b;
                                                    }(), true, 0, true}),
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

// What a session left behind, without the host's pointers: the events' kinds, the requests, the script
// events, the messages shown.
std::string Played(const std::vector<uint8_t>& bytes)
{
    fz::Input in(bytes.data(), bytes.size());
    fz::World world(in, true);
    for (int move = 0; move < 48 && in.More(); ++move)
        world.AnyMove(in);
    world.host.UnloadUi();
    std::ostringstream out;
    for (const th::Event& e : world.host.hub.events) {
        out << e.type << '/' << e.sub << ':';
        for (uint8_t b : e.request)
            out << int(b) << ',';
        out << ';';
    }
    for (const auto& e : world.host.ui.scriptEvents)
        out << e.id << '(' << e.args << ')';
    for (int m : world.host.remind.messages)
        out << '#' << m;
    return out.str();
}

TEST(FuzzWorld, AnInputPlaysTheSameWhateverRanBeforeIt)
{
    // Time, the library's own state and the lent table rows start afresh for every input, so a finding
    // reproduces from its input alone. The inputs: the first of the kept corpus of the host-record target
    // (which plays exactly these moves), then a few of any bytes.
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(GW_SOURCE_DIR) / "fuzz/corpus/HostRecords"))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    files.resize(std::min<size_t>(files.size(), 60));
    std::vector<std::vector<uint8_t>> inputs;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::mt19937 random(2027);
    for (int k = 0; k < 4; ++k) {
        auto& bytes = inputs.emplace_back(4096);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
    }
    std::vector<std::string> first;
    for (const auto& bytes : inputs)
        first.push_back(Played(bytes));
    for (size_t k = inputs.size(); k-- > 0;)
        EXPECT_EQ(Played(inputs[k]), first[k]) << "input " << k;
}

TEST(FuzzWorld, TheLibrarysTickCounterReadsTheWorldsClock)
{
    fz::Input in(nullptr, 0);
    fz::World world(in, false);
    world.host.clock.now = 12345;
    EXPECT_EQ(gw::TickCount(), 12345u);
    world.host.clock.now += 3001;
    EXPECT_EQ(gw::TickCount(), 15346u);
}

TEST(FuzzWorld, AnOutfitListIsAsLongAsItsBlocks)
{
    struct Case {
        int count;
        size_t size;
    };
    const Case cases[] = {{0, 8192}, {-1, 8192}, {29, 8192}, {30, 8 + 30 * sizeof(gw::SuitBlock)},
                          {127, 8 + 127 * sizeof(gw::SuitBlock)}};
    for (const Case& c : cases) {
        std::vector<uint8_t> payload(8, 0);
        payload[gw::OutfitReply::BlockCount] = static_cast<uint8_t>(c.count);
        EXPECT_EQ(fz::WellFormedSize(8, payload), c.size) << c.count;
    }
    EXPECT_EQ(fz::WellFormedSize(8, {}), 8192u);
}

} // namespace
