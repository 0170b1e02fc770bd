// The saved outfits as a player and the server meet them: load the interface, receive the server's list,
// select an outfit, put bag items into the preview (confirming one when the host asks), save, equip, rename,
// bind outfits to the quick bar, turn and draw the preview, hover for tooltips.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

#include "ModuleSupport.h"
#include "OutfitSession.h"
#include "Ui.h"

namespace {

namespace N = th::names::EquipSuit;
namespace H = th::names::Host;
using th::ListBlock;
using th::OutfitSession;
using Bytes = std::vector<unsigned char>;

// Several tests write the bag as a bare 1, in Drop(1, 9, ...) and Use(1, 3), after filling it
// through kBag, and FindItem is expected to report 1 for it and 3 for the worn items. Those
// literals have to stay equal to these constants.
constexpr int kBag = gw::ContainerId::Bag;
constexpr int kWorn = gw::ContainerId::Equipped;
constexpr int kModule = OutfitSession::kModuleId;

// The type follows from the position, so Entry(0xA, 3) is an item of type TypeOf(3), which shows
// up as 5003 in the tooltips. An entry whose type and position disagree has to be written out by
// hand, as {9, 12345, 0xD} is in the grid test.
gw::SuitItem Entry(uint64_t uid, int position) { return {static_cast<uint8_t>(position), OutfitSession::TypeOf(position), uid}; }

// gtest builds a new fixture for each test, so every test starts with its own session, already
// loaded. Tests that must take a component away first make a second session with false as the last
// argument and load it themselves.
class Suit : public ::testing::Test {
protected:
    // This member has to stay above the two below: members are initialised in the order of
    // declaration, and both host and suit are taken out of the finished session.
    OutfitSession s{CreateEquipSuit};
    th::Host& host = s.host;
    IEquipSuitSystem* suit = s.suit;

