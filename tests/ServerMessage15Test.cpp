// Server message 15 carries records of several kinds; the container takes kind 55 and reputation kind 20.
// Both modules get every record, read its kind first and act only on their own.
#include <gtest/gtest.h>

#include "Message15Reader.h"
#include "ReserveHost.h"

namespace {

class ServerMessage15 : public ::testing::Test {
protected:
    th::ReserveSession s{CreateHpMpContainer, CreateReputationSystem};
    th::Host& host = s.host;

    size_t ReputationPosts() const
    {
        size_t n = 0;
        for (const auto& e : host.hub.events)
            n += e.posted && e.type == 4600 ? 1 : 0;
        return n;
    }
    bool AutoOn()
    {
        s.Lua();
        return !s.luaHelper.calls.empty() && s.luaHelper.calls.back() == "nAutoRecover=1";
    }
};

// The switch is four bytes long: reputation reads its kind and nothing past it (AddressSanitizer would see it).
TEST_F(ServerMessage15, EachModuleActsOnItsOwnKind)
{
    s.GiveContainer(5);
    ASSERT_EQ(s.Reply121(0, 2, 5), 1);
    EXPECT_EQ(s.Switch(1, 0, 1), 1);
    EXPECT_TRUE(AutoOn());
    EXPECT_EQ(ReputationPosts(), 0u);
    for (int id = 0; id < 100; ++id)
        EXPECT_EQ(s.reputation->GetReputation(id), 0);

    const size_t events = s.ScriptEvents().size();
    s.AddReputationRow(55, "Guild"); // an id that looks like the switch's kind
    s.ReputationRecord(55, 1);
    EXPECT_EQ(ReputationPosts(), 1u);
    EXPECT_EQ(s.reputation->GetReputation(55), 1);
    EXPECT_TRUE(AutoOn());
    EXPECT_EQ(s.ScriptEvents().size(), events);
}

TEST_F(ServerMessage15, TheReaderReadsTheKindFirst)
{
    const unsigned char sw[4] = {55, 2, 0, 0xFF};
    gw::Message15::HpMpSwitchRecord a{};
    gw::Message15::ReputationRecord b{};
    EXPECT_TRUE(gw::ReadHpMpSwitch(sw, a));
    EXPECT_EQ(a.autoRefill, -1);
    EXPECT_FALSE(gw::ReadReputationRecord(sw, b));
    EXPECT_FALSE(gw::ReadHpMpSwitch(nullptr, a));
    EXPECT_EQ(gw::Message15Kind(nullptr), 0);
    std::vector<unsigned char> rep(gw::Message15::ReputationAt::Size, 0);
    rep[0] = 20;
    gw::WriteField<int16_t>(rep.data(), 1, -2);
    gw::WriteField<int32_t>(rep.data(), 3, 123456);
    gw::WriteField<uint16_t>(rep.data(), 10251, 7);
    EXPECT_FALSE(gw::ReadHpMpSwitch(rep.data(), a));
    ASSERT_TRUE(gw::ReadReputationRecord(rep.data(), b));
    EXPECT_EQ(b.id, -2);
    EXPECT_EQ(b.value, 123456);
    EXPECT_EQ(b.tail, 7);
}

TEST_F(ServerMessage15, NoPayloadIsNobodysRecord)
{
    EXPECT_EQ(host.Raise(2700, 15, 0, 0), 0);
    EXPECT_EQ(ReputationPosts(), 0u);
}

} // namespace
