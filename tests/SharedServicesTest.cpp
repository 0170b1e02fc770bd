// The shared pieces every module builds on: item record accessors, server requests and the reply rule,
// callback records, property commands and the Lua argument idiom.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "RequestSupport.h"
#include "TestHost.h"
#include "Ui.h"

namespace {

// ---- item records ----

// Exactly one item record on the heap: under AddressSanitizer any read past byte 256 stops the test.
std::unique_ptr<unsigned char[]> ItemRecord()
{
    // The zero fill is the starting state the tests rely on: they write only the fields they
    // check, so an unwritten one such as the type of gem entry 0 must read 0. The caller owns the
    // buffer, and pointers taken from it with get() or equipData() are good only while the owner
    // lives.
    auto record = std::make_unique<unsigned char[]>(gw::kItemDataSize);
    std::memset(record.get(), 0, gw::kItemDataSize);
    return record;
}

TEST(ItemRecords, ClaimedCountsAreClampedToWhatTheRecordHolds)
{
    struct Case {
        const char* what;
        int offset; // in EquipData
        int8_t claimed;
        int (*count)(const unsigned char*);
        int expected;
    };
    // Each count has its own ceiling and a floor of 0. A claimed 9 holes reads as 3, a claimed 2
    // gems stays 2, and -128 cast attributes reads as 0, so a loop that uses the count as its
    // bound stays within the entries.
    const std::vector<Case> cases = {
        {"hole count 9", gw::Equip::HoleCount, 9, gw::holeCount, 3},
        {"hole count 3", gw::Equip::HoleCount, 3, gw::holeCount, 3},
        {"hole count -1", gw::Equip::HoleCount, -1, gw::holeCount, 0},
        {"gem count 7", gw::Equip::GemCount, 7, gw::gemCount, 3},
        {"gem count 2", gw::Equip::GemCount, 2, gw::gemCount, 2},
        {"cast attribute count 5", gw::Equip::CastAttrCount, 5, gw::castAttrCount, 2},
        {"cast attribute count -128", gw::Equip::CastAttrCount, -128, gw::castAttrCount, 0},
        {"embroidery hole count 4", gw::Equip::EmbroideryHoleCount, 4, gw::embroideryHoleCount, 3},
        {"gem attribute count 100", gw::Equip::GemAttrCount, 100, gw::gemAttrCount, gw::kMaxGemAttrs},
        {"gem attribute count 127", gw::Equip::GemAttrCount, 127, gw::gemAttrCount, gw::kMaxGemAttrs},
        {"gem attribute count 5", gw::Equip::GemAttrCount, 5, gw::gemAttrCount, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = ItemRecord();
        unsigned char* equip = record.get() + gw::kEquipDataOffset;
        // Written at the raw offset from the record's start but read back through equipData(), so
        // the two ways of finding the equipment block have to agree.
        gw::WriteField<int8_t>(equip, c.offset, c.claimed);
        EXPECT_EQ(c.count(gw::equipData(record.get())), c.expected);
    }
}

TEST(ItemRecords, EveryEntryUpToTheClampedCountIsReadInsideTheRecord)
{
    auto record = ItemRecord();
    unsigned char* d = record.get();
    unsigned char* e = d + gw::kEquipDataOffset;
    // Fill the whole record with a pattern so that every entry read has content, then claim too much.
    for (int i = 0; i < gw::kItemDataSize; ++i)
        d[i] = static_cast<unsigned char>(i * 7 + 1);
    // Has to come after the fill, which would otherwise overwrite the claimed 100 with its own
    // pattern.
    gw::WriteField<int8_t>(e, gw::Equip::GemAttrCount, 100);
    const unsigned char* equip = gw::equipData(d);

    // A gem's attribute entries run to the end of the record: the last one ends inside it.
    const int gemAttrs = gw::gemAttrCount(equip);
    // Whole four-byte entries only: the division drops a remainder of one to three bytes. A wrong
    // count stops the test here, because it decides which entry and which offset are read next.
    ASSERT_EQ(gemAttrs, (gw::kEquipDataSize - gw::Equip::GemAttrs) / 4);
    EXPECT_LE(gw::kEquipDataOffset + gw::Equip::GemAttrs + 4 * gemAttrs, gw::kItemDataSize);
    const gw::GemAttr last = gw::gemAttr(equip, gemAttrs - 1);
    const int lastAt = gw::kEquipDataOffset + gw::Equip::GemAttrs + 4 * (gemAttrs - 1);
    EXPECT_EQ(last.kind, d[lastAt]);
    EXPECT_EQ(last.high, d[lastAt + 1]);
    EXPECT_EQ(last.low, d[lastAt + 2] | (d[lastAt + 3] << 8));

    for (int i = 0; i < gw::kMaxEmbroideryHoles; ++i)
        (void)gw::embroiderHole(equip, i);
    for (int i = 0; i < gw::kMaxGems; ++i)
        (void)gw::gemEntry(equip, i);

    // An index past what the record holds, or below 0, reads an empty entry instead of running off.
    for (int i : {-1, gemAttrs, 1000}) {
        const gw::GemAttr g = gw::gemAttr(equip, i);
        // ORing the fields gives 0 only if every one of them is 0. A stray read would show,
        // because the fill is nonzero almost everywhere: 7 * i + 1 wraps to 0 at i = 73 (512) and
        // at no other i below 256.
        EXPECT_EQ(g.kind | g.high | g.low, 0) << i;
    }
    for (int i : {-1, gw::kMaxGems, 100}) {
        const gw::GemEntry g = gw::gemEntry(equip, i);
        EXPECT_EQ(g.holeIndex | g.gemTypeId, 0) << i;
    }
    for (int i : {-1, gw::kMaxEmbroideryHoles, 100}) {
        const gw::EmbroiderHole h = gw::embroiderHole(equip, i);
        EXPECT_EQ(h.index | h.state | h.attribute | h.value, 0) << i;
    }
    for (int i : {-1, gw::kMaxCastAttrs, 100}) {
        const gw::CastAttr a = gw::castAttr(equip, i);
        EXPECT_EQ(a.attributeId | a.type | a.value, 0) << i;
    }
}

// Fields are written at raw offsets and read through the accessors. The values show mistakes in
// width, sign or byte order: 0xBEEF has its top bit set, -3 and -7 are negative, and 0x0A0B0C0D
// has four different bytes.
TEST(ItemRecords, UnalignedFieldsReadBackLittleEndian)
{
    auto record = ItemRecord();
    unsigned char* d = record.get();
    unsigned char* e = d + gw::kEquipDataOffset;
    gw::WriteField<uint64_t>(d, gw::Item::Uid, 0x1122334455667788ull);
    gw::WriteField<uint8_t>(d, gw::Item::Position, 119);
    gw::WriteField<int32_t>(d, gw::Item::TypeId, 0x0A0B0C0D); // offset 0xa: not 4-aligned
    gw::WriteField<int8_t>(d, gw::Item::Count, -3);
    gw::WriteField<uint8_t>(d, gw::Item::Bound, 1);
    gw::WriteField<int8_t>(e, gw::Equip::Grade, 4);
    gw::WriteField<int8_t>(e, gw::Equip::LevelByte, -7);
    gw::WriteField<uint8_t>(e, gw::Equip::Quality, 2);
    gw::WriteField<uint8_t>(e, gw::Equip::Timed, 1);
    gw::WriteField<int32_t>(e, gw::Equip::Seconds, -86400);    // odd offset
    gw::WriteField<int32_t>(e, gw::Equip::EmbroideryId, 125001); // odd offset
    // Second gem entry: hole 2, type at an odd offset.
    const int gem1 = gw::Equip::Gems + gw::Equip::GemEntrySize;
    gw::WriteField<int8_t>(e, gem1, 2);
    // A gem entry is one byte of hole index followed at once by a four-byte type, which puts the
    // type one byte past the entry's start.
    gw::WriteField<int32_t>(e, gem1 + 1, 7000123);
    // Second cast attribute: a percentage.
    gw::WriteField<int8_t>(e, gw::Equip::CastAttrs + 4, 11);
    gw::WriteField<int8_t>(e, gw::Equip::CastAttrs + 5, 2);
    // A cast attribute takes four bytes: id at 0, type at 1 and a two-byte value at 2. The + 4 in
    // these offsets is the step to entry 1.
    gw::WriteField<uint16_t>(e, gw::Equip::CastAttrs + 6, 0xBEEF);
    // Third embroidery hole, value at an odd offset.
    const int hole2 = gw::Equip::EmbroideryHoles + 2 * gw::Equip::EmbroideryHoleSize;
    gw::WriteField<int8_t>(e, hole2, 2);
    gw::WriteField<int8_t>(e, hole2 + 1, 2);
    gw::WriteField<int8_t>(e, hole2 + 2, 33);
    gw::WriteField<uint8_t>(e, hole2 + 3, 0xFF); // not read
    gw::WriteField<uint16_t>(e, hole2 + 4, 65535);

    const unsigned char* equip = gw::equipData(d);
    EXPECT_EQ(equip, d + 0x10);
    EXPECT_EQ(gw::itemUid(d), 0x1122334455667788ull);
    EXPECT_EQ(gw::itemPosition(d), 119);
    EXPECT_EQ(gw::itemTypeId(d), 0x0A0B0C0D);
    EXPECT_EQ(d[0xa], 0x0D); // little-endian on the wire
    EXPECT_EQ(gw::itemCount(d), -3);
    EXPECT_EQ(gw::bound(d), 1);
    EXPECT_EQ(gw::grade(equip), 4);
    EXPECT_EQ(gw::levelByte(equip), -7);
    EXPECT_EQ(gw::quality(equip), 2);
    EXPECT_EQ(gw::timed(equip), 1);
    EXPECT_EQ(gw::timedSeconds(equip), -86400);
    EXPECT_EQ(gw::embroideryId(equip), 125001);
    EXPECT_EQ(gw::gemEntry(equip, 1).holeIndex, 2);
    // The record's gem count is still 0 here, yet entry 1 is read: the accessor bounds the index
    // by the slots that exist, not by the count, so a caller has to stop at gemCount() itself.
    EXPECT_EQ(gw::gemEntry(equip, 1).gemTypeId, 7000123);
    EXPECT_EQ(gw::gemEntry(equip, 0).gemTypeId, 0);
    EXPECT_EQ(gw::castAttr(equip, 1).attributeId, 11);
    EXPECT_EQ(gw::castAttr(equip, 1).type, 2);
    // Read as unsigned: 0xBEEF is 48879, where a signed 16-bit read would give -16657.
    EXPECT_EQ(gw::castAttr(equip, 1).value, 0xBEEF);
    const gw::EmbroiderHole h = gw::embroiderHole(equip, 2);
    EXPECT_EQ(h.index, 2);
    EXPECT_EQ(h.state, 2);
    EXPECT_EQ(h.attribute, 33);
    EXPECT_EQ(h.value, 65535);
}

TEST(ItemRecords, TemplateFieldsAndCastRangeKeys)
{
    std::vector<unsigned char> t(0x800, 0);
    gw::WriteField<int32_t>(t.data(), gw::Tmpl::TypeId, 5001);
    std::memcpy(t.data() + gw::Tmpl::TypeText, "\xCE\xE4\xC6\xF7", 5);
    gw::WriteField<int16_t>(t.data(), gw::Tmpl::GemLevel, 9);
    gw::WriteField<uint8_t>(t.data(), gw::Tmpl::UseClass, gw::kUseClassColon);
    gw::WriteField<int16_t>(t.data(), gw::Tmpl::UseCode, gw::UseCode::HpMpReserve); // odd offset
    gw::WriteField<uint8_t>(t.data(), gw::Tmpl::Repairable, 0);
    gw::WriteField<int32_t>(t.data(), gw::Tmpl::CastRangeKeys, 77001);
    gw::WriteField<int32_t>(t.data(), gw::Tmpl::CastRangeKeys + 4, 77002);
    gw::WriteField<int32_t>(t.data(), gw::Tmpl::CastRangeKeys + 8, 99999); // a third key is never read

    EXPECT_EQ(gw::templateTypeId(t.data()), 5001);
    EXPECT_STREQ(gw::templateTypeText(t.data()), "\xCE\xE4\xC6\xF7");
    EXPECT_EQ(gw::gemLevel(t.data()), 9);
    EXPECT_EQ(gw::useClass(t.data()), 58);
    // 262 is 0x0106, so it needs both bytes of the field; reading one byte would give 6.
    EXPECT_EQ(gw::useCode(t.data()), 262);
    EXPECT_EQ(gw::repairable(t.data()), 0);
    EXPECT_EQ(gw::castRangeKey(t.data(), 0), 77001);
    EXPECT_EQ(gw::castRangeKey(t.data(), 1), 77002);
    // The third key is in the buffer as 99999, so 0 here comes from the index check and not from
    // empty memory. Only 0 and 1 are valid indices.
    EXPECT_EQ(gw::castRangeKey(t.data(), 2), 0);
    EXPECT_EQ(gw::castRangeKey(t.data(), -1), 0);
}

TEST(ItemRecords, NullRecordsReadZero)
{
    const unsigned char* none = nullptr;
    EXPECT_EQ(gw::equipData(none), nullptr);
    EXPECT_STREQ(gw::templateTypeText(none), "");
    // Every accessor runs while this list is built, so a read through null would crash here,
    // before the loop compares anything. Accessors that answer a struct are checked through one of
    // its fields, and the last entry passes equipData's null on to another accessor.
    const std::vector<std::pair<const char*, long long>> reads = {
        {"templateTypeId", gw::templateTypeId(none)},
        {"gemLevel", gw::gemLevel(none)},
        {"useClass", gw::useClass(none)},
        {"useCode", gw::useCode(none)},
        {"repairable", gw::repairable(none)},
        {"castRangeKey", gw::castRangeKey(none, 0)},
        {"itemUid", static_cast<long long>(gw::itemUid(none))},
        {"itemTypeId", gw::itemTypeId(none)},
        {"itemCount", gw::itemCount(none)},
        {"bound", gw::bound(none)},
        {"grade", gw::grade(none)},
        {"levelByte", gw::levelByte(none)},
        {"quality", gw::quality(none)},
        {"timed", gw::timed(none)},
        {"timedSeconds", gw::timedSeconds(none)},
        {"embroideryId", gw::embroideryId(none)},
        {"holeCount", gw::holeCount(none)},
        {"gemCount", gw::gemCount(none)},
        {"gemEntry", gw::gemEntry(none, 0).gemTypeId},
        {"castAttrCount", gw::castAttrCount(none)},
        {"castAttr", gw::castAttr(none, 0).value},
        {"embroideryHoleCount", gw::embroideryHoleCount(none)},
        {"embroiderHole", gw::embroiderHole(none, 0).value},
        {"gemAttrCount", gw::gemAttrCount(none)},
        {"gemAttr", gw::gemAttr(none, 0).low},
        {"equipData of null, then grade", gw::grade(gw::equipData(none))},
    };
    for (const auto& [name, value] : reads)
        EXPECT_EQ(value, 0) << name;
}

// ---- requests ----

TEST(Requests, ServerRequestReachesTheHostByteForByte)
{
    th::Host host;
    IEquipLock* module = host.Create(CreateEquipLock, "EquipLock", 7);
    ASSERT_NE(module, nullptr);

    gw::RequestBuilder builder(gw::Op::Refine);
    // The operation code takes byte 0, each key four bytes (1, 0xFF, 17, 3 for the first), the
    // Int16 two and the Int32 four, low byte first, so the next free byte is 15. MakeLocationKey
    // supplies the 0xFF itself.
    builder.Key(gw::MakeLocationKey(1, 17, 3)).Key(gw::MakeLocationKey(7, 2, 1)).Int16(-2).Int32(0x01020304);
    // Jumps to the last of the 138 bytes; the ones skipped, 15 to 136, must stay 0 in the request.
    builder.At(137).Byte(0xAB);
    ASSERT_TRUE(builder.Ok());
    const std::vector<uint8_t> expected = [] {
        std::vector<uint8_t> bytes(138, 0);
        const uint8_t head[] = {1, 1, 0xFF, 17, 3, 7, 0xFF, 2, 1, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01};
        std::memcpy(bytes.data(), head, sizeof(head));
        bytes[137] = 0xAB;
        return bytes;
    }();

    gw::SendServerRequest(module, gw::Service::Shared, builder.Request());
    ASSERT_EQ(host.RequestCount(), 1);
    const th::Event* sent = host.LastRequest();
    EXPECT_EQ(sent->sender, 7);
    EXPECT_EQ(sent->type, 3800);
    EXPECT_EQ(sent->sub, 4);
    EXPECT_FALSE(sent->posted);
    EXPECT_EQ(sent->p[0], 5);
    EXPECT_EQ(sent->p[2], 0);
    EXPECT_EQ(sent->p[3], 0);
    EXPECT_EQ(sent->request, expected);

    // Without a module, or with a kernel that has no service hub, nothing is sent.
    EXPECT_EQ(gw::SendServerRequest(nullptr, 5, builder.Request()), -1);
    host.kernel.hub = nullptr;
    EXPECT_EQ(gw::SendServerRequest(module, 5, builder.Request()), -1);
    // The hub is put back before the host is used again or torn down; the count of 1 below covers
    // both refused calls.
    host.kernel.hub = &host.hub;
    EXPECT_EQ(host.RequestCount(), 1);
}

// Paths 2 and 3 write the payload into the packet sender's own buffer; the safe lock then gets that very
// buffer. A missing component sends nothing.
TEST(Requests, NetworkBufferSafeLockAndClearanceCalls)
{
    const uint8_t repair[] = {gw::Op::Repair, 1, 0xFF, 4, 1};
    const uint8_t lockRecord[13] = {2, 30, 5, 0xFF, 0, 0, 0x34, 0x12, 5, 1, 0xFF, 40, 1};
    struct Case {
        const char* what;
        bool sender, safeLock;
        int path; // 2 network buffer, 3 safe lock, 4 clearance alone
        int checkId, message, extra;
        const uint8_t* payload;
        int length;
        bool sent;
    };
    // The three paths need different parts: the network buffer only the packet sender, clearance
    // only the safe lock, and the confirmation both. The last four rows take one part away and
    // expect false with nothing recorded.
    const std::vector<Case> cases = {
        {"repair through the network buffer", true, true, 2, 0, gw::Message::Module, 0, repair, 5, true},
        {"a lock record through the safe lock", true, true, 3, gw::CheckId::Lock, gw::Message::ItemOp, 0,
         lockRecord, 13, true},
        {"a gem removal through the safe lock with its extra", true, true, 3, gw::CheckId::RemoveGem,
         gw::Message::Module, 13, repair, 5, true},
        {"clearance alone", false, true, 4, gw::CheckId::Refine, 0, 0, nullptr, 0, true},
        {"no packet sender: no packet", false, true, 2, 0, gw::Message::Module, 0, repair, 5, false},
        {"no packet sender: no confirmation", false, true, 3, gw::CheckId::Lock, gw::Message::ItemOp, 0,
         lockRecord, 13, false},
        {"no safe lock: no confirmation", true, false, 3, gw::CheckId::Lock, gw::Message::ItemOp, 0, lockRecord, 13,
         false},
        {"no safe lock: no clearance", true, false, 4, gw::CheckId::Refine, 0, 0, nullptr, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::Host host;
        IPacketSender* sender = c.sender ? &host.packets : nullptr;
        ISafeLock* safeLock = c.safeLock ? &host.safeLock : nullptr;
        bool answer = false;
        if (c.path == 2)
            answer = gw::SendThroughPacketSender(sender, c.message, c.payload, c.length);
        else if (c.path == 3)
            answer = gw::SendThroughSafeLock(safeLock, sender, c.checkId, c.message, c.payload, c.length, c.extra);
        else
            answer = gw::AskClearance(safeLock, c.checkId);
        EXPECT_EQ(answer, c.sent);

        const std::vector<uint8_t> payload(c.payload, c.payload + c.length);
        if (c.path == 2 && c.sent) {
            ASSERT_EQ(host.packets.packets.size(), 1u);
            const th::PacketSender::Packet& p = host.packets.packets[0];
            EXPECT_EQ(p.message, c.message);
            EXPECT_EQ(p.constant, 10000);
            EXPECT_EQ(p.b, 0);
            EXPECT_EQ(p.c, 0);
            EXPECT_EQ(std::vector<uint8_t>(p.bytes.begin(), p.bytes.begin() + c.length), payload);
        } else {
            // Also reached on the safe lock path when it succeeds: the packet sender only lends
            // its buffer there and records no packet itself.
            EXPECT_TRUE(host.packets.packets.empty());
        }
        if (c.path != 2 && c.sent) {
            ASSERT_EQ(host.safeLock.calls.size(), 1u);
            const th::SafeLock::Call& call = host.safeLock.calls[0];
            EXPECT_EQ(call.checkId, c.checkId);
            EXPECT_EQ(call.message, c.message);
            EXPECT_EQ(call.a, c.path == 3 ? 1 : 0);
            EXPECT_EQ(call.extra, c.extra);
            EXPECT_EQ(call.last, -1);
            if (c.path == 3) {
                // The payload has to be in the sender's buffer itself; a copy elsewhere with equal
                // bytes would fail.
                EXPECT_EQ(call.buffer, host.packets.buffer);
                EXPECT_EQ(std::vector<uint8_t>(call.bytes.begin(), call.bytes.begin() + c.length), payload);
            } else {
                EXPECT_EQ(call.buffer, nullptr);
            }
        } else {
            EXPECT_TRUE(host.safeLock.calls.empty());
        }
    }
}

TEST(Requests, BuilderRefusesToWritePastItsLimit)
{
    // Static, so the lambdas in the table can use it without a capture; with a capture they
    // wouldn't convert to the plain function pointer in Case.
    static const uint8_t kFill[16] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A,
                                      0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    struct Case {
        const char* what;
        int limit;
        void (*fill)(gw::RequestBuilder&);
        bool ok;
        int from, to; // bytes [from, to) hold 0x5A, every other byte after the operation code stays 0
        int position;
    };
    // A write is taken whole or not at all, and a refusal sticks. With limit 10, nine bytes fill 1
    // to 9 and the position is 10; seven bytes followed by a key stop at 8, as 8 + 4 is past 10;
    // twelve bytes write nothing, and the single byte after them, which would fit, is refused as
    // well. The position stays where the last accepted write or move left it.
    const std::vector<Case> cases = {
        {"fills to the last byte", 138, [](gw::RequestBuilder& b) { b.At(134).Int32(0x5A5A5A5A); }, true, 134, 138,
         138},
        {"one byte past the end", 138, [](gw::RequestBuilder& b) { b.At(134).Int32(0x5A5A5A5A).Byte(0x5A); }, false,
         134, 138, 138},
        {"an int32 with three bytes of room writes none of them", 138,
         [](gw::RequestBuilder& b) { b.At(135).Int32(0x5A5A5A5A); }, false, 0, 0, 135},
        {"a limit the operation sets", 10, [](gw::RequestBuilder& b) { b.Bytes(kFill, 9).Byte(0x5A); }, false, 1, 10,
         10},
        {"a key that would cross the limit", 10,
         [](gw::RequestBuilder& b) { b.Bytes(kFill, 7).Key({0x5A, 0x5A, 0x5A, 0x5A}); }, false, 1, 8, 8},
        {"once refused, later writes that would fit are refused too", 10,
         [](gw::RequestBuilder& b) { b.Bytes(kFill, 12).Byte(0x5A); }, false, 0, 0, 1},
        {"moving past the limit", 20, [](gw::RequestBuilder& b) { b.At(21).Byte(0x5A); }, false, 0, 0, 1},
        {"a negative length", 20, [](gw::RequestBuilder& b) { b.Bytes(kFill, -1).Byte(0x5A); }, false, 0, 0, 1},
        {"a limit above 138 is 138", 500, [](gw::RequestBuilder& b) { b.At(137).Int16(0x5A5A); }, false, 0, 0, 137},
        {"a limit below 1 leaves only the operation code", -5, [](gw::RequestBuilder& b) { b.Byte(0x5A); }, false, 0,
         0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gw::RequestBuilder builder(42, c.limit);
        c.fill(builder);
        EXPECT_EQ(builder.Ok(), c.ok);
        EXPECT_EQ(builder.Position(), c.position);
        std::vector<uint8_t> expected(138, 0);
        // The constructor has already written the operation code, so the position starts at 1 even
        // when the limit asked for is below 1.
        expected[0] = 42;
        std::fill(expected.begin() + c.from, expected.begin() + c.to, 0x5A);
        const gw::ModuleRequest& r = builder.Request();
        // All 138 bytes are compared whatever the limit, so a byte written beyond a small limit
        // would show too.
        EXPECT_EQ(std::vector<uint8_t>(r.bytes, r.bytes + 138), expected);
    }
}

TEST(Requests, ItemOpRecordBytes)
{
    struct Case {
        const char* what;
        gw::ItemOpRecord record;
        std::vector<uint8_t> bytes;
    };
    // Trace of the first row: a fixed 2, container 3 as code 30, then 5 and 0xFF, two zero bytes,
    // the number 0x1234 low byte first, a fixed 5, container 1 as it is, 0xFF, 40 and a closing 1.
    // In the second row the flag is false, so the number 0xFFFF is dropped and its two bytes are
    // 0.
    const std::vector<Case> cases = {
        {"the lock's record: equipped to bag, with its number", {3, 5, 0xFF, true, 0x1234, 1, 0xFF, 40},
         {2, 30, 5, 0xFF, 0, 0, 0x34, 0x12, 5, 1, 0xFF, 40, 1}},
        {"a tool's record leaves bytes 5-7 unwritten", {9, 0, 3, false, 0xFFFF, 8, 4, 119},
         {2, 36, 0, 3, 0, 0, 0, 0, 5, 33, 4, 119, 1}},
        {"pet bag to the dialog grid", {8, 200, 1, true, 0, 7, 2, 6}, {2, 33, 200, 1, 0, 0, 0, 0, 5, 7, 2, 6, 1}},
        {"other numbers unchanged", {30, 1, 0, true, 1, 36, 0, 2}, {2, 30, 1, 0, 0, 0, 1, 0, 5, 36, 0, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t buffer[16];
        // Filled with 0xCC first, so the zeros expected inside the record must be written by the
        // function, and bytes 13 to 15 show whether it went too far.
        std::memset(buffer, 0xCC, sizeof(buffer));
        gw::WriteItemOpRecord(buffer, c.record);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 13), c.bytes);
        for (int i = 13; i < 16; ++i)
            EXPECT_EQ(buffer[i], 0xCC) << "byte " << i << " is past the record";
    }
    EXPECT_EQ(gw::ItemOpContainerCode(3), 30);
    EXPECT_EQ(gw::ItemOpContainerCode(9), 36);
    EXPECT_EQ(gw::ItemOpContainerCode(8), 33);
    EXPECT_EQ(gw::ItemOpContainerCode(1), 1);
}

TEST(Requests, TheCommonReplyRule)
{
    struct Case {
        const char* what;
        bool payload;
        int16_t result;
        uint8_t operation;
        int answer;
        std::vector<int> shown;
        int successes, failures;
    };
    // The operation decides whether the reply is answered at all, the result only which callback
    // runs. A failed Cast reply therefore gives 0 and no message, while a failed Refine reply
    // gives 1, one message and one failure call.
    const std::vector<Case> cases = {
        {"another module's operation", true, 0, gw::Op::Inlay, 0, {}, 0, 0},
        {"another module's failed operation", true, 20158, gw::Op::Cast, 0, {}, 0, 0},
        {"own operation, success", true, 0, gw::Op::Refine, 1, {}, 1, 0},
        {"own second operation, success", true, 0, gw::Op::RefineMilestone, 1, {}, 1, 0},
        {"refused: the message the result names", true, 20158, gw::Op::Refine, 1, {20158}, 0, 1},
        {"a result of 0xFFFE is -2", true, static_cast<int16_t>(0xFFFE), gw::Op::Refine, 1, {-2}, 0, 1},
        {"the lowest result", true, INT16_MIN, gw::Op::Refine, 1, {-32768}, 0, 1},
        {"no payload", false, 0, gw::Op::Refine, 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::RemindSystem remind;
        std::vector<uint8_t> reply(512, 0);
        // Layout of a reply: a signed 16-bit result at 0, the operation at 2, and the module's own
        // data from 3.
        std::memcpy(reply.data(), &c.result, 2);
        reply[2] = c.operation;
        reply[3] = 0x77;
        EventRecord record{};
        record.Type = 2700;
        record.SubType = 22;
        // The record carries the payload's address as an integer, so the reply buffer has to
        // outlive the call; 0 means no payload.
        record.Params[1] = c.payload ? reinterpret_cast<GwParam>(reply.data()) : 0;
        int successes = 0, failures = 0;
        const int answer = gw::HandleModuleReply(
            &record, {gw::Op::Refine, gw::Op::RefineMilestone}, &remind,
            [&](const gw::ModuleReplyView& r) {
                ++successes;
                EXPECT_EQ(r.Data()[0], 0x77);
            },
            [&](const gw::ModuleReplyView& r) {
                ++failures;
                EXPECT_EQ(r.Result(), c.result);
            });
        EXPECT_EQ(answer, c.answer);
        // The result itself is the message number, sign kept: 0xFFFE shows -2, not 65534.
        EXPECT_EQ(remind.messages, c.shown);
        EXPECT_EQ(successes, c.successes);
        EXPECT_EQ(failures, c.failures);
    }

    // No record, and a failure without a remind system: nothing breaks.
    auto never = [](const gw::ModuleReplyView&) { FAIL(); };
    EXPECT_EQ(gw::HandleModuleReply(nullptr, {gw::Op::Refine}, nullptr, never, never), 0);
    // 0x5E, 0x4E is the result 0x4E5E, or 20062, so this reply is a failure of the module's own
    // operation.
    std::vector<uint8_t> reply = {0x5E, 0x4E, gw::Op::Refine, 0};
    EventRecord record{};
    // Type and SubType are left unset and the reply is still answered with 1, so the function
    // doesn't filter by event; its caller has to pass only module replies.
    record.Params[1] = reinterpret_cast<GwParam>(reply.data());
    int failures = 0;
    EXPECT_EQ(gw::HandleModuleReply(&record, {gw::Op::Refine}, nullptr, never,
                                    [&](const gw::ModuleReplyView&) { ++failures; }),
              1);
    EXPECT_EQ(failures, 1);
}

// ---- user interface ----

TEST(UiRecords, CursorQueryIsAnsweredOnlyWithARecordTheInterfaceAndACursor)
{
    th::GameUI ui;
    std::vector<unsigned char> bytes(64, 0);
    EXPECT_EQ(gw::AnswerCursorQuery(bytes.data(), &ui, "PickCursor"), 1);
    EXPECT_EQ(bytes[0], 1);
    ASSERT_EQ(ui.cursorAnswers.size(), 1u);
    EXPECT_EQ(ui.cursorAnswers[0], "PickCursor");

    std::vector<unsigned char> untouched(64, 0);
    EXPECT_EQ(gw::AnswerCursorQuery(untouched.data(), nullptr, "PickCursor"), 0);
    EXPECT_EQ(gw::AnswerCursorQuery(untouched.data(), &ui, nullptr), 0);
    EXPECT_EQ(gw::AnswerCursorQuery(nullptr, &ui, "PickCursor"), 0);
    // The refused calls leave both the record's flag and the interface's list as they were, so the
    // null checks come before anything is written.
    EXPECT_EQ(untouched[0], 0);
    EXPECT_EQ(ui.cursorAnswers.size(), 1u);
}

TEST(UiRecords, TooltipIsCutSoTheLastByteOfTheAreaStaysNul)
{
    // The text starts at 0x1c and the area is 0x1000 bytes, so its last byte is 0x101b and 4095
    // characters fit before the NUL.
    constexpr int kEnd = gw::UiRec::TooltipText + gw::UiRec::TooltipArea; // 0x101c
    static_assert(kEnd == 0x101c);
    struct Case {
        const char* what;
        size_t length;
        size_t stored;
    };
    const std::vector<Case> cases = {
        {"short", 11, 11},
        {"fills the area", 4095, 4095},
        {"one too long", 4096, 4095},
        {"far too long", 10000, 4095},
        {"empty", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes(kEnd + 16, 0xCD); // canaries after the area
        std::string text;
        for (size_t i = 0; i < c.length; ++i)
            text += static_cast<char>('A' + i % 26);
        gw::UiRecord record(bytes.data());
        EXPECT_TRUE(record.WriteTooltip(text.c_str()));
        EXPECT_EQ(std::memcmp(bytes.data() + 0x1c, text.data(), c.stored), 0);
        EXPECT_EQ(bytes[0x1c + c.stored], 0);
        if (c.stored == 4095) {
            EXPECT_EQ(bytes[0x101b], 0);
        }
        for (int i = 0; i < 0x1c; ++i)
            ASSERT_EQ(bytes[i], 0xCD) << "header byte " << i;
        // Everything after the NUL keeps its 0xCD, both the unused rest of the area and the 16
        // bytes past it, so the function writes the text and one NUL and doesn't pad the way
        // strncpy does.
        for (size_t i = 0x1c + c.stored + 1; i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], 0xCD) << "byte " << i;
    }

    // No text: the area is left untouched.
    std::vector<unsigned char> bytes(kEnd, 0xCD);
    gw::UiRecord record(bytes.data());
    EXPECT_FALSE(record.WriteTooltip(nullptr));
    EXPECT_EQ(bytes, std::vector<unsigned char>(kEnd, 0xCD));
    EXPECT_FALSE(gw::UiRecord(nullptr).WriteTooltip("x"));
}

TEST(UiRecords, TreePathHoldsAtMost63IdsAndTheTerminator)
{
    struct Case {
        const char* what;
        int ids;
        int written;
    };
    // The first ids are kept and the deeper ones dropped: of 500 ids, 1000 to 1062 are stored.
    // With no ids or a negative count the record still gets its terminator and a count of 1.
    const std::vector<Case> cases = {
        {"a top-level row", 1, 1},
        {"62 levels deep", 63, 63},
        {"63 levels deep", 64, 63},
        {"far deeper", 500, 63},
        {"no ids", 0, 0},
        {"a negative count", -4, 0},
    };
    constexpr int kRecord = 8 + 4 * 64; // count, then 63 ids and -1
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> path;
        for (int i = 0; i < std::max(c.ids, 0); ++i)
            path.push_back(1000 + i);
        std::vector<unsigned char> bytes(kRecord + 8, 0xCD);
        gw::UiRecord record(bytes.data());
        // For the last two cases the vector is empty and data() may be null, so nothing may be
        // read from it.
        record.WriteTreePath(path.data(), c.ids);
        // The count includes the -1 that ends the list. 63 ids give 64, with the -1 at 8 + 4 * 63
        // = 260, in the last four bytes of the 264-byte record.
        EXPECT_EQ(record.Int(gw::UiRec::PathCount), c.written + 1);
        for (int i = 0; i < c.written; ++i)
            ASSERT_EQ(record.Int(8 + 4 * i), 1000 + i) << i;
        EXPECT_EQ(record.Int(8 + 4 * c.written), -1);
        for (size_t i = 8 + 4 * (c.written + 1); i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], 0xCD) << "byte " << i;
        EXPECT_EQ(record.Int(0), static_cast<int32_t>(0xCDCDCDCD)); // the row id is not touched
    }
}

TEST(UiCommands, DefaultsAndTheValueCommand)
{
    UiCommand fresh;
    EXPECT_EQ(fresh.cmd, 10);
    EXPECT_EQ(fresh.param, 0);
    EXPECT_EQ(fresh.value, -1.0);
    EXPECT_STREQ(fresh.text, "");

    UiCommand valued(2.5);
    EXPECT_EQ(valued.cmd, 53);
    EXPECT_EQ(valued.param, 0);
    EXPECT_EQ(valued.value, 2.5);
    EXPECT_STREQ(valued.text, "");

    // A used record is put back to each form, and loses the text it owned.
    UiCommand used;
    used.cmd = 224;
    used.param = 9;
    used.value = 3.0;
    used.SetText("row text");
    EXPECT_STREQ(used.text, "row text");
    InitUiCommand(used);
    EXPECT_EQ(used.cmd, 10);
    EXPECT_EQ(used.param, 0);
    EXPECT_EQ(used.value, -1.0);
    EXPECT_STREQ(used.text, "");
    used.SetText("again");
    // InitUiCommand has just cleared the record, so text and param are dirtied again; otherwise
    // the checks after MakeUiCommand would pass even if it reset neither.
    used.param = 4;
    MakeUiCommand(used, -7.25);
    EXPECT_EQ(used.cmd, 53);
    EXPECT_EQ(used.param, 0);
    EXPECT_EQ(used.value, -7.25);
    EXPECT_STREQ(used.text, "");
}

// The Lua function a module would register: one integer argument, answered back.
int EchoInt(lua_State* L)
{
    // What a Lua C function returns is the number of results it left on the stack, so 0 here means
    // the script gets nothing back.
    if (!gw::lua::HasArgs(L, 1))
        return 0;
    return gw::lua::PushInt(L, gw::lua::Int(L, 1));
}

TEST(LuaArguments, NumbersBecomeInt32TruncatedAndSaturated)
{
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    struct Case {
        double number;
        int32_t expected;
    };
    // Fractions are cut towards zero, so -2.9 gives -2 and not -3. Numbers beyond the int32 range
    // stop at its ends and NaN becomes 0; a bare C++ cast has no defined result for those.
    const std::vector<Case> cases = {
        {2.9, 2},
        {-2.9, -2},
        {0.999, 0},
        {-0.5, 0},
        {1e20, INT32_MAX},
        {-1e20, INT32_MIN},
        {2147483647.0, INT32_MAX},
        {2147483646.75, 2147483646},
        {-2147483648.0, INT32_MIN},
        {-2147483647.5, -2147483647},
        {std::numeric_limits<double>::infinity(), INT32_MAX},
        {-std::numeric_limits<double>::infinity(), INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Drops the previous case's result, so that a top of 1 after the call means exactly one
        // result.
        lua_settop(L, 0);
        lua_pushcfunction(L, EchoInt);
        lua_pushnumber(L, c.number);
        ASSERT_EQ(lua_pcall(L, 1, LUA_MULTRET, 0), 0);
        ASSERT_EQ(lua_gettop(L), 1);
        EXPECT_EQ(lua_tonumber(L, 1), static_cast<double>(c.expected));
    }

    // A numeric string reads as its number; no argument pushes nothing.
    lua_settop(L, 0);
    lua_pushcfunction(L, EchoInt);
    lua_pushstring(L, "-7.9");
    ASSERT_EQ(lua_pcall(L, 1, LUA_MULTRET, 0), 0);
    EXPECT_EQ(lua_tonumber(L, 1), -7.0);
    lua_settop(L, 0);
    lua_pushcfunction(L, EchoInt);
    ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0);
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);

    EXPECT_EQ(gw::lua::ToInt(-0.0), 0);
}

TEST(LuaArguments, IntTableThroughTheHostsHelper)
{
    th::Host host;
    // This state comes from the host's interface, so the test doesn't close it; clearing the stack
    // makes the table's index 1 in the checks below.
    lua_State* L = host.ui.L;
    lua_settop(L, 0);
    EXPECT_EQ(gw::lua::PushIntTable(L, host.ui.GetLuaHelper(), {{"level", 12}, {"count", -3}, {"max", INT32_MAX}}),
              1);
    ASSERT_EQ(lua_gettop(L), 1);
    ASSERT_TRUE(lua_istable(L, 1));
    const std::vector<std::pair<const char*, double>> fields = {{"level", 12}, {"count", -3}, {"max", INT32_MAX}};
    for (const auto& [key, value] : fields) {
        lua_getfield(L, 1, key);
        EXPECT_EQ(lua_tonumber(L, -1), value) << key;
        lua_pop(L, 1);
    }
    int keys = 0;
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        ++keys;
        // Only the value is popped: lua_next needs the key left on top to find the next pair, and
        // it removes the last key itself when it ends.
        lua_pop(L, 1);
    }
    EXPECT_EQ(keys, 3);
    // The helper takes the table's stack index: relative as the modules pass it, or absolute.
    host.ui.GetLuaHelper()->SetTableInteger(L, "absolute", 5, 1);
    lua_getfield(L, 1, "absolute");
    EXPECT_EQ(lua_tonumber(L, -1), 5);
    lua_pop(L, 1);

    // Without the helper the host component is missing: nothing is pushed and 0 is answered.
    lua_settop(L, 0);
    // The 0 can be returned from a Lua function as its result count and matches the empty stack.
    EXPECT_EQ(gw::lua::PushIntTable(L, nullptr, {{"level", 1}}), 0);
    EXPECT_EQ(lua_gettop(L), 0);
}

} // namespace