    // The server lists one outfit; its types are known to the host as equipment.
    void ListOutfit(int index, const std::string& name, const std::vector<gw::SuitItem>& entries)
    {
        // An entry whose type the host does not know as equipment gets no cell in the grid, so the
        // types are made known before the reply arrives.
        for (const gw::SuitItem& e : entries)
            s.KnowType(e.typeId);
        ListBlock block;
        block.index = index;
        block.name = name;
        block.entries = entries;
        s.ListReply({block});
    }
    // The first bytes of a sent message (the rest must be zero).
    static Bytes Head(const th::OutfitChannel::Sent& sent, size_t n)
    {
        // EXPECT and not ASSERT, because gtest's ASSERT macros only compile in functions that
        // return void. The iterator arithmetic below needs a message of at least n bytes.
        EXPECT_EQ(sent.bytes.size(), size_t(gw::kOutfitMessageSize));
        // Checking the tail here makes a comparison of the head cover the whole message: stray
        // bytes behind a short payload fail the test even though the caller compares only n bytes.
        EXPECT_TRUE(std::all_of(sent.bytes.begin() + static_cast<long>(n), sent.bytes.end(), [](unsigned char b) { return b == 0; }))
            << "bytes after the payload are zero";
        return Bytes(sent.bytes.begin(), sent.bytes.begin() + static_cast<long>(n));
    }
    // Message 34 as the server should see it.
    static Bytes Save34(int index, const std::string& name, const std::vector<gw::SuitItem>& entries)
    {
        // The fixed part is 35 bytes: the message number, the outfit, a name field of 32 bytes
        // filled up with zeros, and the entry count in byte 34. A name longer than 32 bytes would
        // run into the count; the callers pass 31 at most.
        Bytes b(35, 0);
        b[0] = 34;
        b[1] = static_cast<unsigned char>(index);
        std::memcpy(b.data() + 2, name.data(), name.size());
        // The count is a single byte, which is why a save carries at most 255 entries.
        b[34] = static_cast<unsigned char>(entries.size());
        // Each entry adds 13 bytes, so a save with one entry ends at 48 and one with two at 61.
        // Callers use these sums as the length they pass to Head.
        for (const gw::SuitItem& e : entries) {
            const Bytes one = th::SuitItemBytes(e);
            b.insert(b.end(), one.begin(), one.end());
        }
        return b;
    }
    // Byte 2 is the bag cell the item lies in, byte 4 its position on the body and byte 5 the
    // outfit it belongs to. Equip35(119, 5, 3) stands for the item in bag cell 119 going to
    // position 5 for outfit 3.
    static Bytes Equip35(int cell, int position, int outfit) { return {35, 1, static_cast<unsigned char>(cell), 0, static_cast<unsigned char>(position), static_cast<unsigned char>(outfit)}; }
    std::vector<Bytes> SentHeads(size_t n)
    {
        // Comparing the resulting list checks three things at once: how many messages left, in
        // which order, and through Head that nothing follows the first n bytes.
        std::vector<Bytes> out;
        for (const auto& sent : s.Sent())
            out.push_back(Head(sent, n));
        return out;
    }
    th::ModelActor* PreviewActor() { return s.actors.made.empty() ? nullptr : s.actors.made.rbegin()->second.get(); }
};

// ---- loading ----

TEST_F(Suit, LoadFindsElevenComponentsThenMakesTheEffectRegistersAndLoadsTheImage)
{
    // The names are compared as an ordered list, so moving a lookup during loading fails just as
    // adding or dropping one does.
    const std::vector<std::string> lookups = {H::kGameUi,      H::kOutfitChannel,    H::kRenderer,     H::kActorMgr,
                                              H::kItemLogic,   H::kResourceMgr,      N::kSelectionAnchor, H::kEffectMgr,
                                              N::kEquipConfirm, H::kEntityMgr,       N::kSendContext};
    EXPECT_EQ(host.hub.lookups, lookups);
    EXPECT_TRUE(host.logger.lines.empty());
    // Creating the effect is the only call in the log after loading. The preview actor does not
    // appear here, since it is made with the first dressing.
    EXPECT_EQ(s.log.lines, std::vector<std::string>{"CreateEffectAt(" + std::string(N::kSelectionEffect) + ",0,0,100,0,FFFFFFFF)"});

    const std::vector<std::string> lua = {N::kLuaSetEditMode, N::kLuaSelect,       N::kLuaSaveAndEquip,
                                          N::kLuaSave,        N::kLuaCopyWorn,     N::kLuaClearPreview,
                                          N::kLuaRename,      N::kLuaRotate,       N::kLuaSelectAndEquip};
    EXPECT_EQ(host.ui.LuaNames(kModule), lua);
    std::vector<std::pair<int, int>> callbacks;
    for (const auto& c : host.ui.callbacks)
        callbacks.push_back({c.kind, c.controlId});
    // Each pair is the callback kind and the control it is registered for. Only controls 2, 69 and
    // 39 are named, yet the tooltip also works on control 67, so a handler registered with control
    // 0 has to tell the controls apart itself.
    const std::vector<std::pair<int, int>> expected = {{16, 0}, {17, 2}, {17, 69}, {10, 0}, {15, 0}, {13, 0}, {31, 0}, {22, 39}};
    EXPECT_EQ(callbacks, expected);

    std::vector<std::pair<int, int>> rows;
    for (const auto& sub : host.events.subscriptions)
        rows.push_back({sub.type, sub.sub});
    // Type and sub number of each subscription, in order. 2700/8 brings the server's list, 2700/3
    // and 3500/103 make the module forget its preview actor, and 3300/12 and 3300/3 refresh the
    // shown items.
    const std::vector<std::pair<int, int>> expectedRows = {{2, 1},    {2, 4},     {2700, 8},  {2700, 3}, {3500, 103},
                                                           {4700, 2}, {2700, 22}, {3300, 12}, {3300, 3}};
    EXPECT_EQ(rows, expectedRows);
    // The images are reached through a free function and not through the session, so a count of 1
    // also depends on earlier sessions having left nothing behind.
    ASSERT_EQ(th::Images().made.size(), 1u);
    EXPECT_EQ(th::Images().made[0]->path, N::kListImage);
    // Every row answers 0.
    for (const auto& [type, sub] : expectedRows) {
        // The two rows of type 2 are checked as subscriptions above but not raised, so this loop
        // says nothing about their answers.
        if (type == 2)
            continue;
        EXPECT_EQ(host.Raise(type, sub), 0) << type << "/" << sub;
    }
}

TEST_F(Suit, MissingComponentsAreLoggedWithTheirLines)
{
    struct Case {
        std::vector<std::string> removed;
        std::vector<int> lines;
    };
    // The numbers go into the expected log text as they stand: without the effect manager the log
    // must say Line:139. The last row takes away the six other components together and expects
    // silence, so between them the rows cover all eleven.
    const std::vector<Case> cases = {
        {{H::kResourceMgr}, {133}},
        {{N::kSelectionAnchor}, {136}},
        {{H::kEffectMgr}, {139}},
        {{N::kEquipConfirm}, {142}},
        {{H::kEntityMgr}, {145}},
        {{H::kResourceMgr, N::kSelectionAnchor, H::kEffectMgr, N::kEquipConfirm, H::kEntityMgr}, {133, 136, 139, 142, 145}},
        {{H::kGameUi, H::kOutfitChannel, H::kRenderer, H::kActorMgr, H::kItemLogic, N::kSendContext}, {}},
    };
    for (const Case& c : cases) {
        // With false the session does not load the interface yet. The components have to be gone
        // before LoadUi looks them up, otherwise nothing would be missing.
        OutfitSession fresh(CreateEquipSuit, false);
        for (const std::string& name : c.removed)
            fresh.host.Remove(name);
        fresh.host.LoadUi();
        std::vector<std::string> expected;
        // With several components gone, their messages come in the order of the lookups, from the
        // resource manager to the entity manager.
        for (int line : c.lines)
            expected.push_back("VesperinLog|Assert File:GameLogic\\Gearwright\\EquipSuitSystem Line:" + std::to_string(line));
        EXPECT_EQ(fresh.host.logger.lines, expected) << c.removed.front();
    }
}

TEST_F(Suit, OneSelectionEffectAfterTwoLoadsAndTheImageIsReplaced)
{
    // The fixture has already loaded once, so this is the second load: the first image must have
    // been released exactly once and the effect must not have been made again.
    host.LoadUi();
    EXPECT_EQ(s.effects.screenEffects.size(), 1u);
    ASSERT_EQ(th::Images().made.size(), 2u);
    EXPECT_EQ(th::Images().made[0]->released, 1);
    host.UnloadUi();
    EXPECT_EQ(th::Images().made[1]->released, 1);
    EXPECT_EQ(host.ui.unregistered, std::vector<int>{kModule});
    EXPECT_TRUE(host.ui.callbacks.empty());
    EXPECT_TRUE(host.ui.lua.empty());
    // The effect outlives the unload above. Loading a third time still finds one effect, while the
    // image, the callbacks and the Lua functions were given up.
    host.LoadUi();
    EXPECT_EQ(s.effects.screenEffects.size(), 1u);
}

TEST_F(Suit, UpdateSelectionEffectPassesTheValueAndAnswers1)
{
    s.log.Clear();
    EXPECT_EQ(suit->UpdateSelectionEffect(42), 1);
    EXPECT_EQ(s.log.lines, std::vector<std::string>{"effect.Update(42)"});
    // The answer is 1 even with no effect manager and so no effect to update; callers cannot read
    // from it whether the value arrived.
    OutfitSession bare(CreateEquipSuit, false);
    bare.host.Remove(H::kEffectMgr);
    bare.host.LoadUi();
    EXPECT_EQ(bare.suit->UpdateSelectionEffect(42), 1);
}

// ---- finding items ----

TEST_F(Suit, FindItemSearchesTheBodyOnlyWhenAskedThenTheBag)
{
    s.GiveEquipment(kWorn, 4, 0xA1, 4);
    s.GiveEquipment(kBag, 17, 0xB2, 6);
    struct Case {
        uint64_t uid;
        bool withWorn;
        int answer, container, cell;
    };
    // Item 0xA1 is worn in cell 4, so it is found in container 3 only when the body is searched
    // too. Item 0xB2 lies in bag cell 17 and is found either way.
    const Case cases[] = {{0xA1, true, 1, 3, 4}, {0xA1, false, 0, -5, -5}, {0xB2, true, 1, 1, 17},
                          {0xB2, false, 1, 1, 17}, {0xC3, true, 0, -5, -5}};
    for (const Case& c : cases) {
        // The outputs start at -5, a value no row expects from a hit, so a miss that writes to
        // them shows. On a hit the reserved output becomes 0.
        int container = -5, reserved = -5, cell = -5;
        EXPECT_EQ(suit->FindItem(c.uid, &container, &reserved, &cell, c.withWorn), c.answer) << c.uid;
        EXPECT_EQ(container, c.container);
        EXPECT_EQ(cell, c.cell);
        EXPECT_EQ(reserved, c.answer ? 0 : -5);
    }
    // HasItem has no switch for the body: it finds the worn 0xA1 as well as 0xB2 in the bag.
    EXPECT_EQ(suit->HasItem(0xA1), 1);
    EXPECT_EQ(suit->HasItem(0xB2), 1);
    EXPECT_EQ(suit->HasItem(0xC3), 0);
}

// ---- the server's list ----

TEST_F(Suit, ListRepliesFillMergeAndSkipBadBlocks)
{
    ListOutfit(1, "Knight", {Entry(0xC, 2)});
    struct Case {
        const char* what;
        std::vector<ListBlock> blocks;
        int count;
        std::vector<uint64_t> outfit1, outfit3;
        bool loaded3;
    };
    // Each case applies its blocks on top of a first reply that gave outfit 1 the item 0xC.
    // Merging 0xA and 0xB therefore leaves three items, and a list count of 0 or -1 leaves 0xC
    // alone. In the second case indexes 5 and -1 are passed over, but the block behind them must
    // still be read from the right place. The -1000 entries let everything in the block through.
    const std::vector<Case> cases = {
        {"merge", {{1, "Knight", -1000, {Entry(0xA, 0), Entry(0xB, 1)}}}, -1000, {0xA, 0xB, 0xC}, {}, false},
        {"bad indexes", {{5, "x", -1000, {Entry(0xD, 3)}}, {-1, "y", -1000, {Entry(0xE, 3)}}, {3, "Mage", -1000, {Entry(0xF, 4)}}},
         -1000, {0xC}, {0xF}, true},
        {"count 0", {{3, "Mage", -1000, {Entry(0xF, 4)}}}, 0, {0xC}, {}, false},
        {"count -1", {{3, "Mage", -1000, {Entry(0xF, 4)}}}, -1, {0xC}, {}, false},
    };
    for (const Case& c : cases) {
        OutfitSession fresh(CreateEquipSuit);
        // All nineteen types are known, so a cell that stays empty means the entry was not taken,
        // not that its type was refused.
        for (int p = 0; p < 19; ++p)
            fresh.KnowType(OutfitSession::TypeOf(p));
        fresh.ListReply({{1, "Knight", -1000, {Entry(0xC, 2)}}});
        fresh.ListReply(c.blocks, c.count);
        // The helper selects the outfit before reading the grid, so it changes which outfit is
        // current. Its parameter s hides the session of the fixture.
        auto uids = [&](int s) {
            fresh.Select(s);
            std::vector<uint64_t> out;
            // Empty cells answer uid 0 and are left out. Sorting then makes the result independent
            // of the positions, as the cases list plain uids.
            for (uint64_t uid : fresh.GridUids())
                if (uid)
                    out.push_back(uid);
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(uids(1), c.outfit1) << c.what;
        // This call has to come last, because it leaves outfit 3 current and the rename below acts
        // on the current outfit.
        EXPECT_EQ(uids(3), c.outfit3) << c.what;
        // A loaded outfit is not saved again before a rename.
        fresh.channel.sent.clear();
        fresh.LuaText(N::kLuaRename, "z");
        // An outfit that came with the list sends only the rename, message 36. One that was never
        // loaded is saved first, so messages 34 and 36 both leave.
        EXPECT_EQ(fresh.Sent().size(), c.loaded3 ? 1u : 2u) << c.what;
    }
}

TEST_F(Suit, ABlockClaimingMoreThan19EntriesGivesItsNineteen)
{
    std::vector<gw::SuitItem> entries;
    for (int i = 0; i < 19; ++i)
        entries.push_back(Entry(0x100 + uint64_t(i), i));
    for (const gw::SuitItem& e : entries)
        s.KnowType(e.typeId);
    // The block claims 120 entries but has room for 19, one per position. The claim must be cut to
    // that number, or the reader would take the bytes behind the block for entries.
    s.ListReply({{0, "Full", 120, entries}});
    s.Select(0);
    int shown = 0;
    for (uint64_t uid : s.GridUids())
        shown += uid != 0;
    EXPECT_EQ(shown, 19);
}

TEST_F(Suit, RefusedListHeadersChangeNothing)
{
    struct Case {
        int16_t result;
        uint8_t message;
        int32_t operation;
    };
    // The accepted header is result 0, message 8, operation 37. Each row changes exactly one of
    // the three, so a check that was dropped shows up as a failing row of its own.
    const Case cases[] = {{1, 8, 37}, {-1, 8, 37}, {0, 9, 37}, {0, 8, 38}, {0, 8, 34}};
    for (const Case& c : cases) {
        OutfitSession fresh(CreateEquipSuit);
        fresh.KnowType(OutfitSession::TypeOf(2));
        // Loading has already logged the creation of the effect. Once that is cleared, an empty
        // log means the refused reply did not dress the model, which an accepted one does.
        fresh.log.Clear();
        EXPECT_EQ(fresh.ListReply({{0, "Knight", -1000, {Entry(0xC, 2)}}}, -1000, c.result, c.message, c.operation), 0);
        EXPECT_TRUE(fresh.log.lines.empty()) << "no dressing";
        fresh.Select(0);
        EXPECT_EQ(fresh.GridUids()[2], 0u) << c.result << " " << int(c.message) << " " << c.operation;
    }
}

TEST_F(Suit, AServerNameFillingItsFieldIsCutAt31)
{
    // The name fills its 32 bytes and leaves no room for an ending zero. It is kept as 31 bytes,
    // which the save at the end of the test shows.
    const std::string name(32, 'N');
    ListOutfit(0, name, {});
    // The name has 31 bytes and the tooltip takes at most 16, so only the number of the outfit
    // appears. Cells count from 0 and the text from 1.
    EXPECT_EQ(s.Tooltip(69, 0), "/C03第1套/C00，右键点击穿上第1套装备");
    s.LuaText(N::kLuaRename, "Short");
    // One message is enough here: the list marked the outfit as loaded even though it came without
    // entries.
    ASSERT_EQ(s.Sent().size(), 1u);
    EXPECT_EQ(Head(s.Sent()[0], 7), (Bytes{36, 0, 'S', 'h', 'o', 'r', 't'}));
    s.channel.sent.clear();
    s.Lua(N::kLuaSave);
    ASSERT_EQ(s.Sent().size(), 1u);
    // The save still carries the old name, because a rename takes effect only when the server's
    // reply arrives.
    EXPECT_EQ(Head(s.Sent()[0], 35), Save34(0, std::string(31, 'N'), {}));
}

// ---- saving, equipping, renaming ----

TEST_F(Suit, SaveCapturesThePreviewAndSendsMessage34ByteForByte)
{
    s.GiveEquipment(kWorn, 0, 0x2222, 0);
    s.GiveEquipment(kWorn, 5, 0x1111000000000001ull, 5);
    s.Lua(N::kLuaCopyWorn);
    ListOutfit(0, "Knight", {Entry(0x9999, 7)}); // the save replaces what the list gave
    // The worn items are copied once more, so that the save captures them whatever the list reply
    // did to the preview.
    s.Lua(N::kLuaCopyWorn);
    s.channel.sent.clear();
    s.Lua(N::kLuaSave);
    ASSERT_EQ(s.Sent().size(), 1u);
    const th::OutfitChannel::Sent& sent = s.Sent()[0];
    EXPECT_EQ(sent.a, 0);
    EXPECT_EQ(sent.message, 8);
    EXPECT_EQ(sent.constant, 10000);
    // Both values come from the send context; a session without one sends 0 for each, as a later
    // test shows.
    EXPECT_EQ(sent.valueA, 0x1234);
    EXPECT_EQ(sent.valueB, -7);
    EXPECT_EQ(s.sendContext.lastC, 0);
    // Two entries make 26 bytes, in the order of their positions, 0 before 5. Item 0x9999 from the
    // list is gone, while the name the list gave stays.
    EXPECT_EQ(Head(sent, 35 + 26), Save34(0, "Knight", {Entry(0x2222, 0), Entry(0x1111000000000001ull, 5)}));
}

TEST_F(Suit, SavingAnEmptyPreviewSendsNoEntriesAndMarksTheOutfitLoaded)
{
    s.Select(2);
    s.Lua(N::kLuaSave);
    ASSERT_EQ(s.Sent().size(), 1u);
    EXPECT_EQ(Head(s.Sent()[0], 35), Save34(2, "", {}));
    s.LuaText(N::kLuaRename, "A");
    // Two messages in total, not three: the empty save counted as a save, so the rename does not
    // send another one first.
    ASSERT_EQ(s.Sent().size(), 2u);
    EXPECT_EQ(Head(s.Sent()[1], 3), (Bytes{36, 2, 'A'}));
}

TEST_F(Suit, Message34CarriesAtMost255Entries)
{
    // Without the item service there is no preview to capture: the merged list is saved as it stands.
    OutfitSession bare(CreateEquipSuit, false);
    bare.host.Remove(H::kItemLogic);
    bare.host.LoadUi();
    std::vector<ListBlock> blocks;
    std::vector<gw::SuitItem> all;
    // Fourteen blocks of 19 entries merge into 266 for outfit 0. The factor b * 19 + i gives each
    // its own uid, so no entry can pass for another.
    for (int b = 0; b < 14; ++b) {
        ListBlock block{0, "Many", -1000, {}};
        for (int i = 0; i < 19; ++i) {
            block.entries.push_back(Entry(0x10000 + uint64_t(b * 19 + i), i));
            all.push_back(block.entries.back());
        }
        blocks.push_back(block);
    }
    bare.ListReply(blocks);
    bare.Lua(N::kLuaSave);
    ASSERT_EQ(bare.Sent().size(), 1u);
    // The first 255 in order of arrival are sent and the last 11 are left out, which makes a
    // payload of 35 + 255 * 13 = 3350 bytes.
    all.resize(255);
    EXPECT_EQ(Head(bare.Sent()[0], 35 + 255 * 13), Save34(0, "Many", all));
}

TEST_F(Suit, WithoutTheSendContextBothValuesAre0AndWithoutTheChannelNothingLeaves)
{
    OutfitSession noContext(CreateEquipSuit, false);
    noContext.host.Remove(N::kSendContext);
    noContext.host.LoadUi();
    noContext.Lua(N::kLuaSave);
    ASSERT_EQ(noContext.Sent().size(), 1u);
    EXPECT_EQ(noContext.Sent()[0].valueA, 0);
    EXPECT_EQ(noContext.Sent()[0].valueB, 0);

    OutfitSession noChannel(CreateEquipSuit, false);
    noChannel.host.Remove(H::kOutfitChannel);
    noChannel.host.LoadUi();
    noChannel.Lua(N::kLuaSave);
    noChannel.LuaText(N::kLuaRename, "A");
    noChannel.Lua(N::kLuaSelectAndEquip, {0});
    EXPECT_TRUE(noChannel.Sent().empty());
    // Without a channel the context is not even asked, so the missing channel has to be noticed
    // before the two values are fetched.
    EXPECT_EQ(noChannel.sendContext.asked, 0);
}

TEST_F(Suit, EquipSendsOneMessage35PerReadyBagEntry)
{
    s.GiveEquipment(kBag, 10, 0xA, 0);                              // goes on
    s.GiveEquipment(kWorn, 1, 0xB, 1);                              // worn already
    // A locked count above zero keeps an item in the bag, although nothing else about it would
    // stop it.
    s.GiveEquipment(kBag, 12, 0xC, 2)->properties[gw::ItemProperty::LockedCount] = 1;
    s.GiveEquipment(kBag, 13, 0xD, 3);
    host.items.HeldItemAt(kBag, 13)->equipable = false;             // the item check refuses
    s.GiveEquipment(kBag, 14, 0xE, 4);
    host.items.HeldItemAt(kBag, 14)->ready = false;                 // not ready
    s.GiveEquipment(kBag, 119, 0xF, 5);                             // goes on
    // The last entry, 0x77, lies neither in the bag nor on the body and has to be passed over
    // without a message.
    ListOutfit(3, "", {Entry(0xA, 0), Entry(0xB, 1), Entry(0xC, 2), Entry(0xD, 3), Entry(0xE, 4), Entry(0xF, 5), Entry(0x77, 6)});
    s.Lua(N::kLuaSelectAndEquip, {3});
    // Of seven entries only those in cells 10 and 119 go out, in the order of the outfit. No
    // message 34 is among them: selecting and equipping does not save.
    EXPECT_EQ(SentHeads(6), (std::vector<Bytes>{Equip35(10, 0, 3), Equip35(119, 5, 3)}));
}

TEST_F(Suit, EquippingAnOutfitAlreadyWornSendsNothing)
{
    s.GiveEquipment(kWorn, 0, 0xA, 0);
    ListOutfit(0, "", {Entry(0xA, 0)});
    EXPECT_EQ(s.Lua(N::kLuaSelectAndEquip, {0}), 0);
    EXPECT_TRUE(s.Sent().empty());
}

TEST_F(Suit, SaveAndEquipCapturesSavesThenEquipsTheCurrentOutfit)
{
    s.GiveEquipment(kBag, 3, 0xA, 4);
    s.Select(1);
    // The same call is made twice around the switch to edit mode, to show that a bag item goes
    // into the preview only while the mode is on.
    s.Use(1, 3); // not in edit mode: nothing
    s.Lua(N::kLuaSetEditMode, {1});
    EXPECT_EQ(suit->IsEditMode(), 1);
    EXPECT_EQ(s.Use(1, 3), 1);
    s.Lua(N::kLuaSaveAndEquip);
    // The save must leave before the equip message, which refers to outfit 1 by its index only.
    // The item is found in bag cell 3 because placing it in the preview did not take it out of the
    // bag.
    ASSERT_EQ(s.Sent().size(), 2u);
    EXPECT_EQ(Head(s.Sent()[0], 48), Save34(1, "", {Entry(0xA, 4)}));
    EXPECT_EQ(Head(s.Sent()[1], 6), Equip35(3, 4, 1));
}

TEST_F(Suit, RenameSavesANeverSavedOutfitFirstAndTheReplyNamesTheOutfitCurrentThen)
{
    s.GiveEquipment(kWorn, 2, 0xA, 2);
    s.Lua(N::kLuaCopyWorn);
    s.Select(4);
    s.Lua(N::kLuaCopyWorn); // in the preview only: the record stays empty
    s.LuaText(N::kLuaRename, "Ranger");
    ASSERT_EQ(s.Sent().size(), 2u);
    // The save a rename triggers sends the stored record and does not capture the preview. The
    // list is empty although the preview holds 0xA, unlike with the Lua save function.
    EXPECT_EQ(Head(s.Sent()[0], 35), Save34(4, "", {}));
    EXPECT_EQ(Head(s.Sent()[1], 8), (Bytes{36, 4, 'R', 'a', 'n', 'g', 'e', 'r'}));
    EXPECT_EQ(s.Tooltip(69, 4), "/C03第5套/C00，右键点击穿上第5套装备") << "the name waits for the reply";

    // A 17-byte text keeps the pending name; message 36 still goes out.
    s.LuaText(N::kLuaRename, std::string(17, 'x'));
    // Only one message is added, since the save before the first rename marked outfit 4 as loaded.
    // The text is one byte past the limit of 16, so the earlier name goes out again.
    ASSERT_EQ(s.Sent().size(), 3u);
    EXPECT_EQ(Head(s.Sent()[2], 8), (Bytes{36, 4, 'R', 'a', 'n', 'g', 'e', 'r'}));

    // The outfit is changed between request and reply. The reply carries no outfit of its own into
    // the module, so the name lands on outfit 1 and outfit 4 stays unnamed.
    s.Select(1);
    EXPECT_EQ(s.RenameReply(), 0);
    EXPECT_EQ(s.Tooltip(69, 1), "/C03第2套：Ranger/C00，右键点击穿上第2套装备");
    EXPECT_EQ(s.Tooltip(69, 4), "/C03第5套/C00，右键点击穿上第5套装备");
    s.RenameReply(3); // refused: nothing
    // Outfit 0 has no name yet, so a refused reply that was applied by mistake would show in its
    // tooltip.
    s.Select(0);
    s.RenameReply(3);
    EXPECT_EQ(s.Tooltip(69, 0), "/C03第1套/C00，右键点击穿上第1套装备");
    EXPECT_TRUE(host.remind.messages.empty());
}

TEST_F(Suit, ARenameOf16BytesIsKept)
{
    s.LuaText(N::kLuaRename, "abcdefghijklmnop");
    ASSERT_EQ(s.Sent().size(), 2u);
    Bytes expected = {36, 0};
    for (char c : std::string("abcdefghijklmnop"))
        expected.push_back(static_cast<unsigned char>(c));
    // The message is 2 + 16 = 18 bytes long, the longest name a rename takes. It is the second one
    // sent, behind the save of an outfit that was never loaded.
    EXPECT_EQ(Head(s.Sent()[1], 18), expected);
}

// ---- the preview grid ----

TEST_F(Suit, ShowingAnOutfitFillsTheGridFromTheLiveItemsOrPlaceholders)
{
    th::ItemView* live = s.GiveEquipment(kBag, 9, 0xA, 3, 2);
    gw::WriteField<uint8_t>(live->data, 0x40, 77); // something only the live record has
    // Three entries for three outcomes: 0xA has a live item to copy, 0xB has none and gets a
    // placeholder, and position 25 lies outside the 19 cells and is dropped.
    ListOutfit(2, "", {Entry(0xA, 3), Entry(0xB, 8), Entry(0xC, 25)});
    s.KnowType(OutfitSession::TypeOf(9));
    // The type belonging to position 9 is known, but the entry carries another one. The entry's
    // own type decides, so cell 9 stays empty.
    s.ListReply({{2, "", -1000, {{9, 12345, 0xD}}}}); // type 12345 is no equipment: skipped
    s.Select(2);
    IItemView* shown = s.Grid().GetView(3);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetUid(), 0xAu);
    // The marker reaches the grid only if the whole live record was copied, not just the fields
    // the outfit entry knows.
    EXPECT_EQ(gw::ReadField<uint8_t>(shown->GetItemData(), 0x40), 77);
    IItemView* placeholder = s.Grid().GetView(8);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetUid(), 0xBu);
    // The placeholder record is zero apart from these fields. The type is four bytes at 0xa, an
    // odd place for an int32_t, and so goes in through WriteField. The uid is answered by the view
    // and does not appear in the record.
    unsigned char expected[gw::kItemDataSize] = {};
    expected[0x8] = 8;
    gw::WriteField<int32_t>(expected, 0xa, OutfitSession::TypeOf(8));
    expected[0xe] = 1;
    expected[0xf] = 1;
    EXPECT_EQ(0, std::memcmp(placeholder->GetItemData(), expected, sizeof(expected)));
    EXPECT_EQ(s.GridUids()[9], 0u);
}

