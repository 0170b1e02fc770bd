// The host's packed item records, read by name. Every field is little-endian at a byte offset and many
// are unaligned, so fields are copied out with memcpy, never read through a cast pointer. A null record
// reads as zeros. Counts a record claims (holes, gems, attributes) are clamped to what the record holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace gw {

// ---- packed little-endian field access ----
template <class T>
inline T ReadField(const unsigned char* record, int offset)
{
    T value{};
    if (record)
        std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

template <class T>
inline void WriteField(unsigned char* record, int offset, T value)
{
    if (record)
        std::memcpy(record + offset, &value, sizeof(T));
}

// ---- sizes ----
inline constexpr int kItemDataSize = 257;
inline constexpr int kEquipDataSize = 241;
inline constexpr int kEquipDataOffset = 0x10;
static_assert(kEquipDataOffset + kEquipDataSize == kItemDataSize);

// ---- containers ----
namespace ContainerId {
inline constexpr int Bag = 1;            // cells 0..119
inline constexpr int Equipped = 3;       // positions 0..18
inline constexpr int DialogGrid = 7;     // shared by the equipment dialogs
inline constexpr int PetBag = 8;
inline constexpr int NpcExchangeList = 19;
inline constexpr int CapabilityCells = 30;
inline constexpr int OutfitPreview = 67;
inline constexpr int ExchangeGrid = 95;
inline constexpr int ReserveSlot = 109;
} // namespace ContainerId

inline constexpr int kBagCells = 120;
inline constexpr int kEquippedPositions = 19;

// ---- item kinds ----
namespace ItemKind {
inline constexpr int DisplayCopy = 0;
inline constexpr int Ordinary = 1;
inline constexpr int Equipment = 2;
inline constexpr int Pet = 3;
inline constexpr int Gem = 7;
inline constexpr int Material = 17;
} // namespace ItemKind

// ---- view properties ----
namespace ItemProperty {
inline constexpr int Count = 2;
inline constexpr int ReserveEquipBlock = 3;
inline constexpr int LockedCount = 4;
inline constexpr int ShortageMark = 11;
} // namespace ItemProperty

// ---- use codes ----
namespace UseCode {
inline constexpr int EmbroideryScissorsA = 47;
inline constexpr int EmbroideryRubbingTool = 48;
inline constexpr int EmbroideryScissorsB = 49;
inline constexpr int InlayCharm = 110;
inline constexpr int GemRemovalTool = 111;
inline constexpr int ComposeCharm = 112;
inline constexpr int RefineProtection = 120;
inline constexpr int LockItem = 125;
inline constexpr int CastTalismanA = 197;
inline constexpr int DecomposeCharm = 204;
inline constexpr int EmbroideryMaterialFirst = 210;
inline constexpr int EmbroideryMaterialLast = 214;
inline constexpr int CastTalismanB = 246;
inline constexpr int HpMpReserve = 262;
inline constexpr int CastTalismanC = 283;
} // namespace UseCode

inline constexpr uint8_t kUseClassColon = 58; // ':' marks embroidery materials and the reserve container

// ---- ItemTemplate ----
namespace Tmpl {
inline constexpr int TypeId = 0x0;
inline constexpr int TypeText = 0x4;
inline constexpr int GemLevel = 0x22e;
inline constexpr int UseClass = 0x23c;
inline constexpr int UseCode = 0x23d;
inline constexpr int EquipCategory = 0x24; // 6 = fashion (with ItemKind 2)
inline constexpr int Repairable = 0x306;
inline constexpr int CostBase = 0x30c; // int32: the base of an equipment action's money cost
inline constexpr int TimedMark = 0x307;     // nonzero: the item runs out
inline constexpr int CastRangeKeys = 0x784;
inline constexpr int EmbroiderySplitValue = 0x790; // reported to the script with the split page
inline constexpr int MinSize = EmbroiderySplitValue + 1;
} // namespace Tmpl

inline constexpr uint8_t kFashionCategory = 6;

inline int32_t templateTypeId(const unsigned char* t) { return ReadField<int32_t>(t, Tmpl::TypeId); }
inline const char* templateTypeText(const unsigned char* t)
{
    return t ? reinterpret_cast<const char*>(t + Tmpl::TypeText) : "";
}
inline int16_t gemLevel(const unsigned char* t) { return ReadField<int16_t>(t, Tmpl::GemLevel); }
inline uint8_t useClass(const unsigned char* t) { return ReadField<uint8_t>(t, Tmpl::UseClass); }
inline int16_t useCode(const unsigned char* t) { return ReadField<int16_t>(t, Tmpl::UseCode); }
inline uint8_t repairable(const unsigned char* t) { return ReadField<uint8_t>(t, Tmpl::Repairable); }
inline int32_t costBase(const unsigned char* t) { return ReadField<int32_t>(t, Tmpl::CostBase); }
inline uint8_t equipCategory(const unsigned char* t) { return ReadField<uint8_t>(t, Tmpl::EquipCategory); }
inline uint8_t timedMark(const unsigned char* t) { return ReadField<uint8_t>(t, Tmpl::TimedMark); }
inline uint8_t embroiderySplitValue(const unsigned char* t) { return ReadField<uint8_t>(t, Tmpl::EmbroiderySplitValue); }
// i is 0 or 1: the first, then the second data-table-77 key.
inline int32_t castRangeKey(const unsigned char* t, int i)
{
    return (i == 0 || i == 1) ? ReadField<int32_t>(t, Tmpl::CastRangeKeys + 4 * i) : 0;
}

// ---- ItemData ----
namespace Item {
inline constexpr int Uid = 0x0;
inline constexpr int Position = 0x8;
inline constexpr int TypeId = 0xa;
inline constexpr int Count = 0xe;
inline constexpr int Bound = 0xf;
// A rubbing material keeps the attribute it carries where an equipment keeps its equipment part.
inline constexpr int RubbingAttribute = 0x10;
inline constexpr int RubbingValue = 0x11;
} // namespace Item

inline uint64_t itemUid(const unsigned char* d) { return ReadField<uint64_t>(d, Item::Uid); }
inline uint8_t itemPosition(const unsigned char* d) { return ReadField<uint8_t>(d, Item::Position); }
inline int32_t itemTypeId(const unsigned char* d) { return ReadField<int32_t>(d, Item::TypeId); }
inline int8_t itemCount(const unsigned char* d) { return ReadField<int8_t>(d, Item::Count); }
inline uint8_t bound(const unsigned char* d) { return ReadField<uint8_t>(d, Item::Bound); }
inline int8_t rubbingAttribute(const unsigned char* d) { return ReadField<int8_t>(d, Item::RubbingAttribute); }
inline int32_t rubbingValue(const unsigned char* d) { return ReadField<int32_t>(d, Item::RubbingValue); }
// The equipment part of an item record.
inline const unsigned char* equipData(const unsigned char* d) { return d ? d + kEquipDataOffset : nullptr; }

// ---- EquipData (offsets from its own start) ----
namespace Equip {
inline constexpr int GemAttrCount = 0x6;
inline constexpr int GemAttrs = 0x7;
inline constexpr int Grade = 0x8;
inline constexpr int LevelByte = 0x9;
inline constexpr int Quality = 0xa;
inline constexpr int CastAttrCount = 0x41;
inline constexpr int CastAttrs = 0x42;
inline constexpr int HoleCount = 0x50;
inline constexpr int GemCount = 0x51;
inline constexpr int Gems = 0x52;
inline constexpr int GemEntrySize = 28;
inline constexpr int Timed = 0xa6;
inline constexpr int Seconds = 0xa7;
inline constexpr int EmbroideryId = 0xb3;
inline constexpr int EmbroideryHoleCount = 0xcc;
inline constexpr int EmbroideryHoles = 0xcd;
inline constexpr int EmbroideryHoleSize = 6;
} // namespace Equip

inline constexpr int kMaxCastAttrs = 2;
inline constexpr int kMaxHoles = 3;
inline constexpr int kMaxGems = 3;
inline constexpr int kMaxEmbroideryHoles = 3;
// A gem uses the equipment area its own way: its attribute entries run from 0x7 over the fields an
// equipment keeps there, so a claimed count is clamped only to what the record holds.
inline constexpr int kMaxGemAttrs = (kEquipDataSize - Equip::GemAttrs) / 4;
static_assert(Equip::EmbroideryHoles + kMaxEmbroideryHoles * Equip::EmbroideryHoleSize <= kEquipDataSize);
static_assert(Equip::Gems + kMaxGems * Equip::GemEntrySize <= Equip::Timed);

inline int8_t grade(const unsigned char* e) { return ReadField<int8_t>(e, Equip::Grade); }
inline int8_t levelByte(const unsigned char* e) { return ReadField<int8_t>(e, Equip::LevelByte); }
inline uint8_t quality(const unsigned char* e) { return ReadField<uint8_t>(e, Equip::Quality); }
inline uint8_t timed(const unsigned char* e) { return ReadField<uint8_t>(e, Equip::Timed); }
inline int32_t timedSeconds(const unsigned char* e) { return ReadField<int32_t>(e, Equip::Seconds); }
inline int32_t embroideryId(const unsigned char* e) { return ReadField<int32_t>(e, Equip::EmbroideryId); }

inline int clampCount(int claimed, int most) { return std::clamp(claimed, 0, most); }

struct GemAttr {
    uint8_t kind;
    uint8_t high;
    uint16_t low;
};
inline int gemAttrCount(const unsigned char* e)
{
    return clampCount(ReadField<int8_t>(e, Equip::GemAttrCount), kMaxGemAttrs);
}
// An index outside what the record holds reads as an empty entry.
inline GemAttr gemAttr(const unsigned char* e, int i)
{
    if (i < 0 || i >= kMaxGemAttrs)
        return {};
    const int at = Equip::GemAttrs + 4 * i;
    return {ReadField<uint8_t>(e, at), ReadField<uint8_t>(e, at + 1), ReadField<uint16_t>(e, at + 2)};
}

struct CastAttr {
    int8_t attributeId;
    int8_t type; // 2 = percentage
    uint16_t value;
};
inline int castAttrCount(const unsigned char* e)
{
    return clampCount(ReadField<int8_t>(e, Equip::CastAttrCount), kMaxCastAttrs);
}
inline CastAttr castAttr(const unsigned char* e, int i)
{
    if (i < 0 || i >= kMaxCastAttrs)
        return {};
    const int at = Equip::CastAttrs + 4 * i;
    return {ReadField<int8_t>(e, at), ReadField<int8_t>(e, at + 1), ReadField<uint16_t>(e, at + 2)};
}

inline int holeCount(const unsigned char* e) { return clampCount(ReadField<int8_t>(e, Equip::HoleCount), kMaxHoles); }
inline int gemCount(const unsigned char* e) { return clampCount(ReadField<int8_t>(e, Equip::GemCount), kMaxGems); }

struct GemEntry {
    int8_t holeIndex;
    int32_t gemTypeId; // 0 = empty
};
inline GemEntry gemEntry(const unsigned char* e, int i)
{
    if (i < 0 || i >= kMaxGems)
        return {};
    const int at = Equip::Gems + Equip::GemEntrySize * i;
    return {ReadField<int8_t>(e, at), ReadField<int32_t>(e, at + 1)};
}

struct EmbroiderHole {
    int8_t index;
    int8_t state; // 2 = embroidered
    int8_t attribute;
    uint16_t value;
};
inline int embroideryHoleCount(const unsigned char* e)
{
    return clampCount(ReadField<int8_t>(e, Equip::EmbroideryHoleCount), kMaxEmbroideryHoles);
}
inline EmbroiderHole embroiderHole(const unsigned char* e, int i)
{
    if (i < 0 || i >= kMaxEmbroideryHoles)
        return {};
    const int at = Equip::EmbroideryHoles + Equip::EmbroideryHoleSize * i;
    return {ReadField<int8_t>(e, at), ReadField<int8_t>(e, at + 1), ReadField<int8_t>(e, at + 2),
            ReadField<uint16_t>(e, at + 4)};
}

// The holes by their own index: entry k (k below the clamped count) fills the slot its index names. The
// scan ends at the first entry whose index is outside 0..2, so nothing lands outside the three slots.
struct EmbroideryHoleSlot {
    int32_t state = 0; // 2 = embroidered
    int32_t attribute = 0;
    int32_t value = 0;
};
struct EmbroideryHoleSlots {
    EmbroideryHoleSlot slot[kMaxEmbroideryHoles];
};
inline EmbroideryHoleSlots embroideryHoleSlots(const unsigned char* e)
{
    EmbroideryHoleSlots out;
    const int count = embroideryHoleCount(e);
    for (int k = 0; k < count; ++k) {
        const EmbroiderHole hole = embroiderHole(e, k);
        if (hole.index < 0 || hole.index >= kMaxEmbroideryHoles)
            break;
        out.slot[hole.index] = {hole.state, hole.attribute, hole.value};
    }
    return out;
}

} // namespace gw