TEST_F(Suit, ViewsMadeForTheGridAreReleasedWhenTheyLeaveIt)
{
    std::vector<gw::SuitItem> entries;
    for (int i = 0; i < 19; ++i)
        entries.push_back(Entry(0x500 + uint64_t(i), i));
    ListOutfit(0, "", entries);
    for (int round = 0; round < 5; ++round) {
        // Selecting the same outfit again builds all 19 views anew. The count stays at 19 only if
        // the old ones are released; after five rounds it would otherwise be 95.
        s.Select(0);
        EXPECT_EQ(s.LiveViews(), 19);
    }
    // Using a grid cell empties it, and so does dragging it onto the bag or onto control 1001. One
    // view goes each time, from 19 down to 16.
    s.Use(67, 4);
    EXPECT_EQ(s.LiveViews(), 18);
    s.Drop(67, 5, 1, 0);
    s.Drop(67, 6, 1001, 0);
    EXPECT_EQ(s.LiveViews(), 16);
    s.Lua(N::kLuaClearPreview);
    EXPECT_EQ(s.LiveViews(), 0);
    s.GiveEquipment(kWorn, 0, 0x1, 0);
    s.Lua(N::kLuaCopyWorn);
    // The second copy replaces the first. With one worn item a single view may remain.
    s.Lua(N::kLuaCopyWorn);
    EXPECT_EQ(s.LiveViews(), 1);
}

TEST_F(Suit, ItemEventsRefreshThePreviewFromEveryMatch)
{
    th::ItemView* worn = s.GiveEquipment(kWorn, 3, 0xA, 3, 1);
    ListOutfit(0, "", {Entry(0xA, 3)});
    s.Select(0);
    // Kept as a starting point, because showing the outfit may already have refreshed items and
    // only the difference matters below.
    const int refreshed = host.items.refreshedItems;
    gw::WriteField<int8_t>(worn->data, gw::kEquipDataOffset + gw::Equip::Grade, 3);
    host.Raise(3300, 12);
    EXPECT_EQ(gw::grade(gw::equipData(s.Grid().GetView(3)->GetItemData())), 3);
    EXPECT_EQ(host.items.refreshedItems, refreshed + 1);

    // A copy with the same uid in the bag too: every match is applied, the bag's last.
    th::ItemView* copy = s.GiveEquipment(kBag, 0, 0xA, 3, 4);
    s.log.Clear();
    // The event carries the item as a plain number. The cast to IItem has to come first, since the
    // address of that interface can differ from the address of the object holding it.
    host.Raise(3300, 3, reinterpret_cast<GwParam>(static_cast<IItem*>(host.items.HeldItemAt(kBag, 0))));
    // The first event refreshed one match. This one finds 0xA both on the body and in the bag and
    // refreshes twice, which makes three. The grade ends at 4 because the bag is applied after the
    // body.
    EXPECT_EQ(host.items.refreshedItems, refreshed + 3);
    EXPECT_EQ(gw::grade(gw::equipData(s.Grid().GetView(3)->GetItemData())), 4);
    EXPECT_FALSE(s.log.With("model").empty()) << "dressed again";
    (void)copy;

    s.log.Clear();
    th::ItemView* other = s.GiveEquipment(kBag, 1, 0xEE, 5);
    host.Raise(3300, 3, reinterpret_cast<GwParam>(static_cast<IItem*>(host.items.HeldItemAt(kBag, 1))));
    // A parameter of 0 has to be taken as no item at all, and like an item no cell shows it must
    // not lead to a dressing.
    host.Raise(3300, 3, 0);
    EXPECT_TRUE(s.log.lines.empty()) << "no cell shows that item";
    (void)other;
}

// ---- placing bag items and the confirmation ----

TEST_F(Suit, PlacingABagEquipmentChecksKindEquipabilityAndPosition)
{
    struct Case {
        const char* what;
        int kind;
        bool equipable;
        int position, target;
        bool placed;
    };
    // Every row answers 1, so the answer does not tell whether the item was placed; only the grid
    // does. An item belongs in the cell of its own position: position 4 on cell 5 is refused, and
    // 30 is refused although target and position agree.
    const Case cases[] = {{"fits", gw::ItemKind::Equipment, true, 4, 4, true},
                          {"other cell", gw::ItemKind::Equipment, true, 4, 5, false},
                          {"refused", gw::ItemKind::Equipment, false, 4, 4, false},
                          {"no equipment", gw::ItemKind::Ordinary, true, 4, 4, false},
                          {"position past the grid", gw::ItemKind::Equipment, true, 30, 30, false}};
    for (const Case& c : cases) {
        OutfitSession fresh(CreateEquipSuit);
        th::ItemView* view = fresh.GiveEquipment(kBag, 7, 0x42, c.position);
        view->kind = c.kind;
        fresh.host.items.HeldItemAt(kBag, 7)->equipable = c.equipable;
        EXPECT_EQ(fresh.Drop(1, 7, 67, c.target), 1) << c.what;
        // The range is tested before the grid is asked, as the last row aims at cell 30.
        const bool placed = c.target >= 0 && c.target < 19 && fresh.Grid().GetView(c.target);
        EXPECT_EQ(placed, c.placed) << c.what;
        if (placed) {
            EXPECT_EQ(fresh.Grid().GetView(c.target)->GetUid(), 0x42u);
            EXPECT_FALSE(fresh.log.With("model1001.PutOnItem").empty());
        }
        // A refused drop must not leave a view behind that was made while checking.
        EXPECT_EQ(fresh.LiveViews(), c.placed ? 1 : 0) << c.what;
    }
}

TEST_F(Suit, ABagItemThatNeedsConfirmationWaitsForTheServer)
{
    s.GiveEquipment(kBag, 9, 0x42, 6);
    // An answer of 1 means the host wants a confirmation first. The drop is answered with 1 all
    // the same, but the item is only remembered, not placed.
    s.confirm.answer = 1;
    EXPECT_EQ(s.Drop(1, 9, 67, 6), 1);
    EXPECT_EQ(s.confirm.asked, (std::vector<std::vector<int>>{{0, 1, 9}}));
    EXPECT_EQ(suit->IsConfirmPending(), 1);
    EXPECT_EQ(s.GridUids()[6], 0u);

    suit->ConfirmPending();
    const th::Event* request = host.LastRequest();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->p[0], 6);
    Bytes expected(138, 0);
    // Bytes 1 and 3 are the container and the cell of the waiting item, here 1 and 9. Bytes 0, 2
    // and 4 are fixed, as the next test shows with nothing waiting.
    expected[0] = 8, expected[1] = 1, expected[2] = 0xFF, expected[3] = 9, expected[4] = 1;
    EXPECT_EQ(request->request, expected);

    // The host is asked a second time when the item is placed, which the count of two at the end
    // confirms. If it still answered 1, the item would wait again.
    s.confirm.answer = 0; // the player confirmed
    // A refusal and a reply to another operation both leave the item waiting, so the good reply
    // after them can still place it.
    EXPECT_EQ(s.ConfirmReply(5), 0);
    EXPECT_EQ(s.ConfirmReply(0, gw::Op::Refine), 0);
    EXPECT_EQ(s.GridUids()[6], 0u);
    EXPECT_TRUE(host.remind.messages.empty()) << "no message for a refusal";
    EXPECT_EQ(s.ConfirmReply(0), 0);
    EXPECT_EQ(s.GridUids()[6], 0x42u);
    EXPECT_EQ(suit->IsConfirmPending(), 0);
    EXPECT_EQ(s.confirm.asked.size(), 2u);
}

TEST_F(Suit, ConfirmPendingWithNothingPendingSendsTheStoredZeros)
{
    // Earlier requests are thrown away, so the last one found can only come from the call below.
    host.hub.events.clear();
    EXPECT_EQ(suit->ConfirmPending(), 0);
    const th::Event* request = host.LastRequest();
    ASSERT_NE(request, nullptr);
    Bytes expected(138, 0);
    // The request goes out even with nothing waiting. Container and cell, bytes 1 and 3, are then
    // 0 and only the fixed bytes are set.
    expected[0] = 8, expected[2] = 0xFF, expected[4] = 1;
    EXPECT_EQ(request->request, expected);
}

// ---- the callback tables ----

TEST_F(Suit, DropTable)
{
    s.GiveEquipment(kBag, 2, 0x42, 4);
    suit->SetQuickSlotSuit(7, 1);
    struct Case {
        int from, fromCell, to, toCell;
        int answer;
        int boundAfter; // outfit on quick-bar cell 7 afterwards
    };
    // The rows run in order on one session. Dragging an outfit onto quick-bar cell 7 takes the
    // binding off and does not make a new one, so 1 becomes -1, and a second drag finds nothing
    // left to undo. A drag within the quick bar, from 2 to 2, keeps it.
    const Case cases[] = {{67, 1, 67, 2, 1, 1},  {69, 0, 5, 0, 1, 1},   {2, 3, 2, 7, 0, 1}, {5, 0, 7, 0, 0, 1},
                          {69, 0, 2, 7, 0, -1},  {69, 0, 2, 7, 0, -1},  {1, 2, 67, 4, 1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(s.Drop(c.from, c.fromCell, c.to, c.toCell), c.answer) << c.from << "->" << c.to;
        EXPECT_EQ(suit->GetQuickSlotSuit(7), c.boundAfter) << c.from << "->" << c.to;
    }
    EXPECT_EQ(s.GridUids()[4], 0x42u);
    suit->SetQuickSlotSuit(7, 3);
    // The source need not be the outfit list: a drag from control 4 clears the quick-bar cell as
    // well.
    EXPECT_EQ(s.Drop(4, 0, 2, 7), 0);
    EXPECT_EQ(suit->GetQuickSlotSuit(7), -1);
    EXPECT_EQ(s.Drop(67, 4, 1, 0), 1);
    EXPECT_EQ(s.GridUids()[4], 0u);
}

TEST_F(Suit, UseTable)
{
    s.GiveEquipment(kBag, 2, 0x42, 4);
    host.items.Give(kBag, 3, {.typeId = 900, .kind = gw::ItemKind::Ordinary});
    struct Case {
        int control, cell;
        bool editMode;
        int answer;
    };
    // The last row must stay last, since it puts the item into cell 4 that the checks below read.
    // Before it come a bag item outside edit mode, an item that is no equipment and an empty bag
    // cell, each answered 0. Cell 7 of the outfit list has no outfit and is answered 1, yet sends
    // nothing.
    const Case cases[] = {{1, 2, false, 0}, {1, 3, true, 0}, {1, 50, true, 0}, {7, 0, false, 0},
                          {2, 9, false, 0}, {69, 7, false, 1}, {1, 2, true, 1}};
    for (const Case& c : cases) {
        s.Lua(N::kLuaSetEditMode, {c.editMode ? 1.0 : 0.0});
        EXPECT_EQ(s.Use(c.control, c.cell), c.answer) << c.control << "/" << c.cell;
    }
    EXPECT_TRUE(s.Sent().empty());
    EXPECT_EQ(s.GridUids()[4], 0x42u);
    // An outfit-list cell: select (show), capture, save, equip.
    ListOutfit(1, "", {Entry(0x42, 4)});
    // Using a list cell selects the outfit first, so the capture and the save that follow work on
    // outfit 1. The item still lies in bag cell 2, because the preview only shows a copy.
    EXPECT_EQ(s.Use(69, 1), 1);
    ASSERT_EQ(s.Sent().size(), 2u);
    EXPECT_EQ(Head(s.Sent()[0], 48), Save34(1, "", {Entry(0x42, 4)}));
    EXPECT_EQ(Head(s.Sent()[1], 6), Equip35(2, 4, 1));
    EXPECT_EQ(s.Use(67, 4), 1);
    EXPECT_EQ(s.GridUids()[4], 0u);
}

TEST_F(Suit, EditModeIsOnOnlyForTheNumber1)
{
    // The number is cut to a whole one first, so 1.9 counts as 1. A 2 switches the mode off and
    // does not leave it as it was. The last row switches it on again, so that the call without an
    // argument has something to switch off.
    const std::pair<double, int> cases[] = {{1, 1}, {1.9, 1}, {0, 0}, {2, 0}, {-1, 0}, {1, 1}};
    for (const auto& [number, mode] : cases) {
        s.Lua(N::kLuaSetEditMode, {number});
        EXPECT_EQ(suit->IsEditMode(), mode) << number;
    }
    s.Lua(N::kLuaSetEditMode);
    EXPECT_EQ(suit->IsEditMode(), 0);
}

TEST_F(Suit, QueryAndClickAnswerForTheOutfitList)
{
    Bytes record;
    EXPECT_EQ(s.Query(69, 3, &record), 1);
    EXPECT_EQ(record[0x18], 0);
    EXPECT_EQ(record[0x19], 1);
    EXPECT_EQ(record[0x1a], 1);
    EXPECT_EQ(record[0x1c], 1);
    // For a control other than the outfit list the query is answered 0 and the flag at 0x19 reads
    // 0.
    EXPECT_EQ(s.Query(67, 3, &record), 0);
    EXPECT_EQ(record[0x19], 0);

    ListOutfit(2, "", {Entry(0xA, 1)});
    EXPECT_EQ(s.Click(69, 2), 1);
    EXPECT_EQ(s.GridUids()[1], 0xAu);
    EXPECT_EQ(host.ui.pointerUpdates, 1);
    // Cells outside the five outfits are still answered 1, but nothing is selected: the pointer
    // update counted for cell 2 remains the only one.
    EXPECT_EQ(s.Click(69, 5), 1);
    EXPECT_EQ(s.Click(69, -1), 1);
    EXPECT_EQ(s.Click(2, 0), 0);
    EXPECT_EQ(host.ui.pointerUpdates, 1);
}

// ---- the quick bar ----

TEST_F(Suit, QuickBarBindings)
{
    suit->SetQuickSlotSuit(5, 3);
    // One cell can have several outfits bound to it. The lookup goes by outfit index, so 1 hides 3
    // although 3 was bound first, and 3 appears again once 1 is unbound.
    suit->SetQuickSlotSuit(5, 1);
    EXPECT_EQ(suit->GetQuickSlotSuit(5), 1) << "the lower index";
    s.Drop(69, 0, 2, 5);
    EXPECT_EQ(suit->GetQuickSlotSuit(5), 3) << "only the first is unbound";
    // Cells run from 0 to 31 and outfits from 0 to 4. A value outside is ignored, and asking for
    // such a cell answers -1 like an empty one.
    suit->SetQuickSlotSuit(32, 1);
    suit->SetQuickSlotSuit(-1, 1);
    suit->SetQuickSlotSuit(3, 7);
    EXPECT_EQ(suit->GetQuickSlotSuit(32), -1);
    EXPECT_EQ(suit->GetQuickSlotSuit(-1), -1);
    EXPECT_EQ(suit->GetQuickSlotSuit(3), -1);
    EXPECT_EQ(suit->GetQuickSlotSuit(31), -1);
    suit->SetQuickSlotSuit(31, 0);
    suit->SetQuickSlotSuit(31, 2);
    EXPECT_EQ(suit->GetQuickSlotSuit(31), 0);
    // A negative outfit clears the whole cell. Outfits 0 and 2 both leave cell 31, whereas a drag
    // takes off only the first. Cell 5 keeps its binding.
    suit->SetQuickSlotSuit(31, -4);
    EXPECT_EQ(suit->GetQuickSlotSuit(31), -1);
    EXPECT_EQ(suit->GetQuickSlotSuit(5), 3);
}

TEST_F(Suit, UsingAQuickBarCellShowsAndEquipsItsOutfit)
{
    s.GiveEquipment(kBag, 8, 0xA, 2);
    ListOutfit(4, "Mage", {Entry(0xA, 2)});
    EXPECT_EQ(suit->UseQuickSlot(6), 1);
    // The answer is 0 with or without a bound outfit, so the sent messages have to tell the two
    // apart.
    EXPECT_EQ(s.Use(2, 6), 0);
    EXPECT_TRUE(s.Sent().empty()) << "no outfit on that cell";
    suit->SetQuickSlotSuit(6, 4);
    EXPECT_EQ(s.Use(2, 6), 0);
    // The quick bar shows and equips without saving: a single message 35 leaves and no message 34.
    EXPECT_EQ(SentHeads(6), std::vector<Bytes>{Equip35(8, 2, 4)});
    EXPECT_EQ(s.GridUids()[2], 0xAu);
    EXPECT_EQ(s.Tooltip(2, 6), "/C03第5套：Mage/C00，右键点击穿上第5套装备");
}

// ---- rotation, the preview actor and its dressing ----

TEST_F(Suit, RotationKeepsTheDividendsSign)
{
    struct Case {
        int from;
        double mode, degrees;
        int after;
    };
    // Mode 0 stores the degrees uncut: 400 stays 400 and 1e12 is held at the largest int. The
    // other modes here add, with 360 put on before the remainder is taken: 10 - 30 + 360 gives
    // 340, but 0 - 1000 + 360 = -640 leaves -280. In the last row the sum exceeds 32 bits and must
    // be formed in a wider type to end at 254.
    const Case cases[] = {{350, 1, 20, 10},  {10, 1, -30, 340},     {0, 0, 400, 400},    {0, 1, -1000, -280},
                          {90, 2.7, 30.9, 120}, {0, 0, 1e12, 2147483647}, {2147483647, 1, 2147483647, 254}};
    for (const Case& c : cases) {
        // Mode 0 sets the starting angle, so that a row does not depend on the one before it.
        s.Lua(N::kLuaRotate, {0, double(c.from)});
        s.Lua(N::kLuaRotate, {c.mode, c.degrees});
        ListOutfit(0, "", {});
        s.log.Clear();
        s.DrawPreview();
        const auto set = s.log.With("model1001.SetRotation");
        ASSERT_FALSE(set.empty());
        // Drawing sets the rotation twice, first for the preview and then back to what the model
        // had. Only the first one is compared.
        char expected[64];
        // The expected value goes through float as the logged one does; 2147483647 cannot be held
        // exactly there.
        std::snprintf(expected, sizeof(expected), "model1001.SetRotation(%g)", double(float(c.after)));
        EXPECT_EQ(set.front(), expected) << c.from << " " << c.degrees;
    }
}

TEST_F(Suit, DressingPutsOnEveryShownItemOfTheGrid)
{
    s.GiveEquipment(kBag, 1, 0xA, 0, 2);
    s.GiveEquipment(kBag, 2, 0xB, 1, 0); // grade 0: not worn by the model
    s.GiveEquipment(kBag, 3, 0xC, 2, 1);
    ListOutfit(0, "", {Entry(0xA, 0), Entry(0xB, 1), Entry(0xC, 2)});
    s.Select(0);
    // Item 0xC is kept off the model by this flag and 0xB by its grade of 0, so two different
    // reasons for not wearing an item are covered.
    s.ItemOf(s.Grid().GetView(2))->shownOnModel = false;
    s.ItemOf(s.Grid().GetView(0))->refineLevel = 9;
    s.log.Clear();
    s.Lua(N::kLuaClearPreview);
    std::vector<std::string> expected = {"model1001.SetBaseAppearance(5,6)"};
    // Each dressing starts by resetting all 19 parts, whatever the grid holds, so that a part
    // taken out of the preview does not stay on the model.
    for (int p = 0; p < 19; ++p)
        expected.push_back("model1001.ResetPart(" + std::to_string(p) + ",6)");
    EXPECT_EQ(s.log.lines, expected) << "a cleared preview wears nothing";
    s.Select(0);
    // Selecting made new views and new items behind them, so the flag and the refine level set
    // before are lost and have to be set again.
    s.ItemOf(s.Grid().GetView(2))->shownOnModel = false;
    s.ItemOf(s.Grid().GetView(0))->refineLevel = 9;
    s.log.Clear();
    suit->SetPreviewAppearance(-3);
    EXPECT_EQ(s.actors.Made(1001)->appearanceA, -3);
    // Only 0xA is worn, and the last number is the refine level 9 given to it above. The base
    // appearance stays 5,6 in the log although -3 was set on the actor.
    expected.push_back("model1001.PutOnItem(5000,6,5,9)");
    EXPECT_EQ(s.log.lines, expected);
}

TEST_F(Suit, ThePreviewActorIsACopyOfThePlayerMadeOnce)
{
    const auto made = s.log.With("CreateActor");
    EXPECT_TRUE(made.empty()) << "no actor before the first dressing";
    ListOutfit(0, "", {});
    ListOutfit(1, "", {});
    EXPECT_EQ(s.log.With("CreateActor"), std::vector<std::string>{"CreateActor(1001,2,1001,5,6,0)"});
    EXPECT_EQ(s.actors.Made(1001)->appearanceA, 5);
    EXPECT_EQ(s.actors.Made(1001)->appearanceB, 6);

    // The host forgets the actor with 2700/3 or 3500/103: the next dressing makes another.
    host.Raise(2700, 3);
    ListOutfit(0, "", {});
    host.Raise(3500, 103);
    ListOutfit(0, "", {});
    EXPECT_EQ(s.log.With("CreateActor").size(), 3u);
}

TEST_F(Suit, AStoredModelWhoseActorIsGoneIsNeverDressed)
{
    ListOutfit(0, "", {});
    // No event tells the module that the actor is gone, so it must look the actor up again before
    // each dressing. Using the model it remembers would reach an object that no longer exists.
    s.actors.Drop(1001); // gone without an event
    s.log.Clear();
    ListOutfit(0, "", {});
    EXPECT_TRUE(s.log.With("model1001").empty());
    EXPECT_EQ(s.log.With("CreateActor"), std::vector<std::string>{"CreateActor(1002,2,1001,5,6,0)"});
    EXPECT_EQ(s.log.With("model1002.SetBaseAppearance"), std::vector<std::string>{"model1002.SetBaseAppearance(5,6)"});
}

TEST_F(Suit, AnActorWithoutAModelIsLoggedAndNotDrawn)
{
    s.actors.makesModels = false;
    ListOutfit(0, "", {});
    EXPECT_TRUE(host.logger.lines.empty()) << "made without a model: nothing to log yet";
    // The first reply makes the actor; the second finds it without a model and logs that. The
    // actor is kept, so no other is made in its place.
    ListOutfit(0, "", {});
    EXPECT_EQ(host.logger.lines,
              std::vector<std::string>{"VesperinLog|Assert File:GameLogic\\Gearwright\\EquipSuitSystem Line:1503"});
    EXPECT_EQ(s.DrawPreview(), 0);
    EXPECT_EQ(s.log.With("CreateActor").size(), 1u);
}

TEST_F(Suit, WithoutAPlayerOrAnIdNoActorIsMade)
{
    // The three obstacles come one after another. Without a player and with id 0 the host is not
    // asked for an actor at all; with id 5 it is asked and refuses, which accounts for the single
    // line expected.
    s.actors.hasPlayer = false;
    ListOutfit(0, "", {});
    s.actors.hasPlayer = true;
    s.actors.nextId = 0;
    ListOutfit(0, "", {});
    s.actors.nextId = 5;
    s.actors.refusesCreate = true;
    ListOutfit(0, "", {});
    EXPECT_EQ(s.log.With("CreateActor"), std::vector<std::string>{"CreateActor(5,2,1001,5,6,0)"});
    EXPECT_TRUE(s.log.With("model").empty());
}

// ---- drawing ----

TEST_F(Suit, ThePreviewIsDrawnCallByCallAndTheModelPutBack)
{
    ListOutfit(0, "", {});
    s.log.Clear();
    EXPECT_EQ(s.DrawPreview(), 0);
    // The model's place and rotation are read before they are changed and written back after
    // drawing, with the scene flag off in between. An order that reads later would put back the
    // preview's own values, 160,250 and 90, in place of 400,300 and 15. The backdrop lies 27 to
    // the left of and above the model: 160 - 27 = 133 and 250 - 27 = 223.
    const std::vector<std::string> expected = {
        "control.QueryFloatA()",          "control.QueryFloatB()",        "control.GetRect()",
        "control.GetProperty(53,0,0,'')", "control.GetProperty(302,0,99,'')", "model1001.GetPosition()",
        "model1001.GetRotation()",        "model1001.SetSceneFlag(0)",    "model1001.SetPosition(160,250)",
        "model1001.SetRotation(90)",      "backdrop.Draw(133,223,0)",     "model1001.Render(0,-1,1,0,90)",
        "model1001.SetPosition(400,300)", "model1001.SetRotation(15)",    "model1001.SetSceneFlag(1)"};
    EXPECT_EQ(s.log.lines, expected);
}

TEST_F(Suit, PreviewDrawingRefusals)
{
    struct Case {
        const char* what;
        // Runs after the list reply, so it can take away or change an actor that already exists.
        std::function<void(OutfitSession&)> arrange;
        int recordControl;
        bool withControl;
        int answer;
        std::vector<std::string> lines; // model and backdrop calls
    };
    const std::vector<std::string> full = {"model1001.GetPosition()",        "model1001.GetRotation()",
                                           "model1001.SetSceneFlag(0)",      "model1001.SetPosition(160,250)",
                                           "model1001.SetRotation(90)",      "backdrop.Draw(133,223,0)",
                                           "model1001.Render(0,-1,1,0,90)",  "model1001.SetPosition(400,300)",
                                           "model1001.SetRotation(15)",      "model1001.SetSceneFlag(1)"};
    // Outside the world state or without a hub the answer is 1; the other refusals answer 0. A
    // missing control or rectangle does not stop the drawing: it happens at 0,0, with the backdrop
    // at -27. When the model gives no position there is none to put back, but its rotation and
    // scene flag are still restored.
    const std::vector<Case> cases = {
        {"another state", [](OutfitSession& o) { o.host.hub.stateName = "LoginState"; }, 39, true, 1, {}},
        {"no hub", [](OutfitSession& o) { o.host.kernel.hub = nullptr; }, 39, true, 1, {}},
        {"another control", [](OutfitSession&) {}, 40, true, 0, {}},
        {"no actor", [](OutfitSession& o) { o.actors.Drop(1001); }, 39, true, 0, {}},
        {"no control: a zero rectangle",
         [](OutfitSession&) {},
         39,
         false,
         0,
         {"model1001.GetPosition()", "model1001.GetRotation()", "model1001.SetSceneFlag(0)",
          "model1001.SetPosition(0,0)", "model1001.SetRotation(90)", "backdrop.Draw(-27,-27,0)",
          "model1001.Render(0,-1,1,0,90)", "model1001.SetPosition(400,300)", "model1001.SetRotation(15)",
          "model1001.SetSceneFlag(1)"}},
        {"no position answered",
         [](OutfitSession& o) { o.actors.Made(1001)->model->positionAnswersNull = true; },
         39,
         true,
         0,
         {"model1001.GetPosition()", "model1001.GetRotation()", "model1001.SetSceneFlag(0)",
          "model1001.SetPosition(160,250)", "model1001.SetRotation(90)", "backdrop.Draw(133,223,0)",
          "model1001.Render(0,-1,1,0,90)", "model1001.SetRotation(15)", "model1001.SetSceneFlag(1)"}},
        {"no backdrop",
         [](OutfitSession& o) { o.entities.hasBackdrop = false; },
         39,
         true,
         0,
         {"model1001.GetPosition()", "model1001.GetRotation()", "model1001.SetSceneFlag(0)",
          "model1001.SetPosition(160,250)", "model1001.SetRotation(90)", "model1001.Render(0,-1,1,0,90)",
          "model1001.SetPosition(400,300)", "model1001.SetRotation(15)", "model1001.SetSceneFlag(1)"}},
        {"no rectangle answered", [](OutfitSession& o) { o.preview->rectAnswersNull = true; }, 39, true, 0,
         {"model1001.GetPosition()", "model1001.GetRotation()", "model1001.SetSceneFlag(0)",
          "model1001.SetPosition(0,0)", "model1001.SetRotation(90)", "backdrop.Draw(-27,-27,0)",
          "model1001.Render(0,-1,1,0,90)", "model1001.SetPosition(400,300)", "model1001.SetRotation(15)",
          "model1001.SetSceneFlag(1)"}},
        {"all there", [](OutfitSession&) {}, 39, true, 0, full},
    };
    for (const Case& c : cases) {
        OutfitSession fresh(CreateEquipSuit);
        // Even a list without blocks leads to a dressing, and that is what makes actor 1001 for
        // the cases.
        fresh.ListReply({});
        c.arrange(fresh);
        fresh.log.Clear();
        EXPECT_EQ(fresh.DrawPreview(c.recordControl, c.withControl), c.answer) << c.what;
        std::vector<std::string> lines;
        // The control's own queries are left out, as they depend on whether a control is there.
        // The comparison with 0 makes rfind a test for the start of the line.
        for (const std::string& line : fresh.log.lines)
            if (line.rfind("control.", 0) != 0)
                lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << c.what;
        // One case takes the hub away; it is put back before the session is torn down at the end
        // of the round.
        fresh.host.kernel.hub = &fresh.host.hub;
    }
}

TEST_F(Suit, OutfitCellsDrawImageLabelAndSelectionEffect)
{
    th::Image* image = th::Images().made.at(0).get();
    ListOutfit(0, "Knight", {});
    // These names sit on both sides of the label's limit: 17 bytes are drawn, 18 are not. The
    // number does not step in for a name that is too long, only for an empty one.
    ListOutfit(1, std::string(17, 'L'), {});
    ListOutfit(2, std::string(18, 'M'), {});
    suit->SetQuickSlotSuit(3, 1);
    struct Case {
        int control, cell, w;
        std::vector<th::Image::Draw> images;
        std::vector<std::pair<int, std::string>> texts; // (x, text)
        std::vector<std::string> effect;
    };
    // Quick-bar cell 3 draws the label of outfit 1 bound to it, while an unbound cell and cells
    // out of range draw nothing. The effect appears on list cell 0 only, the selected outfit.
    // Between widths 36 and 5 the image moves by 15 and the number by 16, although half the
    // difference is 15.5.
    const std::vector<Case> cases = {
        {69, 0, 36, {{84, 188, -1, 0xFFFFFFFF}}, {{104, "Knight"}}, {"effect.SetPosition(104,207)", "effect.Draw()"}},
        {69, 1, 36, {{84, 188, -1, 0xFFFFFFFF}}, {{104, std::string(17, 'L')}}, {}},
        {69, 2, 36, {{84, 188, -1, 0xFFFFFFFF}}, {}, {}},
        {69, 3, 36, {{84, 188, -1, 0xFFFFFFFF}}, {{113, "4"}}, {}},
        {69, 3, 5, {{69, 188, -1, 0xFFFFFFFF}}, {{97, "4"}}, {}}, // divisions cut toward zero
        {2, 3, 36, {{84, 188, -1, 0xFFFFFFFF}}, {{104, std::string(17, 'L')}}, {}},
        {2, 4, 36, {}, {}, {}},
        {69, 5, 36, {}, {}, {}},
        {2, 32, 36, {}, {}, {}},
    };
    for (const Case& c : cases) {
        image->draws.clear();
        host.renderer.texts.clear();
        s.log.Clear();
        EXPECT_EQ(s.DrawCell(c.control, c.cell, 100, 200, c.w, 40), 0);
        ASSERT_EQ(image->draws.size(), c.images.size()) << c.control << "/" << c.cell;
        for (size_t i = 0; i < c.images.size(); ++i) {
            EXPECT_EQ(image->draws[i].x, c.images[i].x) << c.control << "/" << c.cell << " w " << c.w;
            EXPECT_EQ(image->draws[i].y, c.images[i].y);
            EXPECT_EQ(image->draws[i].argb, 0xFFFFFFFFu);
        }
        ASSERT_EQ(host.renderer.texts.size(), c.texts.size()) << c.control << "/" << c.cell;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            const auto& t = host.renderer.texts[i];
            EXPECT_EQ(t.x, c.texts[i].first) << c.control << "/" << c.cell << " w " << c.w;
            EXPECT_EQ(t.text, c.texts[i].second);
            EXPECT_EQ(t.y, 223);
            EXPECT_EQ(t.w, 24);
            EXPECT_EQ(t.h, 12);
            EXPECT_EQ(t.argb, 0xFFFFFFFFu);
            EXPECT_EQ(t.alignment, 4);
        }
        EXPECT_EQ(s.log.lines, c.effect) << c.control << "/" << c.cell;
    }
    // The effect takes its place from the anchor. If that answers nothing, the effect must be
    // neither moved nor drawn, even on the selected cell.
    s.anchor.answersNull = true;
    s.log.Clear();
    s.DrawCell(69, 0);
    EXPECT_TRUE(s.log.lines.empty()) << "no anchor: the effect is not placed";
}

// ---- tooltips ----

TEST_F(Suit, Tooltips)
{
    ListOutfit(0, "Knight", {});
    // The tooltip's limit is 16 bytes, one less than that of the drawn label. The name of 17 bytes
    // on outfit 2 is left out and only its number remains.
    ListOutfit(1, std::string(16, 'a'), {});
    ListOutfit(2, std::string(17, 'b'), {});
    suit->SetQuickSlotSuit(9, 2);
    struct Case {
        int control, cell;
        int answer;
        std::string text;
    };
    const std::vector<Case> cases = {
        {69, 0, 1, "/C03第1套：Knight/C00，右键点击穿上第1套装备"},
        {69, 1, 1, "/C03第2套：" + std::string(16, 'a') + "/C00，右键点击穿上第2套装备"},
        {69, 2, 1, "/C03第3套/C00，右键点击穿上第3套装备"},
        {69, 3, 1, "/C03第4套/C00，右键点击穿上第4套装备"},
        {2, 9, 1, "/C03第3套/C00，右键点击穿上第3套装备"},
        {2, 8, 0, ""},
        {69, 5, 0, ""},
        {67, 3, 0, ""},
        {5, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows whether the callback was answered at all, since 0 and 1 are both
        // valid answers.
        int answer = -1;
        EXPECT_EQ(s.Tooltip(c.control, c.cell, &answer), c.text) << c.control << "/" << c.cell;
        EXPECT_EQ(answer, c.answer) << c.control << "/" << c.cell;
    }
    // Called without a record, the callback has nowhere to write and must still answer 1.
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellTooltip, 69, nullptr), 1);
}

TEST_F(Suit, AGridTooltipShowsTheLiveItem)
{
    th::ItemView* live = s.GiveEquipment(kBag, 4, 0xA, 3, 2);
    ListOutfit(0, "", {Entry(0xA, 3)});
    s.Select(0);
    // The live item changes after the outfit was shown, and no event is raised. The tooltip can
    // say grade 4 only if it fetches the live record at that moment.
    gw::WriteField<int8_t>(live->data, gw::kEquipDataOffset + gw::Equip::Grade, 4);
    int answer = 0;
    EXPECT_EQ(s.Tooltip(67, 3, &answer), "tip 5003 grade 4");
    EXPECT_EQ(answer, 1);
    // A tooltip that comes back null gives an empty text, but the cell still counts as handled.
    s.ItemOf(s.Grid().GetView(3))->tooltipNull = true;
    EXPECT_EQ(s.Tooltip(67, 3, &answer), "");
    EXPECT_EQ(answer, 1);
}

// The item behind a grid view is the client's object: whatever the order of its interfaces, with data
// between them, and whichever of them the view answers, the model wears it and the tooltip is its link's.
TEST_F(Suit, TheGridItemIsWornAndDescribedHoweverTheClientLaysItOut)
{
    for (const th::MadeItemCase& c : th::kMadeItemCases) {
        OutfitSession t{CreateEquipSuit};
        // The layout has to be set before the drop, because the object is built when the view for
        // the grid is made.
        t.host.items.madeItemLayout = c.layout;
        t.host.items.madeItemAnswersLink = c.answersLink;
        t.GiveEquipment(kBag, 4, 0xA, 3, 2);
        t.log.Clear();
        EXPECT_EQ(t.Drop(1, 4, 67, 3), 1) << c.what;
        EXPECT_EQ(t.log.With("model1001.PutOnItem"), (std::vector<std::string>{"model1001.PutOnItem(5003,6,5,4)"}))
            << c.what;
        int answer = 0;
        EXPECT_EQ(t.Tooltip(67, 3, &answer), "tip 5003 grade 2") << c.what;
        EXPECT_EQ(answer, 1) << c.what;
        // The text must come from one call; asking the link first for its length and then again
        // for the text would count as two.
        EXPECT_EQ(t.ItemOf(t.Grid().GetView(3))->tooltipCalls, 1) << c.what;
    }
}

// An object behind a grid view that lacks one interface: without IItem the model does not wear it, without
// IItemLink there is no tooltip text and no call.
TEST_F(Suit, AGridItemWithoutAnInterfaceIsNotWornOrHasNoText)
{
    enum Object { ItemOnly, LinkOnly };
    for (const Object c : {ItemOnly, LinkOnly}) {
        OutfitSession t{CreateEquipSuit};
        // Turns off the host's own object, so that the view has only what the function below gives
        // it.
        t.host.items.madeItemLayout.reset();
        // The views keep plain pointers to these objects. Holding them through unique_ptr keeps
        // their addresses the same when the vector grows.
        std::vector<std::unique_ptr<th::Item>> items;
        std::vector<std::unique_ptr<th::ItemLink>> links;
        t.host.items.onCreateView = [&](th::ItemView& view) {
            if (c == ItemOnly) {
                items.push_back(std::make_unique<th::Item>());
                items.back()->view = &view;
                view.object = static_cast<IItem*>(items.back().get());
            } else {
                links.push_back(std::make_unique<th::ItemLink>());
                links.back()->view = &view;
                links.back()->tooltip = "link only";
                view.object = static_cast<IItemLink*>(links.back().get());
            }
        };
        t.GiveEquipment(kBag, 4, 0xA, 3, 2);
        t.log.Clear();
        EXPECT_EQ(t.Drop(1, 4, 67, 3), 1) << c;
        EXPECT_EQ(t.log.With("model1001.PutOnItem").size(), c == ItemOnly ? 1u : 0u) << c;
        int answer = 0;
        EXPECT_EQ(t.Tooltip(67, 3, &answer), c == LinkOnly ? "link only" : "") << c;
        EXPECT_EQ(answer, 1) << c;
    }
}

TEST_F(Suit, ALongItemTooltipStaysInsideItsArea)
{
    s.GiveEquipment(kBag, 4, 0xA, 3, 2);
    ListOutfit(0, "", {Entry(0xA, 3)});
    s.Select(0);
    th::MadeItem* item = s.ItemOf(s.Grid().GetView(3));
    ASSERT_NE(item, nullptr);
    item->fixedTooltip.assign(6000, 'T');
    // The record is filled with 0xCC so that any byte written outside the text area can be told
    // from one left alone. It is 0x1100 bytes long, enough to look past the area's end at 0x1c +
    // 4096.
    std::vector<unsigned char> record(0x1100, 0xCC);
    gw::WriteField<int32_t>(record.data(), gw::UiRec::ControlId, 67);
    gw::WriteField<int32_t>(record.data(), gw::UiRec::Cell, 3);
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellTooltip, 67, record.data()), 1);
    // Of 6000 characters 4095 are kept, and the last of the 4096 bytes holds the ending zero,
    // where this string stops.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 0x1c)), std::string(4095, 'T'));
    EXPECT_EQ(record[0x1c + 4096], 0xCC) << "nothing past the area";
}

TEST_F(Suit, ALiveViewWithoutARecordLeavesThePreviewRecordAlone)
{
    th::ItemView* live = s.GiveEquipment(kBag, 4, 0xA, 3, 2);
    ListOutfit(0, "", {Entry(0xA, 3)});
    s.Select(0);
    IItemView* shown = s.Grid().GetView(3);
    ASSERT_NE(shown, nullptr);
    live->hasData = false;
    // The grade is changed in a record the view no longer hands out. If 4 appears in the grid, the
    // record was read in spite of the view having none.
    gw::WriteField<int8_t>(live->data, gw::kEquipDataOffset + gw::Equip::Grade, 4);
    host.Raise(3300, 12);
    // The outfit is shown a second time, so that both ways of reading the live item are tried: the
    // refresh on an event and the making of a new view.
    s.Select(0);
    shown = s.Grid().GetView(3);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetUid(), 0xAu);
    EXPECT_NE(gw::grade(gw::equipData(shown->GetItemData())), 4);
    EXPECT_EQ(s.Tooltip(67, 3), "tip 5003 grade 0") << "the new view has only what the host gave it";
}

// Outside input of any value: server lists of random bytes, callback records with random cells and
// controls, Lua numbers of any size. Nothing may crash, and the grid never holds more than 19 of the
// module's views.
TEST_F(Suit, RandomSessionsStayInBounds)
{
    // The fixed seed makes a failing step repeatable with the same build. Several calls below draw
    // more than one argument, and C++ leaves open the order in which arguments are evaluated, so
    // another compiler may play another session.
    std::mt19937 random(1234);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int p = 0; p < 19; ++p)
        s.KnowType(OutfitSession::TypeOf(p));
    for (int cell = 0; cell < 40; ++cell)
        s.GiveEquipment(kBag, cell, 0x100 + uint64_t(any(0, 30)), any(-2, 25));
    const int controls[] = {1, 2, 39, 67, 69, 1001, 0, -1, 70};
    const int cells[] = {0, 1, 4, 5, 18, 19, 31, 32, 119, 120, -1, 1 << 30, INT32_MIN};
    // The upper bounds 8 and 12 are the last indexes of the two arrays and have to follow when a
    // value is added.
    auto control = [&] { return controls[any(0, 8)]; };
    auto cell = [&] { return cells[any(0, 12)]; };
    for (int step = 0; step < 1500; ++step) {
        switch (any(0, 11)) {
        case 0: {
            // Eight header bytes and room for 127 blocks of 281 bytes. Byte 7 of the header stays
            // random, and since a count of -1 reads as no blocks, 127 is the most a signed byte
            // can ask for. The buffer is therefore long enough for whatever that byte says.
            std::vector<unsigned char> payload(8 + 127 * 281);
            for (unsigned char& b : payload)
                b = static_cast<unsigned char>(any(0, 255));
            payload[0] = payload[1] = 0;
            payload[2] = 8;
            // About half of the replies carry operation 36 and must be refused; the others go on
            // to the random blocks.
            gw::WriteField<int32_t>(payload.data(), 3, any(0, 1) ? 37 : 36);
            // The bytes are first stored in the host, and the event points at that copy, so they
            // live on after this block ends.
            host.lastReply = payload;
            host.Raise(2700, 8, 0, reinterpret_cast<GwParam>(host.lastReply.data()));
            break;
        }
        case 1: s.Drop(control(), cell(), control(), cell()); break;
        case 2: s.Use(control(), cell()); break;
        case 3: s.Click(control(), cell()); break;
        case 4: s.Tooltip(control(), cell()); break;
        case 5: s.DrawCell(control(), cell(), cell(), cell(), cell(), cell()); break;
        case 6: s.DrawPreview(control(), any(0, 1) != 0); break;
        case 7: {
            const std::string lua[] = {N::kLuaSetEditMode, N::kLuaSelect, N::kLuaSaveAndEquip, N::kLuaSave, N::kLuaCopyWorn,
                                       N::kLuaClearPreview, N::kLuaRotate, N::kLuaSelectAndEquip};
            // The factor 1000 pushes the larger cell values beyond the range of int, which the
            // conversion from a Lua number has to withstand.
            s.Lua(lua[any(0, 7)], {double(cell()) * (any(0, 1) ? 1e3 : 1), double(cell())});
            break;
        }
        // Lengths from 0 to 40 fall on both sides of the limit of 16. The character is never zero,
        // so the text does not end early.
        case 8: s.LuaText(N::kLuaRename, std::string(size_t(any(0, 40)), char(any(1, 255)))); break;
        case 9: suit->SetQuickSlotSuit(cell(), any(-3, 8)); suit->UseQuickSlot(cell()); break;
        case 10: s.confirm.answer = static_cast<uint8_t>(any(0, 1)); suit->ConfirmPending(); s.ConfirmReply(0); break;
        default: host.Raise(any(0, 1) ? 2700 : 3500, any(0, 1) ? 3 : 103); host.Raise(3300, 12); break;
        }
        // Checked after each step, so a view that is not released is reported at the step that
        // passes the limit. The logs are emptied afterwards to keep them from growing over 1500
        // steps.
        ASSERT_LE(s.LiveViews(), 19) << "step " << step;
        s.log.Clear();
        s.channel.sent.clear();
    }
}

// The world-state check the preview (and the split-tool pick mode) relies on.
TEST(WorldState, ByteEqualNamesOnly)
{
    class Hub : public th::ServiceHub {
    public:
        using th::ServiceHub::ServiceHub;
        // The name can be set freely here, including to null, which is its starting value. The
        // second check below relies on that: a hub that answers no name is not in the world.
        const char* GW_THISCALL GetCurrentStateName() override { return name; }
        const char* name = nullptr;
    };
    th::EventManager events;
    Hub hub(events);
    EXPECT_FALSE(gw::InWorldState(nullptr));
    EXPECT_FALSE(gw::InWorldState(&hub));
    const std::string same = th::names::Host::kWorldState;
    const std::string longer = same + " ";
    // This name is as long as the right one and agrees with it in the middle, so comparing lengths
    // or only a part would accept it. The one with a space added does the same for a comparison
    // that stops at the shorter name.
    const std::string other = "G" + same.substr(1, same.size() - 2) + "X";
    for (const auto& [text, expected] : {std::pair{same, true}, std::pair{longer, false}, std::pair{other, false},
                                         std::pair{std::string(), false}}) {
        hub.name = text.c_str();
        EXPECT_EQ(gw::InWorldState(&hub), expected) << text;
    }
}

} // namespace
