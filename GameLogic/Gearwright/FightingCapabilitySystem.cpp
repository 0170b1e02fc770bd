// CFightingCapabilitySystem: the player's fighting capability (base, equipment, skills, pets and the items
// of the five-cell container 30), recomputed on the host's change events, published as actor property 147
// and script event 170, and explained by two detail trees: the own character's and an inspected player's.
#include <algorithm>
#include <cstring>

#include "FightingCapabilityHost.h"
#include "CastRange.h"
#include "Catalogue.h"
#include "Modules.h"
#include "ModuleSupport.h"
#include "Platform.h"
#include "Ui.h"

namespace {

constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\FightingCapabilitySystem";

namespace txt = gw::txt::FightingCapability;
namespace hosttxt = gw::txt::Host;
using gw::ReadField;
using gw::UiRecord;
namespace UiRec = gw::UiRec;

// ---- what the host sees: controls, callbacks, Lua functions ----

constexpr int kOwnTree = 1031;
// TreeFor treats each control id other than kOwnTree as the inspected tree, so the callbacks test
// IsTreeControl before they look up rows.
constexpr int kInspectedTree = 1054;
constexpr int kDrawOnlyControl = 1230; // registered for drawing; nothing is drawn in it
// These two cell ids share a number space with the tree's row ids, so they must stay above the
// highest row id. With five container items that is 451.
constexpr int kTotalCell = 10000;
constexpr int kEffectCell = 10001;

// Recalculate writes this property on the local player and GetBaseValue reads kLevelProperty from
// the same actor, so the two numbers must stay different or the total would feed back into itself.
constexpr int kCapabilityProperty = 147;
constexpr int kLevelProperty = 103;
constexpr int kCapabilityEvent = 170; // "OnUpdateCapabilityValue"

constexpr const char kEffectFile[] = "GZ60_31168.eff";

int GW_CDECL AnswerRowPath(void* record, IUiControl* control);
int GW_CDECL AnswerRowLayout(void* record, IUiControl* control);
int GW_CDECL DrawCapabilityCell(void* record, IUiControl* control);
int GW_CDECL BuildCapabilityTooltip(void* record, IUiControl* control);
int GW_CDECL AnswerCellQuery(void* record, IUiControl* control);

// Registered in this order at every LoadUi.
constexpr gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::TreeRowPath, &AnswerRowPath, 0},
    {gw::UiKind::TreeRowLayout, &AnswerRowLayout, 0},
    {gw::UiKind::CellDraw, &DrawCapabilityCell, kOwnTree},
    {gw::UiKind::CellDraw, &DrawCapabilityCell, kInspectedTree},
    {gw::UiKind::CellDraw, &DrawCapabilityCell, kDrawOnlyControl},
    {gw::UiKind::CellTooltip, &BuildCapabilityTooltip, 0},
    {gw::UiKind::CellQuery, &AnswerCellQuery, 0},
};

int lua_Capability_BuildTree(lua_State* L);
int lua_Capability_GetTotal(lua_State* L);

// ---- data tables ----

constexpr int kPetTable = 50;
constexpr int kItemLevelTable = 102;
constexpr int kEmbroideryTable = 125;
constexpr int kCastValueTable = 126;

// The eleven named tables, in the order they are fetched.
enum NamedTable {
    // The order is a contract with the names array in OnLoadUi: m_tables[t] is fetched with
    // names[t], so an entry added or moved here needs the same change there, or each later part
    // reads the wrong table.
    kGradeTable,        // GetRowAt(grade - 1): value at byte 1
    kRowTable,          // GetRowAt(IItem::GetRowIndex): value at byte 1
    kLevelTable,        // GetRowAt(equipment level byte): value at byte 1
    kGemTable,          // GetRowAt(gem level): value at byte 1
    kSkill2Table,       // FindRow(key, 2): value at byte 2
    kRangeTable,        // rows {int32 low; int32 high; int32 value}
    kPetHTable,         // GetRowAt(H byte - 1): value at byte 1
    kPetSkillTable,     // GetRowAt(skill count): value at byte 1
    kPetITable,         // GetRowAt(I byte): value at byte 1
    kSkill3Table,       // FindRow(key, 1): value at byte 1
    kContainerKeyTable, // FindRow(key, 4): presence only
    kNamedTableCount
};

// ---- record fields only this module reads ----

namespace TmplCap {
constexpr int Name = 0x1c;
constexpr int AlwaysCounts = 0x32;   // int32; -1: the item's table parts always count
constexpr int ItemLevelKey = 0x250;  // int32 key of data table 102
constexpr int ContainerGrade = 0x25d; // int8
} // namespace TmplCap

namespace EquipCap {
constexpr int Enhance = 0x38; // int8
} // namespace EquipCap

namespace ItemCap {
// Any item: the timed flag and the seconds left (the equipment part's fields, from the record's start).
constexpr int Timed = 0xb6;
// This int32 starts directly after the one-byte flag, so it is not aligned. It has to be read
// through ReadField and not through a cast pointer.
constexpr int Seconds = 0xb7;
// Items of container 30.
constexpr int ByteValue = 0x2c; // uint8
constexpr int KeyCount = 0x2d;  // uint8
constexpr int Keys = 0x2e;      // int32 each
// As many int32 keys as fit between Keys and the end of the record. Keys is byte 46 and 46 + 4 *
// 52 = 254, which is the 52 asserted below.
constexpr int MaxKeys = (gw::kItemDataSize - Keys) / 4;
constexpr int LevelId = 0x4b; // int32
// Kind 20.
constexpr int BonusByte = 0x2f; // uint8
// UseClass 67: int8 n, then pairs {int8 a; int8 b}.
constexpr int PairCount = 0x2b;
constexpr int Pairs = 0x2c;
// UseClass 58.
constexpr int StarAttribute = 0x10; // int8
constexpr int StarAmount = 0x11;    // int32
// Pets.
constexpr int PetSlot = 0x8;           // int8
constexpr int PetLevel = 0x26;         // int16
constexpr int PetHByte = 0x32;         // uint8
constexpr int PetWeightedCount = 0x3c; // uint8
constexpr int PetWeighted = 0x3d;      // uint8[3]
constexpr int PetIByte = 0x40;         // uint8
constexpr int PetAttributes[4] = {0x66, 0x72, 0x7e, 0x8a};
// Each skill slot is seven bytes: the flag, the int32 id right after it, and two bytes that are
// not read. Slot 1 therefore has its flag at 0x98 and its id at 0x99.
constexpr int PetSkillFlag = 0x91; // + 7j, uint8
constexpr int PetSkillId = 0x92;   // + 7j, int32
constexpr int PetSkillStride = 7;
constexpr int PetSkills = 6;
constexpr int PetTenByte = 0xb9;        // int8
constexpr int PetFifth = 0xba;          // int16
constexpr int PetRemainderCount = 0xc0; // int8
// Five bytes per entry, of which the first four are the int32. The fifth entry starts at 0xc1 + 20
// = 0xd5.
constexpr int PetRemainders = 0xc1;     // + 5j, int32
constexpr int PetRemainderStride = 5;
constexpr int PetMaxRemainders = 5;
// The asserts tie the loop limits to the record size: raising MaxKeys, PetMaxRemainders or
// PetSkills too far stops the build instead of reading past the end of an item record.
static_assert(MaxKeys == 52 && Keys + 4 * MaxKeys <= gw::kItemDataSize);
static_assert(PetRemainders + PetRemainderStride * (PetMaxRemainders - 1) + 4 <= gw::kItemDataSize);
static_assert(PetSkillId + PetSkillStride * (PetSkills - 1) + 4 <= gw::kItemDataSize);
} // namespace ItemCap

namespace PetRow {
// Three consecutive int32 fields, one of which is chosen by the pet's level. Level 39 reads 0x24f,
// level 40 reads 0x253 and level 70 reads 0x257.
constexpr int BandBelow40 = 0x24f;
constexpr int BandBelow70 = 0x253;
constexpr int BandFrom70 = 0x257;
constexpr int RowValue = 0x273;
} // namespace PetRow

// Category 6 of an inspected player is taken from this field as a finished number. The skill nodes
// supply the other categories.
constexpr int kInspectedCategory6 = 0x25e0; // int32 of the inspected record
constexpr int kPetNameOffset = 16;         // in IPet::GetNameRecord

// Built-in lists.
constexpr int32_t kGradeValues[5] = {0, 0, 2, 4, 6};
// Indexed by the hundreds digit of a key minus one, so digits 1 to 4 give 1, 3, 5 and 7.
// GetContainerItemValue checks the digit before it indexes.
constexpr int32_t kKeyValues[4] = {1, 3, 5, 7};
constexpr int32_t kByteWeights[3] = {0, 2, 4};
// Indexed by level minus one for levels 1 to 8. The steps grow from 1 to 2 after level 4, so the
// list can't be replaced by a simple product.
constexpr int32_t kLevelValues[8] = {1, 2, 3, 4, 6, 8, 10, 12};

// The categories that make the skill part, in the order they are asked.
constexpr int kSkillCategories[] = {12, 11, 10, 6, 3, 2, 0};

// Images, created in this order and released in the same order.
constexpr int kImageOrder[14] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 4, 12, 13};
// Slots of m_images, which are also positions in the path list of OnLoadUi. Slots without a name
// here are reached by number from the drawing switch. A new slot must be added to kImageOrder too,
// since that list drives both creation and release.
enum Image {
    kDigitStrip = 0,
    kExpandedMarker = 1,
    kCollapsedMarker = 2,
    kPetNameGate = 10,
    kPetDetailBack = 11,
    kContainerDetailBack = 13,
};

// ---- arithmetic ----

// Sums of host values wrap as 32-bit sums (the scripts read the total unsigned).
inline int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }
// The addition is made in 64 bits and cut through unsigned types, so passing the 32-bit limit
// wraps instead of being undefined. 2147483647 + 1 becomes -2147483648, which read unsigned is
// 2147483648 again.
inline void Add(int32_t& sum, int64_t value) { sum = Wrap(static_cast<int64_t>(sum) + value); }

// Number of decimal digits of a positive value; 0 for 0 or less.
int DecimalDigits(int32_t value)
{
    // Counting by division is exact at the powers of ten: 999 gives 3 and 1000 gives 4. The loop
    // doesn't start for 0 or a negative value, and the caller then draws nothing.
    int n = 0;
    for (int32_t v = value; v > 0; v /= 10)
        ++n;
    return n;
}

// Copies a possibly unterminated text of at most `limit` bytes, cut to a row name's 15 bytes.
void CopyName(char (&out)[16], const char* text, size_t limit)
{
    // n counts the bytes that may be copied. It stops at the limit, at 15 bytes or at the
    // terminator, whichever comes first, and stays 0 for a null text, which makes an empty name.
    size_t n = 0;
    if (text)
        while (n < limit && n < sizeof(out) - 1 && text[n] != '\0')
            ++n;
    if (n)
        std::memcpy(out, text, n);
    out[n] = '\0';
}

// A bounded copy that always terminates (size > 0).
void CopyText(char* out, size_t size, const char* text)
{
    // strnlen reads at most size - 1 bytes, so an unterminated source is cut and not overrun. A
    // size of 0 would turn that bound into a huge number, hence the precondition. A null text
    // gives an empty string.
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n)
        std::memmove(out, text, n);
    out[n] = '\0';
}

// For names whose source has no fixed field size. CopyName still stops at the terminator or after
// 15 bytes.
constexpr size_t kNoLimit = static_cast<size_t>(-1);

} // namespace

// ---- the detail tree ----

struct CapabilityRow {
    // Rows are kept flat and refer to their parent by id, not by pointer or position. The tree
    // shape is found by searching, in ListChildRows for children and in BuildRowPath for parents.
    int32_t parent; // -1 for a top row
    // Ids carry meaning that the drawing and tooltip code decodes. Top rows are 1, 100, 200, 300
    // and 400, with details 10, 110 and 210. The k-th pet row is 310 + 10k and the k-th container
    // row 410 + 10k, and adding 1 gives the detail row. The second pet is 320 with detail 321.
    int32_t id;
    int32_t level; // 1: can be expanded; 2: detail row
    // The name is copied in, so a row stays valid after the host's pet or item record has gone.
    char name[16];
    int32_t value;
    int32_t index; // pet slot or container cell, else 0
};

// Seven part rows, and two rows for each of up to five pets and five container items.
struct CapabilityTree {
    // The 7 covers rows 1, 10, 100, 110, 200, 210 and 300, and the final 1 is row 400. With five
    // entries of each kind this makes 28. A new fixed row needs this sum raised.
    static constexpr int kCapacity = 7 + 4 * gw::kInspectedEntries + 1;
    CapabilityRow rows[kCapacity];
    int count = 0;

    // Old rows stay in the array but can't be reached, because each reader stops at count.
    // BuildDetailTree clears before it appends, so a rebuild replaces the tree.
    void Clear() { count = 0; }
    void Append(int32_t parent, int32_t id, int32_t level, const char* name, size_t nameLimit, int32_t value,
                int32_t index)
    {
        // A full tree drops the row without a report, so a list that grows past the capacity loses
        // its last rows and writes nothing past the array.
        if (count >= kCapacity)
            return;
        CapabilityRow& row = rows[count++];
        row.parent = parent;
        row.id = id;
        row.level = level;
        CopyName(row.name, name, nameLimit);
        row.value = value;
        row.index = index;
    }
    const CapabilityRow* Find(int32_t id) const
    {
        // The first row with the id wins and an unknown id gives null. The pointer refers into
        // rows, so the next rebuild of the tree overwrites what it points to.
        for (int i = 0; i < count; ++i)
            if (rows[i].id == id)
                return &rows[i];
        return nullptr;
    }
};

// What the pet rows of the detail tree show of one own pet.
struct PetCapabilitySummary {
    // GetPetValue fills a whole summary at once and DrawRowDetail reads it later, so the parts
    // shown for a pet come from its last valuation and not from the moment of drawing.
    int32_t skillCount;
    int32_t level;
    int32_t level2;
    int32_t attributeSum;
    int32_t tenPart;
    // Zero-based row number, which is the H byte minus one. A byte of 0 gives -1, which
    // NamedRowValue refuses, so hPart then stays 0.
    int32_t hRow;
    int32_t iRow;
    int32_t hPart;
    int32_t iPart;
    int32_t rangePart;
    int32_t skillCountPart;
    int32_t extraSkills;
    int32_t extraSkills2;
    int32_t petRowPart;
    int32_t bytePart;
    int32_t fifthPart;
    int32_t remainderPart;
    int32_t equipmentPart;
};

// One cell of container 30.
struct ContainerBreakdown {
    // The four parts add up to the value of the item in that cell. A part that the item lacks
    // keeps the 0 left by GetContainerItemsValue, which clears the array before it fills it.
    int32_t gradePart;
    int32_t bytePart;
    int32_t levelPart;
    int32_t keyPart;
};

// The object holds two kinds of results. Recalculate refreshes the total and its digits, and
// BuildDetailTree refreshes the rows. Both run the same getters, which refill the per-slot caches
// as a side effect, and the drawing code reads those caches. A getter that stops filling its cache
// leaves the detail rows stale even when the total is right.
class CFightingCapabilitySystem final : public TModule<CFightingCapabilitySystem, IFightingCapabilitySystem> {
public:
    static const MessageMap<CFightingCapabilitySystem> kMessageMap;

    ~CFightingCapabilitySystem() = default;

    // ---- IFightingCapabilitySystem ----
    int GW_THISCALL Recalculate() override;
    int GW_THISCALL GetBaseValue() override;
    int GW_THISCALL GetEquipmentValue() override;
    // With self true the rows come from the provider. With self false they come from the inspected
    // player's record, and the two ways count some categories differently.
    int GW_THISCALL GetCategoryValue(int category, bool self) override;
    int GW_THISCALL GetSkillsValue() override;
    int GW_THISCALL GetPetsValue() override;
    // A negative petIndex values the item as worn by the player, and 0 up to the entry limit as
    // worn by a pet. A larger index leaves the gems as the one part that counts.
    int GW_THISCALL GetItemValue(IItemView* view, int flag, int petIndex) override;
    // The three outputs are optional partial sums, not a split of the answer: a is 0, b holds the
    // skill parts and c the level, two stat parts and the equipment. The parts left out of b and c
    // are found in the returned value alone.
    int GW_THISCALL GetPetValue(IItemView* view, int* a, int* b, int* c, int flag) override;
    int GW_THISCALL GetPetValueByIndex(int index, int* a, int* b, int* c) override;
    int GW_THISCALL GetItemKindValue(IItemView* view, int flag) override;
    int GW_THISCALL RefreshAll() override;

    // ---- message map ----
    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnRecomputeTrigger(EventRecord* record);

    // ---- callbacks and Lua functions ----
    int AnswerRowPath(UiRecord record, IUiControl* control);
    int AnswerRowLayout(UiRecord record, IUiControl* control);
    int AnswerCellQuery(UiRecord record);
    void DrawCapabilityCell(UiRecord record);
    int BuildCapabilityTooltip(UiRecord record);
    void BuildTreeFor(int32_t n);
    // Gives the last computed total without computing it, so a caller that needs a current number
    // runs Recalculate first.
    int32_t Total() const { return m_total; }

private:
    int GetContainerItemsValue();
    int GetContainerItemValue(IItemView* view, int cell);
    int GetInspectedEquipmentValue();
    int GetInspectedSkillsValue();
    int OwnCategoryValue(int category);
    int InspectedCategoryValue(int category);
    void AddGemValue(int32_t& value, int32_t gemTypeId, bool counts);
    int CastAttributeValue(const unsigned char* tmpl, const unsigned char* eq, int k, IDataTable* ranges,
                           IDataTable* values);
    int StarValue(int attribute, int value);
    void SplitDigits();
    void BuildDetailTree(bool own);

    const unsigned char* InspectedRecord();
    bool NamedRowValue(NamedTable table, int64_t index, int32_t& value);
    // Null stands for a missing manager as well as for a missing table. Callers test the result
    // and count the part as 0.
    IDataTable* ResourceTable(int table) { return m_pResourceMgr ? m_pResourceMgr->GetTable(table) : nullptr; }
    IItemContainer* SystemContainer(int id);

    const CapabilityTree& TreeFor(int controlId) const
    {
        return controlId == kOwnTree ? m_ownTree : m_inspectedTree;
    }
    int ListChildRows(int32_t parent, int32_t out[8], int controlId) const;
    int BuildRowPath(int32_t id, int controlId, int32_t out[64]) const;
    void DrawRowDetail(UiRecord record, bool own, int kind, int index);
    // Coordinates come from the host's record: they are added wide and handed over wrapped.
    void DrawNumber(int64_t x, int64_t y, int32_t value);
    void DrawImage(int image, int64_t x, int64_t y, int frame);
    void DrawDigit(int64_t x, int64_t y, int32_t digit);
    void DrawRowTexts(UiRecord record, const CapabilityRow& row, const char* text);
    bool TooltipOrigin(UiRecord record, int rowId, int& dx, int& dy);
    void ReleaseEffect();

    // ---- state ----
    CapabilityTree m_ownTree;
    CapabilityTree m_inspectedTree;
    // One value per equipped position, refilled by GetEquipmentValue. The detail row 110 draws
    // from it, so the numbers shown there are those of the last valuation.
    int32_t m_ownEquipValues[gw::kEquippedPositions] = {};
    int32_t m_inspectedEquipValues[gw::kEquippedPositions] = {};
    // Indexed by the slot byte in the pet's own record, and written for a pet only when the pet
    // manager confirms it as the player's.
    PetCapabilitySummary m_petSummaries[gw::kInspectedEntries] = {};
    PetCapabilitySummary m_scratchSummary = {}; // any pet that is not an own pet's; nothing reads it
    int m_petDepth = 0;                         // a pet valued inside an own pet's equipment
    ContainerBreakdown m_breakdowns[gw::kInspectedEntries] = {};

    int32_t m_base = 0;
    int32_t m_levelPart = 0;
    int32_t m_partB = 0;
    int32_t m_partC = 0;
    int32_t m_partD = 0;
    int32_t m_partE = 0;
    int32_t m_total = 0;
    // Ten places are enough for a 32-bit total, since 2147483647 has ten digits. The most
    // significant digit comes first and m_digitCount tells how many are in use.
    int32_t m_digits[10] = {};
    int32_t m_digitCount = 0;

    // The own skills' rows, one buffer per category (10, 11 and 12 share one). The provider always fills the
    // scratch buffer, which holds any category, and only as many rows as the category keeps are taken.
    gw::CategoryRow m_rows0[18] = {};
    // Each buffer's size is repeated as the limit in OwnCategoryValue, which clears and copies
    // that many rows. The two numbers have to change together, or the clear would run past the
    // buffer.
    gw::CategoryRow m_rows2[19] = {};
    // Categories 10, 11 and 12 overwrite one another here, so the buffer holds whichever was asked
    // last. After GetSkillsValue that is category 10, because the list asks 12, 11, 10 in that
    // order.
    gw::CategoryRow m_rowsShared[128] = {};
    gw::CategoryRow m_rows3[9] = {};
    gw::CategoryRow m_rows1[8] = {};
    gw::CategoryRow m_rows6[80] = {};
    gw::CategoryRow m_scratchRows[gw::kCategoryRowCapacity] = {};
    int32_t m_providerOut = 0; // handed to the provider, never read

    // Tooltip caches (equipment, skill, pet detail) and the zones they were made for.
    char m_equipTip[UiRec::TooltipArea] = {};
    char m_skillTip[UiRec::TooltipArea] = {};
    char m_petTip[UiRec::TooltipArea] = {};
    // The column and row the pointer was last in, counted from 1. A 0 means it was in no zone, so
    // the next zone entered counts as new and its text is made again.
    int m_equipZone[2] = {};
    int m_skillZone = 0;
    int m_petZone[2] = {};

    // These pointers are looked up at load and used without being released here. Each may be null,
    // so each use is guarded.
    IGameUI* m_pGameUI = nullptr;
    IRenderer* m_pRenderer = nullptr;
    IItemLogic* m_pItemLogic = nullptr;
    CapabilityProvider* m_pProvider = nullptr;
    INamedTableMgr* m_pNamedTables = nullptr;
    PetManager* m_pPetManager = nullptr;
    IActorMgr* m_pActorMgr = nullptr;
    PointerService* m_pPointer = nullptr;
    BaseValueSourceA* m_pSourceA = nullptr;
    BaseValueSourceB* m_pSourceB = nullptr;
    BaseValueSourceC* m_pSourceC = nullptr;
    IEffectMgr* m_pEffectMgr = nullptr;
    IInfoSystem* m_pInfo = nullptr;
    IResourceMgr* m_pResourceMgr = nullptr;
    IPWorldSystem* m_pPWorld = nullptr;

    // The module owns these: OnLoadUi creates them and OnUnloadUi releases them. A null slot means
    // that the image is not loaded, and drawing it is skipped.
    IImage* m_images[14] = {};
    IDataTable* m_tables[kNamedTableCount] = {};

    // The effect of the effect cell, with the manager that made it.
    IEffect* m_pEffect = nullptr;
    // Kept apart from m_pEffectMgr because a second load replaces that pointer before the old
    // effect is ended. The effect has to be stopped by the manager that started it.
    IEffectMgr* m_pEffectOwner = nullptr;
    int m_effectHandle = 0;
};

// ---- message map ----

using Self = CFightingCapabilitySystem;
// All change events share one handler that ignores the record, so a new trigger needs no more than
// a row here, placed before the closing zero row.
static const MessageMapEntry<Self> kEntries[] = {
    {2, 1, &Self::OnLoadUi},
    {2, 4, &Self::OnUnloadUi},
    {2600, 1132, &Self::OnRecomputeTrigger},
    {4100, 7, &Self::OnRecomputeTrigger},
    {3300, 13, &Self::OnRecomputeTrigger},
    {3300, 3300, &Self::OnRecomputeTrigger},
    {3300, 14, &Self::OnRecomputeTrigger},
    {5200, 2, &Self::OnRecomputeTrigger},
    {5200, 3, &Self::OnRecomputeTrigger},
    {5200, 5, &Self::OnRecomputeTrigger},
    {5200, 6, &Self::OnRecomputeTrigger},
    {5200, 28, &Self::OnRecomputeTrigger},
    {5200, 8, &Self::OnRecomputeTrigger},
    {5200, 9, &Self::OnRecomputeTrigger},
    {5200, 10, &Self::OnRecomputeTrigger},
    {5200, 13, &Self::OnRecomputeTrigger},
    {5200, 14, &Self::OnRecomputeTrigger},
    {5200, 15, &Self::OnRecomputeTrigger},
    {5200, 18, &Self::OnRecomputeTrigger},
    {5200, 24, &Self::OnRecomputeTrigger},
    {5200, 19, &Self::OnRecomputeTrigger},
    {5600, 2, &Self::OnRecomputeTrigger},
    {5100, 4, &Self::OnRecomputeTrigger},
    {5100, 5, &Self::OnRecomputeTrigger},
    {0, 0, nullptr},
};
const MessageMap<Self> Self::kMessageMap = {nullptr, kEntries};

// ---- load and unload ----

int Self::OnLoadUi(EventRecord*)
{
    // Without a hub the load ends before it changes a field, and the pointers keep the values they
    // had.
    IServiceHub* hub = gw::HubForLoad(Kernel(), kSourcePath, __LINE__);
    if (!hub)
        return 0;
    // No lookup is tested: a missing component makes the parts that need it count 0.
    m_pGameUI = gw::FindComponent<IGameUI>(hub, gw::Clear(hosttxt::kGameUi));
    m_pRenderer = gw::FindComponent<IRenderer>(hub, gw::Clear(hosttxt::kRenderer));
    m_pItemLogic = gw::FindComponent<IItemLogic>(hub, gw::Clear(hosttxt::kItemLogic));
    m_pProvider = gw::FindComponent<CapabilityProvider>(hub, gw::Clear(hosttxt::kCapabilityProvider));
    m_pNamedTables = gw::FindComponent<INamedTableMgr>(hub, gw::Clear(hosttxt::kNamedTableMgr));
    m_pPetManager = gw::FindComponent<PetManager>(hub, gw::Clear(txt::kPetManager));
    m_pActorMgr = gw::FindConverted<IActorMgr>(hub, gw::Clear(hosttxt::kActorMgr));
    m_pPointer = gw::FindConverted<PointerService>(hub, gw::Clear(txt::kPointerService));
    m_pSourceA = gw::FindComponent<BaseValueSourceA>(hub, gw::Clear(txt::kBaseSourceA));
    m_pSourceB = gw::FindComponent<BaseValueSourceB>(hub, gw::Clear(txt::kBaseSourceB));
    m_pSourceC = gw::FindComponent<BaseValueSourceC>(hub, gw::Clear(txt::kBaseSourceC));
    m_pEffectMgr = gw::FindConverted<IEffectMgr>(hub, gw::Clear(hosttxt::kEffectMgrPlain));
    m_pInfo = gw::FindComponent<IInfoSystem>(hub, gw::Clear(hosttxt::kInfoPlain));
    m_pResourceMgr = gw::FindComponent<IResourceMgr>(hub, gw::Clear(hosttxt::kResourceMgrPlain));
    m_pPWorld = gw::FindComponent<IPWorldSystem>(hub, gw::Clear(hosttxt::kPWorldSystemPlain));

    // Functions and callbacks are registered under this module's id, the same id OnUnloadUi uses
    // to unregister the callbacks in one call.
    if (m_pGameUI) {
        gw::RegisterLua(m_pGameUI, gw::Clear(txt::kLuaBuildTree), &lua_Capability_BuildTree, GetModuleId());
        gw::RegisterLua(m_pGameUI, gw::Clear(txt::kLuaGetTotal), &lua_Capability_GetTotal, GetModuleId());
        gw::RegisterCallbacks(m_pGameUI, kCallbacks, GetModuleId());
    }

    if (m_pRenderer) {
        // The list is in slot order, while creation follows kImageOrder. The slot number picks the
        // path, so reordering this list would give images to the wrong slots.
        const char* const paths[14] = {
            gw::Clear(txt::kImage0),  gw::Clear(txt::kImage1),  gw::Clear(txt::kImage2),  gw::Clear(txt::kImage3),
            gw::Clear(txt::kImage4),  gw::Clear(txt::kImage5),  gw::Clear(txt::kImage6),  gw::Clear(txt::kImage7),
            gw::Clear(txt::kImage8),  gw::Clear(txt::kImage9),  gw::Clear(txt::kImage10), gw::Clear(txt::kImage11),
            gw::Clear(txt::kImage12), gw::Clear(txt::kImage13),
        };
        for (int image : kImageOrder) {
            // An image still held from a load without an unload is not made twice.
            if (!m_images[image])
                m_images[image] = CreateIImageByPath(m_pRenderer, paths[image], 0, 0, 0);
        }
    }

    m_pNamedTables = gw::FindComponent<INamedTableMgr>(hub, gw::Clear(hosttxt::kNamedTableMgr));
    if (m_pNamedTables) {
        const char* const names[kNamedTableCount] = {
            gw::Clear(txt::kTable1), gw::Clear(txt::kTable2), gw::Clear(txt::kTable3), gw::Clear(txt::kTable4),
            gw::Clear(txt::kTable5), gw::Clear(txt::kTable6), gw::Clear(txt::kTable7), gw::Clear(txt::kTable8),
            gw::Clear(txt::kTable9), gw::Clear(txt::kTable10), gw::Clear(txt::kTable11),
        };
        // The pointers are fetched once per load and kept. A table that is not found stays null,
        // and the parts that read it then count 0.
        for (int t = 0; t < kNamedTableCount; ++t)
            m_tables[t] = m_pNamedTables->GetTable(names[t]);
    }

    if (m_pEffectMgr) {
        // One effect per load: one left from a load without an unload is ended first.
        ReleaseEffect();
        // The effect and the handle returned by PlayEffect are stored together with their manager.
        // Drawing uses the handle, and ReleaseEffect needs all three.
        m_pEffect = m_pEffectMgr->CreateEffect(kEffectFile, 0, 1, 0.0f, 0, 100);
        m_pEffectOwner = m_pEffectMgr;
        m_effectHandle = m_pEffectMgr->PlayEffect(m_pEffect, 0, 0, 0);
    }
    return 0;
}

int Self::OnUnloadUi(EventRecord*)
{
    // The callbacks are removed before the images are released, so the host has no registered draw
    // function left to call while the image slots are being emptied.
    if (m_pGameUI)
        m_pGameUI->UnregisterCallbacks(GetModuleId());
    for (int image : kImageOrder) {
        if (m_images[image]) {
            m_images[image]->Release();
            // Clearing the slot does two jobs: the drawing helpers skip it, and the next load sees
            // it empty and creates the image again.
            m_images[image] = nullptr;
        }
    }
    // The effect made at load ends with the interface, so loads do not pile effects up.
    ReleaseEffect();
    return 0;
}

void Self::ReleaseEffect()
{
    // The effect is stopped before its object is released. Clearing the three fields afterwards
    // makes a second call harmless, which matters because both the load and the unload call this.
    if (m_pEffectOwner && (m_pEffect || m_effectHandle))
        m_pEffectOwner->StopEffect(m_effectHandle);
    if (m_pEffect)
        m_pEffect->Release();
    m_pEffect = nullptr;
    m_pEffectOwner = nullptr;
    m_effectHandle = 0;
}

// Every change the host reports leads here; the event's record is not read.
int Self::OnRecomputeTrigger(EventRecord*)
{
    // The total is settled before the own tree is rebuilt, and the script event is raised inside
    // this first call, so before the new rows exist. The inspected tree is left alone, as these
    // events concern the own character.
    Recalculate();
    BuildDetailTree(true);
    return 0;
}

// ---- the total ----

int GW_THISCALL Self::Recalculate()
{
    // The old total is saved before it is overwritten, because the event at the end is raised only
    // on a change. The actor property is set on each call, changed or not.
    const int32_t previous = m_total;
    int32_t total = GetBaseValue();
    Add(total, GetEquipmentValue());
    Add(total, GetSkillsValue());
    Add(total, GetPetsValue());
    Add(total, GetContainerItemsValue());
    m_total = total;
    // The digits are split before the property and the event go out, so whatever reacts to them
    // finds digits that match the new total.
    SplitDigits();

    if (m_pActorMgr) {
        if (IActor* player = m_pActorMgr->GetLocalPlayer())
            player->SetProperty(kCapabilityProperty, m_total);
    }
    if (m_pGameUI && m_total != previous)
        m_pGameUI->RaiseScriptEvent(kCapabilityEvent, "");
    return m_total;
}

// Digits from the most significant; a total of 0 is the one digit 0, and a negative total keeps only its
// last digit (negative), which the digit strip then leaves out.
void Self::SplitDigits()
{
    // For 4052 the large divisors give leading zeros, which are skipped until the 4 sets started.
    // From then on zeros count as well, so the digits are 4, 0, 5, 2 and the count is 4. The test
    // p == 9 keeps one digit for a total of 0.
    m_digitCount = 0;
    bool started = false;
    int32_t divisor = 1000000000;
    for (int p = 0; p <= 9; ++p, divisor /= 10) {
        const int32_t d = (m_total / divisor) % 10;
        if (started || d > 0 || p == 9) {
            m_digits[m_digitCount++] = d;
            started = true;
        }
    }
}

int GW_THISCALL Self::GetBaseValue()
{
    // The parts are reset first, so a source that is missing now counts 0 and doesn't keep its
    // number from an earlier call. DrawRowDetail shows these fields one by one under row 1.
    m_base = m_levelPart = m_partB = m_partC = m_partD = m_partE = 0;
    if (m_pActorMgr) {
        if (IActor* player = m_pActorMgr->GetLocalPlayer())
            m_levelPart = player->GetProperty(kLevelProperty, 0);
    }
    // Integer division drops the remainder, so a source value of 199 adds 9 and one of 19 adds
    // nothing.
    if (m_pSourceA)
        m_partB = m_pSourceA->GetValue() / 20;
    if (m_pSourceB)
        m_partC = m_pSourceB->GetValue();
    if (m_pPWorld)
        m_partD = m_pPWorld->GetCapabilityPart();
    if (m_pSourceC)
        m_partE = m_pSourceC->GetValue();
    int32_t base = m_levelPart;
    Add(base, m_partB);
    Add(base, m_partC);
    Add(base, m_partD);
    Add(base, m_partE);
    m_base = base;
    return m_base;
}

IItemContainer* Self::SystemContainer(int id)
{
    // The container is reached through the item system and asked for on each call, so nothing held
    // here can go stale. Null covers a missing item logic, system or container, and the callers
    // count 0.
    if (!m_pItemLogic)
        return nullptr;
    IItemSystem* system = m_pItemLogic->GetItemSystem();
    return system ? system->GetContainer(id, 0) : nullptr;
}

int GW_THISCALL Self::GetEquipmentValue()
{
    IItemContainer* equipped = SystemContainer(gw::ContainerId::Equipped);
    if (!equipped)
        return 0;
    // Cells without an item are skipped by the loop, so the clear is what makes an emptied
    // position show 0.
    std::fill(std::begin(m_ownEquipValues), std::end(m_ownEquipValues), 0);
    int32_t sum = 0;
    // The host's cell count is capped by the array size, because i indexes m_ownEquipValues as
    // well as the container.
    const int cells = std::min(equipped->GetCellCount(), gw::kEquippedPositions);
    for (int i = 0; i < cells; ++i) {
        if (IItemView* view = equipped->GetView(i)) {
            m_ownEquipValues[i] = GetItemValue(view, 1, -1);
            Add(sum, m_ownEquipValues[i]);
        }
    }
    return sum;
}

int GW_THISCALL Self::GetSkillsValue()
{
    int32_t sum = 0;
    // Category 1 is not in the list, so it adds nothing to the skill part of either player.
    for (int category : kSkillCategories)
        Add(sum, GetCategoryValue(category, true));
    return sum;
}

int GW_THISCALL Self::GetCategoryValue(int category, bool self)
{
    // Without the provider both players' categories count 0, even though the inspected way reads
    // the record and not the provider.
    if (!m_pProvider)
        return 0;
    return self ? OwnCategoryValue(category) : InspectedCategoryValue(category);
}

int Self::OwnCategoryValue(int category)
{
    // The switch picks the buffer and the number of rows that category keeps. An unknown category
    // returns before the provider is asked.
    gw::CategoryRow* rows = nullptr;
    int limit = 0;
    switch (category) {
    case 0: rows = m_rows0; limit = 18; break;
    case 1: rows = m_rows1; limit = 8; break;
    case 2: rows = m_rows2; limit = 19; break;
    case 3: rows = m_rows3; limit = 9; break;
    case 6: rows = m_rows6; limit = 80; break;
    case 10:
    case 11:
    case 12: rows = m_rowsShared; limit = 128; break;
    default: return 0;
    }
    static_assert(gw::kCategoryRowCapacity >= 128, "the scratch buffer holds the largest category");

    // The scratch buffer is cleared so that rows left from another category can't be taken for
    // this one's if the provider reports more than it wrote.
    std::memset(m_scratchRows, 0, sizeof(m_scratchRows));
    const int reported = m_pProvider->FillCategoryRows(category, m_scratchRows, &m_providerOut);
    // The provider's count is not used as it stands: a negative one becomes 0 and a large one is
    // cut. If category 3 reports 12 rows, 9 are kept and counted.
    const int n = std::clamp(reported, 0, limit);
    // The whole buffer is cleared, not just n rows, so rows from an earlier and longer list don't
    // linger behind the new ones.
    std::memset(rows, 0, sizeof(gw::CategoryRow) * limit);
    std::memcpy(rows, m_scratchRows, sizeof(gw::CategoryRow) * n);

    int32_t sum = 0;
    for (int i = 0; i < n; ++i) {
        gw::CategoryRow& row = rows[i];
        // The row is a reference into the category's own buffer, so writing second keeps the row's
        // value beside its key. Categories 0, 1 and 6 count first directly, 2 and 3 translate it
        // through a table, and 10 to 12 add it without storing it again.
        switch (category) {
        case 0:
        case 1:
        case 6:
            row.second = row.first;
            Add(sum, row.first);
            break;
        case 2:
            if (IDataTable* table = m_tables[kSkill2Table]) {
                // The key is two bytes wide and the value follows it directly, which is why 2
                // appears both as key size and as offset. Category 3 does the same with a one-byte
                // key. A key without a row adds nothing.
                if (const unsigned char* found = table->FindRow(row.first, 2)) {
                    row.second = ReadField<int32_t>(found, 2);
                    Add(sum, row.second);
                }
            }
            break;
        case 3:
            if (IDataTable* table = m_tables[kSkill3Table]) {
                if (const unsigned char* found = table->FindRow(row.first, 1)) {
                    row.second = ReadField<int32_t>(found, 1);
                    Add(sum, row.second);
                }
            }
            break;
        default: // 10, 11, 12
            Add(sum, row.first);
            break;
        }
    }
    // Category 1 is asked for its rows: they are stored in m_rows1, but the answer for the own
    // character is 0.
    return category == 1 ? 0 : sum;
}

const unsigned char* Self::InspectedRecord()
{
    // The record is fetched anew for each use and not stored, so a change of the inspected player
    // is picked up at the next call. Null means that nobody is being inspected or the info system
    // is missing.
    return m_pInfo ? static_cast<const unsigned char*>(m_pInfo->GetInspectedPlayer()) : nullptr;
}

// The inspected player's skill map belongs to the host: categories are only looked up, and one the map
// lacks counts as an empty list.
int Self::InspectedCategoryValue(int category)
{
    const unsigned char* record = InspectedRecord();
    if (!record)
        return 0;
    if (category < 0 || category > 16)
        return 0;
    if (gw::inspectedSkillNodeCount(record) <= 0)
        return 0;
    const gw::InspectedSkillNode* node = gw::findInspectedSkillNode(record, category);
    const int entries = (node && node->entries) ? std::max<int32_t>(node->entryCount, 0) : 0;
    // Category 6 goes on without entries because its answer is a field of the record. Leaving it
    // out of this test would give 0 for a player whose map has nodes but none for category 6.
    if (entries == 0 && category != 6)
        return 0;

    int32_t s = 0;
    for (int i = 0; i < entries; ++i)
        Add(s, node->entries[i].value);

    switch (category) {
    case 0:
    case 1: {
        // Here the number of entries is added to the sum of their values. Entries of 4, 5 and 6
        // give 3 + 15 = 18, where the own character's category 0 would count 15.
        int32_t answer = entries;
        Add(answer, s);
        return answer;
    }
    case 2:
    case 3: {
        IDataTable* table = m_tables[category == 2 ? kSkill2Table : kSkill3Table];
        // The same two tables as for the own character. The key width is also the offset of the
        // value, as the value follows the key.
        const int keyBytes = category == 2 ? 2 : 1;
        int32_t answer = 0;
        if (table)
            for (int i = 0; i < entries; ++i)
                if (const unsigned char* row = table->FindRow(node->entries[i].value, keyBytes))
                    Add(answer, ReadField<int32_t>(row, keyBytes));
        return answer;
    }
    case 6:
        return ReadField<int32_t>(record, kInspectedCategory6);
    default:
        return s;
    }
}

int GW_THISCALL Self::GetPetsValue()
{
    IItemContainer* pets = SystemContainer(gw::ContainerId::PetBag);
    if (!pets)
        return 0;
    int32_t sum = 0;
    const int cells = pets->GetCellCount();
    for (int i = 0; i < cells; ++i) {
        // The partial sums are thrown away here, since the pet part of the total needs the answer
        // alone. The call still refreshes the summaries of the own pets.
        int a = 0, b = 0, c = 0;
        Add(sum, GetPetValueByIndex(i, &a, &b, &c));
    }
    return sum;
}

int Self::GetContainerItemsValue()
{
    if (!m_pItemLogic || !m_pItemLogic->GetItemSystem())
        return 0;
    // Cleared before the container is looked up, so if the container has gone the detail rows show
    // zeros and not the parts of items held before.
    std::memset(m_breakdowns, 0, sizeof(m_breakdowns));
    IItemContainer* cells = SystemContainer(gw::ContainerId::CapabilityCells);
    if (!cells)
        return 0;
    int32_t sum = 0;
    const int count = std::min(cells->GetCellCount(), gw::kInspectedEntries);
    for (int i = 0; i < count; ++i)
        if (IItemView* view = cells->GetView(i))
            Add(sum, GetContainerItemValue(view, i));
    return sum;
}

int GW_THISCALL Self::RefreshAll()
{
    // The total comes first and then both trees. This is the one path that rebuilds the two trees
    // together.
    Recalculate();
    BuildDetailTree(true);
    BuildDetailTree(false);
    return 0;
}

// ---- values of one item or pet ----

// A row of a table read by index; an index outside the table is no row.
bool Self::NamedRowValue(NamedTable table, int64_t index, int32_t& value)
{
    // The value is written only on success. Callers set it to 0 beforehand and may then ignore the
    // result, because a missing row leaves that 0 in place.
    IDataTable* t = m_tables[table];
    // The negative test matters because several callers pass a byte or grade minus one, which is
    // -1 for 0.
    if (!t || index < 0 || index >= t->GetRowCount())
        return false;
    const unsigned char* row = t->GetRowAt(static_cast<int>(index));
    if (!row)
        return false;
    value = ReadField<int32_t>(row, 1);
    return true;
}

// The tail digits of an id: three of them for the families 349, 388 and 389, two otherwise.
static int32_t LevelPart(int32_t id)
{
    // For 34900123 the quotient is 349, so three digits are taken and the answer is 123. For
    // 20000123 the quotient is 200 and the answer is 23.
    const int32_t q = id / 100000;
    return (q == 349 || q == 388 || q == 389) ? id % 1000 : id % 100;
}

// (value - 1) / divisor * 10 + 1 in double precision, cut toward zero. Each step is stored as a double so
// that the x87 unit's wider registers give the same answer as the double arithmetic.
int Self::StarValue(int attribute, int value)
{
    if (!m_pItemLogic)
        return 0;
    const int d = m_pItemLogic->GetAttrDivisor(attribute);
    // A divisor of 0 is answered with 0 before the division, which would otherwise give an
    // infinity or a NaN to convert to int.
    if (d == 0)
        return 0;
    // With a value of 8 and a divisor of 4 the steps are 1.75, 17.5 and 18.5, and the cut gives
    // 18. The fraction must survive until the end: an integer division would give 1, 10 and 11.
    volatile double quotient = (static_cast<double>(value) - 1.0) / static_cast<double>(d);
    volatile double scaled = quotient * 10.0;
    volatile double star = scaled + 1.0;
    return gw::lua::ToInt(star);
}

int Self::CastAttributeValue(const unsigned char* tmpl, const unsigned char* eq, int k, IDataTable* ranges,
                             IDataTable* values)
{
    // The record holds the attribute's final number, not its share of the range. The method works
    // backwards: it finds the range's base for this attribute, then the percentage of the base
    // that gives the stored number.
    const gw::CastAttr attr = gw::castAttr(eq, k);
    const unsigned char* row = ranges->FindRow(gw::castRangeKey(tmpl, k), 4);
    if (!row)
        return 0;
    // The -1 marks "not found". Entries with a base of 0 or less are passed over, so a base that
    // is found is positive, and the first match wins.
    int base = -1;
    for (int i = 0; i < gw::CastRange::EntryCount; ++i) {
        const gw::CastRangeEntry entry = gw::castRangeEntry(row, i);
        if (entry.attributeId == attr.attributeId && entry.base > 0) {
            base = entry.base;
            break;
        }
    }
    if (base < 0)
        return 0;
    const int rows = values->GetRowCount();
    for (int r = 0; r < rows; ++r) {
        const unsigned char* valueRow = values->GetRowAt(r);
        if (!valueRow)
            continue;
        const int percent = ReadField<uint8_t>(valueRow, 0);
        // The product is cut like any integer division, and the stored number has to equal the cut
        // result. A base of 200 with 15 percent matches 30, and a base of 33 with 50 percent
        // matches 16, not 16.5. The first matching row decides.
        if (base * percent / 100 == attr.value)
            return ReadField<int32_t>(valueRow, 1);
    }
    return 0;
}

void Self::AddGemValue(int32_t& value, int32_t gemTypeId, bool counts)
{
    if (!m_pItemLogic)
        return;
    const unsigned char* gem = m_pItemLogic->GetTemplate(gemTypeId);
    if (!gem)
        return;
    int32_t gemValue = 0;
    // A gem's value depends on its level alone. The counts flag comes from the item that holds the
    // gem, so gems in an item that doesn't count add nothing.
    if (NamedRowValue(kGemTable, gw::gemLevel(gem), gemValue) && counts)
        Add(value, gemValue);
}

// The flag does not change the answer.
int GW_THISCALL Self::GetItemValue(IItemView* view, int /*flag*/, int petIndex)
{
    IItem* item = HeldItem(view);
    if (!item)
        return 0;
    // May be null for an item without an equipment part. Each later use is guarded, and such an
    // item can still earn the grade and row parts.
    const unsigned char* eq = item->GetEquipData();
    // A timed item that has run out is worth nothing; a view without a record is not timed.
    const unsigned char* data = view->GetItemData();
    if (data && ReadField<uint8_t>(data, ItemCap::Timed) != 0 && ReadField<int32_t>(data, ItemCap::Seconds) <= 0)
        return 0;
    const unsigned char* tmpl = item->GetTemplate();
    if (!tmpl)
        return 0;
    // This decides on the table parts, the enhancement byte and the gems. A positive count factor
    // is enough, and a template marked -1 counts without one.
    const bool counts = item->GetCountFactor() > 0 || ReadField<int32_t>(tmpl, TmplCap::AlwaysCounts) == -1;

    int32_t partA = 0, partB = 0, partC = 0;
    // Grade 1 reads row 0, and grade 0 reads no row. The grade is widened before the subtraction
    // so that the smallest int can't overflow.
    const bool hasA = NamedRowValue(kGradeTable, static_cast<int64_t>(item->GetGrade()) - 1, partA);
    const bool hasB = NamedRowValue(kRowTable, item->GetRowIndex(), partB);
    const bool hasC = eq && NamedRowValue(kLevelTable, gw::levelByte(eq), partC);
    // Shared by the player and the pet branch so that both count the same parts. The enhancement
    // byte is signed and is added whenever the item has an equipment part, with or without table
    // rows.
    auto addTableParts = [&](int32_t& value) {
        if (hasA)
            Add(value, partA);
        if (hasB)
            Add(value, partB);
        if (hasC)
            Add(value, partC);
        if (eq)
            Add(value, ReadField<int8_t>(eq, EquipCap::Enhance));
    };

    int32_t value = 0;
    if (petIndex < 0) {
        const int pos = item->GetEquipPos();
        // An item whose position is out of range earns nothing in this branch, but its gems are
        // still counted at the end of the method.
        if (pos >= 0 && pos < gw::kEquippedPositions) {
            if (counts)
                addTableParts(value);
            if (!eq)
                return value;
            // Cast attributes, embroidery and the embroidery key count whatever the count factor.
            const int casts = ReadField<int8_t>(eq, gw::Equip::CastAttrCount);
            // The two tables are fetched only if the item has cast attributes, and both are
            // needed: with one missing these attributes count 0. CastAttributeValue uses them
            // without a test of its own.
            IDataTable* ranges = casts > 0 ? ResourceTable(gw::kCastRangeTable) : nullptr;
            IDataTable* castValues = casts > 0 ? ResourceTable(kCastValueTable) : nullptr;
            if (ranges && castValues)
                for (int k = 0; k < casts && k < gw::kMaxCastAttrs; ++k)
                    Add(value, CastAttributeValue(tmpl, eq, k, ranges, castValues));
            const int holes = gw::embroideryHoleCount(eq);
            for (int j = 0; j < holes; ++j) {
                const gw::EmbroiderHole hole = gw::embroiderHole(eq, j);
                // A hole counts only with an index of 0 to 2 and state 2. Its value goes through
                // StarValue, so it depends on the divisor of its attribute.
                if (m_pItemLogic && hole.index >= 0 && hole.index <= 2 && hole.state == 2)
                    Add(value, StarValue(hole.attribute, hole.value));
            }
            // An id of 0 means that there is no key to look up. The value follows the four-byte
            // key in the row.
            if (const int32_t embroidery = gw::embroideryId(eq)) {
                if (IDataTable* table = ResourceTable(kEmbroideryTable))
                    if (const unsigned char* row = table->FindRow(embroidery, 4))
                        Add(value, ReadField<int32_t>(row, 4));
            }
        }
    } else if (petIndex < gw::kInspectedEntries) {
        // An item on a pet earns the table parts and gems. Cast attributes and embroidery are not
        // counted for it, and the last position that counts is 13.
        const int pos = item->GetEquipPos();
        if (pos >= 0 && pos <= 13 && counts)
            addTableParts(value);
    }

    if (eq) {
        const int gems = gw::gemCount(eq);
        for (int g = 0; g < gems; ++g)
            AddGemValue(value, gw::gemEntry(eq, g).gemTypeId, counts);
    }
    return value;
}

int GW_THISCALL Self::GetItemKindValue(IItemView* view, int flag)
{
    if (!view)
        return 0;
    // GetPetValue calls this method for the pet's equipment, and this method calls GetPetValue for
    // a view of kind Pet. The loop between the two is broken by m_petDepth.
    const int kind = view->GetKind();
    switch (kind) {
    case gw::ItemKind::Equipment:
        return GetItemValue(view, flag, -1);
    case gw::ItemKind::Pet: {
        int a = 0, b = 0, c = 0;
        return GetPetValue(view, &a, &b, &c, flag);
    }
    case gw::ItemKind::Gem: {
        if (!m_pItemLogic)
            return 0;
        // The view's template gives the type id, and the level is then read from the template that
        // the item logic holds for that id, as AddGemValue does for a gem set in an item.
        const unsigned char* gem = m_pItemLogic->GetTemplate(gw::templateTypeId(view->GetTemplate()));
        int32_t value = 0;
        return (gem && NamedRowValue(kGemTable, gw::gemLevel(gem), value)) ? value : 0;
    }
    // These kinds are listed so that they answer 0 at once and don't reach the default branch,
    // which would judge them by use class and code.
    case 8:
    case 13:
        return 0;
    case gw::ItemKind::Material: {
        const unsigned char* tmpl = view->GetTemplate();
        // Valued by the same rules as an item lying in container 30. The cell is given as -1, so
        // no cell's breakdown is overwritten.
        if (tmpl && gw::useClass(tmpl) == 70 && gw::useCode(tmpl) == 196)
            return GetContainerItemValue(view, -1);
        return 0;
    }
    case 20: {
        IDataTable* levels = ResourceTable(kItemLevelTable);
        const unsigned char* data = view->GetItemData();
        const unsigned char* tmpl = view->GetTemplate();
        if (!levels || !data || !tmpl)
            return 0;
        const unsigned char* row = levels->FindRow(ReadField<int32_t>(tmpl, TmplCap::ItemLevelKey), 4);
        if (!row)
            return 0;
        const int level = ReadField<int8_t>(row, 0x8);
        // The level list has eight entries; a higher level counts nothing.
        if (level <= 0 || level > 8)
            return 0;
        // Level 5 with a bonus byte of 3 gives 6 + 3 * 2 = 12. The level test above keeps the
        // index between 0 and 7.
        return kLevelValues[level - 1] + ReadField<uint8_t>(data, ItemCap::BonusByte) * 2;
    }
    default: {
        const unsigned char* tmpl = view->GetTemplate();
        if (!tmpl)
            return 0;
        const unsigned char* data = view->GetItemData();
        if (gw::useClass(tmpl) == 67 && gw::useCode(tmpl) == 230) {
            if (!data)
                return 2;
            int32_t value = 2;
            // At most three pairs are read, and a negative count reads none because the loop
            // doesn't start.
            const int pairs = std::min<int>(ReadField<int8_t>(data, ItemCap::PairCount), 3);
            for (int j = 0; j < pairs; ++j) {
                const int a = ReadField<int8_t>(data, ItemCap::Pairs + 2 * j);
                const int b = ReadField<int8_t>(data, ItemCap::Pairs + 2 * j + 1);
                // The base of 2 stays even without pairs. Pairs (3, 4) and (1, 9) give 2 + 2 * 4 +
                // 0 * 9 = 10. The bytes are signed, so a pair can also lower the value.
                Add(value, (a - 1) * b);
            }
            return value;
        }
        if (gw::useClass(tmpl) == gw::kUseClassColon && gw::useCode(tmpl) == 212) {
            if (!data)
                return 0;
            return StarValue(ReadField<int8_t>(data, ItemCap::StarAttribute),
                             ReadField<int32_t>(data, ItemCap::StarAmount));
        }
        return 0;
    }
    }
}

int Self::GetContainerItemValue(IItemView* view, int cell)
{
    if (!view)
        return 0;
    const unsigned char* data = view->GetItemData();
    const unsigned char* tmpl = view->GetTemplate();
    if (!data || !tmpl)
        return 0;
    // Null when the item isn't in one of the cells, and then only the sum is made. Parts are
    // written only if the item has them, so the caller must have cleared the array, which
    // GetContainerItemsValue does.
    ContainerBreakdown* breakdown = (cell >= 0 && cell < gw::kInspectedEntries) ? &m_breakdowns[cell] : nullptr;

    int32_t sum = 0;
    const int gradeByte = ReadField<int8_t>(tmpl, TmplCap::ContainerGrade);
    // Grades outside 0 to 4 are skipped, as the list has five entries. Grades 0 and 1 are valid
    // but worth 0.
    if (gradeByte >= 0 && gradeByte <= 4) {
        Add(sum, kGradeValues[gradeByte]);
        if (breakdown)
            breakdown->gradePart = kGradeValues[gradeByte];
    }
    const int32_t bytePart = ReadField<uint8_t>(data, ItemCap::ByteValue);
    Add(sum, bytePart);
    if (breakdown)
        breakdown->bytePart = bytePart;
    const int32_t levelId = ReadField<int32_t>(data, ItemCap::LevelId);
    // An id of 0 or less has no level part. Otherwise the part is the id's last two or three
    // digits, as LevelPart decides by family.
    if (levelId > 0) {
        const int32_t levelPart = LevelPart(levelId);
        Add(sum, levelPart);
        if (breakdown)
            breakdown->levelPart = levelPart;
    }
    IDataTable* keys = m_tables[kContainerKeyTable];
    const int keyCount = ReadField<uint8_t>(data, ItemCap::KeyCount);
    if (keys && keyCount > 0) {
        int32_t keyPart = 0;
        // The count is a byte and could say up to 255. MaxKeys ends the loop at the last key that
        // fits in the item record.
        for (int j = 0; j < keyCount && j < ItemCap::MaxKeys; ++j) {
            const int32_t key = ReadField<int32_t>(data, ItemCap::Keys + 4 * j);
            if (!keys->FindRow(key, 4))
                continue;
            // The key must exist in the table, but its worth comes from its hundreds digit. Key
            // 5312 has the digit 3 and adds 5. A digit of 0 or above 4 adds nothing.
            const int h = (key % 1000) / 100;
            if (h >= 1 && h <= 4)
                keyPart += kKeyValues[h - 1];
        }
        Add(sum, keyPart);
        if (breakdown)
            breakdown->keyPart = keyPart;
    }
    return sum;
}

// The flag is not read.
int GW_THISCALL Self::GetPetValue(IItemView* view, int* a, int* b, int* c, int /*flag*/)
{
    if (!view || !m_pResourceMgr)
        return 0;
    // If the view, the resource manager or the record is missing, the method returns before it
    // writes the outputs, so callers set a, b and c to 0 first.
    const unsigned char* data = view->GetItemData();
    if (!data)
        return 0;
    int outA = 0, outB = 0, outC = 0;
    // Called twice: once with zeros, so the later early returns leave defined outputs, and once
    // with the final sums. Each pointer may be null.
    auto publish = [&]() {
        if (a)
            *a = outA;
        if (b)
            *b = outB;
        if (c)
            *c = outC;
    };
    publish();
    if (!m_pPetManager)
        return 0;

    const int slot = ReadField<int8_t>(data, ItemCap::PetSlot);
    bool own = false;
    // A pet met again inside an own pet's equipment is valued as a stranger: it cannot recurse.
    if (slot >= 0 && slot < gw::kInspectedEntries && m_petDepth == 0) {
        // The slot byte alone doesn't prove ownership, because any pet record carries one. The pet
        // in that slot must also have the view's uid, or the view is valued as a stranger's and
        // its equipment is left out.
        IPet* pet = m_pPetManager->GetPet(slot, 0);
        own = pet && pet->GetUid() == view->GetUid();
    }

    IDataTable* pets = ResourceTable(kPetTable);
    // The pet's type must have a row, since the level bands and one fixed part come from it.
    // Without the row the value is 0 and no summary is written.
    const unsigned char* petRow = pets ? pets->FindRow(view->GetTypeId(), 4) : nullptr;
    if (!petRow)
        return 0;

    int raised = 0, learned = 0;
    for (int j = 0; j < ItemCap::PetSkills; ++j) {
        const int flagByte = ReadField<uint8_t>(data, ItemCap::PetSkillFlag + ItemCap::PetSkillStride * j);
        const int32_t id = ReadField<int32_t>(data, ItemCap::PetSkillId + ItemCap::PetSkillStride * j);
        // A slot counts as learned with a flag of 1 and a positive id, and as raised when the id's
        // tail digits are 2 or more. An id ending in 01 is learned but not raised.
        if (flagByte == 1 && id > 0) {
            ++learned;
            if (LevelPart(id) >= 2)
                ++raised;
        }
    }

    PetCapabilitySummary s{};
    const int32_t level = ReadField<int16_t>(data, ItemCap::PetLevel);
    const int band = level < 40 ? PetRow::BandBelow40 : level < 70 ? PetRow::BandBelow70 : PetRow::BandFrom70;
    const int32_t g = ReadField<int32_t>(petRow, band);
    // The row's field for this level band is treated like one more skill id. A tail of 2 or more
    // counts as a raised skill, and another nonzero id as an extra one.
    const bool bonus = LevelPart(g) >= 2;

    s.skillCount = raised + (bonus ? 1 : 0);
    NamedRowValue(kPetSkillTable, s.skillCount, s.skillCountPart);
    // With four learned skills, three of them raised, and a band id ending in 01, the skill count
    // is 3 and the extras are 1 + 1 = 2. The count is turned into points by a table, while each
    // extra is worth one point.
    s.extraSkills = std::max(learned - raised, 0) + ((g != 0 && !bonus) ? 1 : 0);
    s.extraSkills2 = s.extraSkills;

    int32_t attributeSum = 0;
    for (int offset : ItemCap::PetAttributes)
        Add(attributeSum, ReadField<int32_t>(data, offset));
    s.attributeSum = attributeSum;
    if (IDataTable* ranges = m_tables[kRangeTable]) {
        // The first range that holds the sum; without one, the last row read.
        const int rows = ranges->GetRowCount();
        for (int i = 0; i < rows; ++i) {
            const unsigned char* row = ranges->GetRowAt(i);
            if (!row)
                continue;
            // The value is stored before the test. That is how the last row read remains in force
            // when no range holds the sum. Both ends of a range belong to it.
            s.rangePart = ReadField<int32_t>(row, 8);
            if (ReadField<int32_t>(row, 0) <= attributeSum && attributeSum <= ReadField<int32_t>(row, 4))
                break;
        }
    }

    s.petRowPart = ReadField<int32_t>(petRow, PetRow::RowValue);
    s.level = s.level2 = level;
    s.tenPart = ReadField<int8_t>(data, ItemCap::PetTenByte) * 10;
    // Cut toward zero, so 47 adds 9.
    s.fifthPart = ReadField<int16_t>(data, ItemCap::PetFifth) / 5;
    // The count is a signed byte: above five it is cut, and below zero the loop doesn't run. Each
    // entry adds its last two digits, so 1534 adds 34.
    const int remainders = std::min<int>(ReadField<int8_t>(data, ItemCap::PetRemainderCount), ItemCap::PetMaxRemainders);
    for (int j = 0; j < remainders; ++j)
        Add(s.remainderPart,
            ReadField<int32_t>(data, ItemCap::PetRemainders + ItemCap::PetRemainderStride * j) % 100);

    s.hRow = static_cast<int32_t>(ReadField<uint8_t>(data, ItemCap::PetHByte)) - 1;
    s.iRow = ReadField<uint8_t>(data, ItemCap::PetIByte);
    NamedRowValue(kPetHTable, s.hRow, s.hPart);
    NamedRowValue(kPetITable, s.iRow, s.iPart);

    // The weights are 0, 2 and 4, so the first byte is read but adds nothing. Bytes 10, 5 and 7
    // give 0 + 10 + 28 = 38.
    const int weighted = std::min<int>(ReadField<uint8_t>(data, ItemCap::PetWeightedCount), 3);
    for (int j = 0; j < weighted; ++j)
        s.bytePart += ReadField<uint8_t>(data, ItemCap::PetWeighted + j) * kByteWeights[j];

    if (own) {
        // The depth is raised around the whole loop, so a pet found among the six pieces takes the
        // stranger's path: it doesn't value equipment again and can't overwrite the summary being
        // built. The raise and the drop must stay paired, with no return between them.
        ++m_petDepth;
        for (int e = 0; e < 6; ++e)
            Add(s.equipmentPart, GetItemKindValue(m_pPetManager->GetPetEquipment(slot, e), 0));
        --m_petDepth;
    }

    outA = 0;
    outB = s.skillCountPart;
    Add(outB, s.extraSkills);
    Add(outB, s.remainderPart);
    outC = level;
    Add(outC, s.tenPart);
    Add(outC, s.fifthPart);
    Add(outC, s.equipmentPart);
    publish();

    (own ? m_petSummaries[slot] : m_scratchSummary) = s;

    // Twelve parts make the value. DrawRowDetail groups the same twelve into its three lines, so a
    // part added here has to join one of those lines too, or the numbers shown stop adding up to
    // the pet's row.
    int32_t value = s.skillCountPart;
    for (int32_t part : {s.extraSkills, s.rangePart, s.petRowPart, level, s.tenPart, s.fifthPart, s.remainderPart,
                         s.hPart, s.iPart, s.bytePart, s.equipmentPart})
        Add(value, part);
    return value;
}

int GW_THISCALL Self::GetPetValueByIndex(int index, int* a, int* b, int* c)
{
    IItemContainer* pets = SystemContainer(gw::ContainerId::PetBag);
    // The index is a cell of the pet bag and is checked against the bag's size. On this return and
    // for an empty cell the outputs are left as the caller set them.
    if (!pets || index < 0 || index >= pets->GetCellCount())
        return 0;
    IItemView* view = pets->GetView(index);
    return view ? GetPetValue(view, a, b, c, 1) : 0;
}

int Self::GetInspectedEquipmentValue()
{
    const unsigned char* record = InspectedRecord();
    if (!record)
        return 0;
    // Cleared first because positions without a view are skipped, and a value from the player
    // inspected before would otherwise stay in the detail row.
    std::fill(std::begin(m_inspectedEquipValues), std::end(m_inspectedEquipValues), 0);
    int32_t sum = 0;
    for (int i = 0; i < gw::kEquippedPositions; ++i) {
        if (IItemView* view = gw::inspectedEquipView(record, i)) {
            // The inspected player's items go through the same valuation as the own ones, so both
            // follow the same rules.
            m_inspectedEquipValues[i] = GetItemValue(view, 1, -1);
            Add(sum, m_inspectedEquipValues[i]);
        }
    }
    return sum;
}

int Self::GetInspectedSkillsValue()
{
    int32_t sum = 0;
    for (int category : kSkillCategories)
        Add(sum, GetCategoryValue(category, false));
    return sum;
}

// ---- the detail trees ----

void Self::BuildDetailTree(bool own)
{
    // Stands in for the summary when nobody is inspected: its fields read as 0, so the code below
    // needs no test for a missing record.
    static const unsigned char kNoSummary[gw::InspectedSummary::Size] = {};
    const unsigned char* record = own ? nullptr : InspectedRecord();
    const unsigned char* s = record ? gw::inspectedSummary(record) : kNoSummary;
    CapabilityTree& tree = own ? m_ownTree : m_inspectedTree;
    tree.Clear();

    int32_t base, equipment, skills, pets;
    if (own) {
        // The own parts are computed again and not taken from m_total. That also refreshes the
        // caches for the detail rows, so the tree is consistent even when it is built without a
        // Recalculate.
        base = GetBaseValue();
        equipment = GetEquipmentValue();
        skills = GetSkillsValue();
        pets = GetPetsValue();
    } else {
        // For an inspected player the base comes from finished numbers in the summary. The last
        // part is a single unsigned byte, unlike the four int32 fields before it.
        base = ReadField<int32_t>(s, gw::InspectedSummary::LevelPart);
        for (int offset : {gw::InspectedSummary::PartB, gw::InspectedSummary::PartC, gw::InspectedSummary::PartD})
            Add(base, ReadField<int32_t>(s, offset));
        Add(base, ReadField<uint8_t>(s, gw::InspectedSummary::PartE));
        equipment = GetInspectedEquipmentValue();
        skills = GetInspectedSkillsValue();
        pets = 0;
        const int petCount = gw::summaryPetCount(s);
        // The inspected pets can't be valued from items here. Their three summary lines are added
        // instead, the same lines that the detail row draws.
        for (int k = 0; k < petCount; ++k)
            for (int line = 0; line < 3; ++line)
                Add(pets, gw::summaryPetLine(s, k, line));
    }
    // The order of the calls is the order on screen, because ListChildRows returns children as
    // they were appended. Detail rows carry the value 0, since their numbers are drawn from the
    // caches or the summary.
    tree.Append(-1, 1, 1, nullptr, 0, base, 0);
    tree.Append(1, 10, 2, nullptr, 0, 0, 0);
    tree.Append(-1, 100, 1, nullptr, 0, equipment, 0);
    tree.Append(100, 110, 2, nullptr, 0, 0, 0);
    tree.Append(-1, 200, 1, nullptr, 0, skills, 0);
    tree.Append(200, 210, 2, nullptr, 0, 0, 0);
    tree.Append(-1, 300, 1, nullptr, 0, pets, 0);

    if (m_pItemLogic && m_pItemLogic->GetItemSystem()) {
        // k numbers the rows and i the slots. If slot 1 is empty, the pet in slot 2 gets row 320
        // with index 2, so ids stay without gaps while the index still finds the right summary.
        int k = 0;
        if (own) {
            IItemContainer* petBag = SystemContainer(gw::ContainerId::PetBag);
            const int n = petBag ? petBag->GetCellCount() : 0;
            for (int i = 0; i < n && i < gw::kInspectedEntries; ++i) {
                IPet* pet = m_pPetManager ? m_pPetManager->GetPet(i, 0) : nullptr;
                if (!pet)
                    continue;
                const unsigned char* nameRecord = pet->GetNameRecord();
                const char* name = nameRecord ? reinterpret_cast<const char*>(nameRecord + kPetNameOffset) : nullptr;
                int a = 0, b = 0, c = 0;
                const int32_t value = GetPetValueByIndex(i, &a, &b, &c);
                tree.Append(300, 310 + 10 * k, 1, name, kNoLimit, value, i);
                tree.Append(310 + 10 * k, 311 + 10 * k, 2, nullptr, 0, 0, i);
                ++k;
            }
        } else {
            const int n = gw::summaryPetCount(s);
            for (int i = 0; i < n; ++i) {
                int32_t value = 0;
                for (int line = 0; line < 3; ++line)
                    Add(value, gw::summaryPetLine(s, i, line));
                tree.Append(300, 310 + 10 * k, 1, gw::summaryPetName(s, i), gw::InspectedSummary::PetNameSize, value,
                            i);
                tree.Append(310 + 10 * k, 311 + 10 * k, 2, nullptr, 0, 0, i);
                ++k;
            }
        }
    }

    int32_t containerPart = 0;
    if (own) {
        containerPart = GetContainerItemsValue();
    } else {
        const int n = gw::summaryContainerCount(s);
        for (int k = 0; k < n; ++k)
            for (int part = 0; part < 4; ++part)
                Add(containerPart, gw::summaryContainerPart(s, k, part));
    }
    // Appended after the pet rows so that the container part comes last among the top rows.
    tree.Append(-1, 400, 1, nullptr, 0, containerPart, 0);

    if (!m_pItemLogic)
        return;
    if (own) {
        // Names come from this container and values from the item system's own one, both read at
        // the same cell number. If the second is missing, the rows still appear with a value of 0.
        IItemContainer* shown = m_pItemLogic->GetContainer(gw::ContainerId::CapabilityCells);
        if (!shown)
            return;
        IItemContainer* held = SystemContainer(gw::ContainerId::CapabilityCells);
        int m = 0;
        const int cells = std::min(shown->GetCellCount(), gw::kInspectedEntries);
        for (int i = 0; i < cells; ++i) {
            IItemView* view = shown->GetView(i);
            if (!view)
                continue;
            const unsigned char* tmpl = view->GetTemplate();
            const char* name = tmpl ? reinterpret_cast<const char*>(tmpl + TmplCap::Name) : nullptr;
            // An empty cell in the valued container gives 0. The call writes the cell's breakdown
            // once more, with i as the cell and not the row counter m.
            const int32_t value = held ? GetContainerItemValue(held->GetView(i), i) : 0;
            tree.Append(400, 410 + 10 * m, 1, name, kNoLimit, value, i);
            tree.Append(410 + 10 * m, 411 + 10 * m, 2, nullptr, 0, 0, i);
            ++m;
        }
    } else {
        // The summary's list has no gaps to skip, so the list position serves both as row number
        // and as index.
        const int n = gw::summaryContainerCount(s);
        for (int i = 0; i < n; ++i) {
            int32_t value = 0;
            for (int part = 0; part < 4; ++part)
                Add(value, gw::summaryContainerPart(s, i, part));
            tree.Append(400, 410 + 10 * i, 1, gw::inspectedContainerName(record, i), gw::Inspected::ContainerNameSize,
                        value, i);
            tree.Append(410 + 10 * i, 411 + 10 * i, 2, nullptr, 0, 0, i);
        }
    }
}

int Self::ListChildRows(int32_t parent, int32_t out[8], int controlId) const
{
    const CapabilityTree& tree = TreeFor(controlId);
    int n = 0;
    // The loop also stops at the record's limit of children, which keeps out within its eight
    // entries. A parent of -1 lists the top rows.
    for (int i = 0; i < tree.count && n < UiRec::LayoutMaxChildren; ++i)
        if (tree.rows[i].parent == parent)
            out[n++] = tree.rows[i].id;
    return n;
}

// The row, then its parents up to the top, at most 63 ids (the caller adds the terminator).
int Self::BuildRowPath(int32_t id, int controlId, int32_t out[64]) const
{
    const CapabilityTree& tree = TreeFor(controlId);
    const CapabilityRow* row = tree.Find(id);
    int n = 0;
    if (row) {
        out[n++] = row->id;
        // Row 311 gives 311, 310, 300 and stops there, because 300 has the parent -1. The limit
        // leaves room for the terminator, and a parent that is not in the tree ends the walk after
        // its id.
        while (row && row->parent != -1 && n < UiRec::PathMaxIds) {
            out[n++] = row->parent;
            row = tree.Find(row->parent);
        }
    }
    return n;
}

// ---- callbacks ----

static bool IsTreeControl(int id) { return id == kOwnTree || id == kInspectedTree; }

int Self::AnswerRowPath(UiRecord record, IUiControl* control)
{
    // The count is zeroed before the control is checked, so a control that isn't ours gets an
    // empty path along with the answer 0.
    record.SetInt(UiRec::PathCount, 0);
    const int controlId = control->GetId();
    if (!IsTreeControl(controlId))
        return 0;
    int32_t path[64];
    const int n = BuildRowPath(record.Int(UiRec::ControlId), controlId, path);
    record.WriteTreePath(path, n);
    return 1;
}

int Self::AnswerRowLayout(UiRecord record, IUiControl* control)
{
    const int controlId = control->GetId();
    if (!IsTreeControl(controlId))
        return 0;
    const int32_t id = record.Int(UiRec::ControlId); // the row id comes first in this record
    // Sizes depend on the row id alone. These three defaults serve the rows the switch doesn't
    // name, such as the detail rows, so a new kind of row that needs another size must be added
    // below.
    int indent = 0, width = 243, height = 33;
    switch (id) {
    case 1: height = 101; break;
    case 100: height = 138; break;
    case 200: height = 55; break;
    case 300:
    case 400: indent = 28; width = 212; height = 33; break;
    case 310: case 320: case 330: case 340: case 350: case 360: width = 212; height = 66; break;
    case 410: case 420: case 430: case 440: case 450: width = 212; height = 77; break;
    default: break;
    }
    record.SetInt(UiRec::LayoutIndent, indent);
    record.SetInt(UiRec::LayoutZero, 0);
    record.SetInt(UiRec::LayoutWidth, width);
    record.SetInt(UiRec::LayoutHeight, height);
    int32_t children[UiRec::LayoutMaxChildren];
    const int n = ListChildRows(id, children, controlId);
    record.SetInt(UiRec::LayoutChildCount, n);
    for (int i = 0; i < n; ++i)
        record.SetInt(UiRec::LayoutChildren + 4 * i, children[i]);
    return 1;
}

int Self::AnswerCellQuery(UiRecord record)
{
    // The total cell is refused, so the host doesn't see it as answered. Rows and the effect cell
    // are marked as answered.
    if (!IsTreeControl(record.Int(UiRec::ControlId)) || record.Int(UiRec::Cell) == kTotalCell)
        return 0;
    record.SetByte(UiRec::QueryAnswered, 1);
    return 1;
}

void Self::DrawImage(int image, int64_t x, int64_t y, int frame)
{
    if (m_images[image])
        m_images[image]->DrawFrame(Wrap(x), Wrap(y), frame);
}

void Self::DrawDigit(int64_t x, int64_t y, int32_t digit)
{
    IImage* strip = m_images[kDigitStrip];
    // The range test is what leaves out the negative digit of a negative total, and it guards
    // against a strip with fewer frames than ten.
    if (strip && digit >= 0 && digit < strip->GetFrameCount())
        strip->DrawFrame(Wrap(x), Wrap(y), digit);
}

void Self::DrawNumber(int64_t x, int64_t y, int32_t value)
{
    // The longest int, -2147483648, takes 11 characters and the terminator, so 16 bytes are
    // enough. The renderer is used without a test: the caller, DrawRowDetail, has already made it.
    char text[16];
    gw::FormatText(text, sizeof(text), "%d", value);
    m_pRenderer->DrawText(Wrap(x), Wrap(y), 30, 12, text, 12, 0, 0xFF000000u, 6);
}

void Self::DrawCapabilityCell(UiRecord record)
{
    const int controlId = record.Int(UiRec::DrawControl);
    if (!IsTreeControl(controlId))
        return;
    // Widened to 64 bits here so that the offsets added below can't overflow. The drawing helpers
    // wrap the result back to 32 bits.
    const int64_t x0 = record.Int(UiRec::DrawX);
    const int64_t y0 = record.Int(UiRec::DrawY);
    const int w = record.Int(UiRec::DrawWidth);
    const int h = record.Int(UiRec::DrawHeight);
    const int32_t rowId = record.Int(UiRec::DrawCell);

    if (rowId == kTotalCell) {
        if (controlId == kOwnTree) {
            const int n = m_digitCount;
            if (n < 10) {
                // Digits are 15 pixels wide and centred. For a width of 150 and four digits the
                // first is at x0 + 42 and the last at x0 + 87. A total of ten digits is not drawn.
                int64_t x = x0 + (int64_t{w} - 15 * n) / 2 - 3;
                for (int i = 0; i < n; ++i, x += 15)
                    DrawDigit(x, y0, m_digits[i]);
            }
        } else if (m_pInfo) {
            const unsigned char* inspected = InspectedRecord();
            int32_t v = inspected ? gw::inspectedTotal(inspected) : 0;
            // The digit count is counted, not taken from a logarithm (which misses near powers of ten).
            const int n = DecimalDigits(v);
            if (n > 0) {
                // This total comes as one number and is drawn from its last digit leftwards. For a
                // width of 150 and four digits it starts at x0 + 87 and ends at x0 + 42, the same
                // places the own total uses.
                int64_t x = x0 + (int64_t{w} + 15 * n) / 2 - 18;
                for (int drawn = 0; v > 0 && drawn < n; ++drawn, x -= 15, v /= 10)
                    DrawDigit(x, y0, v % 10);
            }
        }
        return;
    }
    if (rowId == kEffectCell) {
        if (m_pEffectMgr)
            m_pEffectMgr->DrawEffect(m_effectHandle, Wrap(x0 + w / 2), Wrap(y0 + h / 2));
        return;
    }

    const CapabilityRow* row = TreeFor(controlId).Find(rowId);
    if (!row)
        return;
    char text[16];
    gw::FormatText(text, sizeof(text), "%d", row->value);
    const bool own = controlId == kOwnTree;
    const int id = row->id;
    // Pet and container rows have ids ending in 0 and their detail rows in 1, so the last digit
    // separates a name row from its detail.
    const int units = id % 10;

    switch (id) {
    case 1:
    case 100:
    case 200:
    case 300:
    case 400: {
        // Indexed by id / 100, which is 0 for row 1 and 4 for row 400. Row 200 therefore draws
        // image 7.
        static constexpr int kIcons[5] = {3, 5, 7, 9, 12};
        DrawImage(kIcons[id / 100], x0 + 30, y0 + 6, 0);
        if (m_pRenderer)
            m_pRenderer->DrawText(Wrap(x0 + 107), Wrap(y0 + 9), 120, 12, text, 12, 0, 0xFF000000u, 6);
        break;
    }
    case 10:
    case 110:
    case 210:
        // Maps 10, 110 and 210 to the images 4, 6 and 8. The same quotient tells DrawRowDetail
        // which part to draw.
        DrawImage(4 + 2 * (id / 100), x0 + 47, y0, 0);
        DrawRowDetail(record, own, id / 100, 0);
        break;
    default:
        if (id > 300 && id < 400 && units == 0) {
            // The image itself is not drawn here, but the row's texts appear only while it is
            // loaded.
            if (m_images[kPetNameGate])
                DrawRowTexts(record, *row, text);
        } else if (id > 400 && id < 500 && units == 0) {
            DrawRowTexts(record, *row, text);
        } else if (id > 300 && id < 400) {
            DrawImage(kPetDetailBack, x0 + 30, y0, 0);
            DrawRowDetail(record, own, 3, row->index);
        } else if (id > 400 && id < 500) {
            DrawImage(kContainerDetailBack, x0 + 30, y0, 0);
            DrawRowDetail(record, own, 4, row->index);
        }
        break;
    }

    if (row->level == 1) {
        // Bit 0x10 of the flags tells that the row is open. If the marker for open rows isn't
        // loaded, the other marker is drawn in its place.
        const bool expanded = (record.Byte(UiRec::DrawFlags) & 0x10) != 0;
        DrawImage(expanded && m_images[kExpandedMarker] ? kExpandedMarker : kCollapsedMarker, x0 + 5, y0 + 6, 1);
    }
}

void Self::DrawRowTexts(UiRecord record, const CapabilityRow& row, const char* text)
{
    if (!m_pRenderer)
        return;
    const int64_t x0 = record.Int(UiRec::DrawX);
    const int64_t y0 = record.Int(UiRec::DrawY);
    const int w = record.Int(UiRec::DrawWidth);
    const int h = record.Int(UiRec::DrawHeight);
    m_pRenderer->DrawText(Wrap(x0 + 35), Wrap(y0), w, h, row.name, 12, 0, 0xFF874E15u, 4);
    m_pRenderer->DrawText(Wrap(x0 + 148), Wrap(y0), w, h, text, 12, 0, 0xFF874E15u, 4);
}

void Self::DrawRowDetail(UiRecord record, bool own, int kind, int index)
{
    if (!m_pRenderer)
        return;
    static const unsigned char kNoSummary[gw::InspectedSummary::Size] = {};
    const unsigned char* inspected = own ? nullptr : InspectedRecord();
    const unsigned char* s = inspected ? gw::inspectedSummary(inspected) : kNoSummary;
    const int64_t x0 = record.Int(UiRec::DrawX);
    const int64_t y0 = record.Int(UiRec::DrawY);
    // Guards the arrays used by the pet and container parts. The other parts don't use the index.
    const bool validIndex = index >= 0 && index < gw::kInspectedEntries;

    switch (kind) {
    case 0: {
        namespace S = gw::InspectedSummary;
        const int32_t parts[5] = {
            own ? m_levelPart : ReadField<int32_t>(s, S::LevelPart), own ? m_partB : ReadField<int32_t>(s, S::PartB),
            own ? m_partC : ReadField<int32_t>(s, S::PartC), own ? m_partD : ReadField<int32_t>(s, S::PartD),
            own ? m_partE : ReadField<uint8_t>(s, S::PartE)};
        static constexpr int kRows[5] = {4, 25, 46, 67, 88};
        for (int i = 0; i < 5; ++i)
            DrawNumber(x0 + 157, y0 + kRows[i], parts[i]);
        break;
    }
    case 1: {
        // Each slot from 0 to 13 appears once, so the order changes only the sequence of draw
        // calls. The place comes from the slot number: even slots go to the left column and odd
        // ones to the right. Slot 9 lands at x0 + 197, y0 + 84.
        static constexpr int kSlots[14] = {4, 6, 0, 2, 8, 10, 13, 1, 3, 9, 11, 12, 7, 5};
        const int32_t* values = own ? m_ownEquipValues : m_inspectedEquipValues;
        for (int slot : kSlots) {
            int32_t value = values[slot];
            // Slot 11 stands for the rings and ornaments that have no place of their own.
            if (slot == 11)
                for (int extra = 14; extra <= 18; ++extra)
                    Add(value, values[extra]);
            DrawNumber(x0 + 80 + 117 * (slot % 2), y0 + 4 + 20 * (slot / 2), value);
        }
        break;
    }
    case 2: {
        // Each number is asked for as it is drawn: the provider is called in the order of the texts.
        DrawNumber(x0 + 95, y0 + 3, GetCategoryValue(0, own));
        DrawNumber(x0 + 95, y0 + 24, GetCategoryValue(3, own));
        int32_t combined = GetCategoryValue(12, own);
        Add(combined, GetCategoryValue(11, own));
        Add(combined, GetCategoryValue(10, own));
        DrawNumber(x0 + 95, y0 + 45, combined);
        DrawNumber(x0 + 187, y0 + 3, GetCategoryValue(2, own));
        DrawNumber(x0 + 187, y0 + 24, GetCategoryValue(6, own));
        break;
    }
    case 3: {
        if (!validIndex)
            break;
        int32_t lines[3];
        if (own) {
            const PetCapabilitySummary& p = m_petSummaries[index];
            // The first line is the level alone, the second gathers the stat, table and equipment
            // parts, and the third holds the skill points. Together they contain each part of the
            // pet's value once.
            lines[0] = p.level;
            lines[1] = p.tenPart;
            for (int32_t part : {p.hPart, p.iPart, p.rangePart, p.petRowPart, p.bytePart, p.fifthPart, p.equipmentPart})
                Add(lines[1], part);
            lines[2] = p.skillCountPart;
            Add(lines[2], p.extraSkills);
            Add(lines[2], p.remainderPart);
        } else {
            for (int line = 0; line < 3; ++line)
                lines[line] = gw::summaryPetLine(s, index, line);
        }
        DrawNumber(x0 + 95, y0 + 3, lines[0]);
        DrawNumber(x0 + 95, y0 + 24, lines[1]);
        DrawNumber(x0 + 95, y0 + 45, lines[2]);
        break;
    }
    case 4: {
        if (!validIndex)
            break;
        // The four numbers come from the cell's breakdown for the own character and from the
        // summary for an inspected one, in the same order, so both trees share the layout.
        const ContainerBreakdown& b = m_breakdowns[index];
        const int32_t parts[4] = {own ? b.gradePart : gw::summaryContainerPart(s, index, 0),
                                  own ? b.bytePart : gw::summaryContainerPart(s, index, 1),
                                  own ? b.levelPart : gw::summaryContainerPart(s, index, 2),
                                  own ? b.keyPart : gw::summaryContainerPart(s, index, 3)};
        for (int i = 0; i < 4; ++i)
            DrawNumber(x0 + 100, y0 + 4 + 20 * i, parts[i]);
        break;
    }
    default:
        break;
    }
}

// The pointer's place relative to the row: the tree answers the row's screen point, the control its own.
bool Self::TooltipOrigin(UiRecord record, int rowId, int& dx, int& dy)
{
    if (!m_pGameUI)
        return false;
    IUiControl* tree = m_pGameUI->FindControl(gw::Clear(txt::kTreePath));
    if (!tree)
        return false;
    // Commands 224 and 225 return the row's x and y. Subtracting the control's position leaves the
    // row's place inside the control. With a row at 300, a control at 250 and a pointer at 130, dx
    // is 130 - 50 = 80.
    int position[2] = {0, 0};
    UiCommand command;
    command.cmd = 224;
    command.param = rowId;
    tree->GetProperty(&command);
    tree->GetPosition(position);
    const int32_t xRef = gw::lua::ToInt(command.value - position[0]);
    // A fresh command, so the x answer can't be mistaken for y if the control leaves the value
    // unset.
    UiCommand second;
    second.cmd = 225;
    second.param = rowId;
    tree->GetProperty(&second);
    tree->GetPosition(position);
    const int32_t yRef = gw::lua::ToInt(second.value - position[1]);
    dx = Wrap(int64_t{record.Int(UiRec::TooltipPointerX)} - xRef);
    dy = Wrap(int64_t{record.Int(UiRec::TooltipPointerY)} - yRef);
    return true;
}

namespace {

// A zone's text: the cached one while the pointer stays in the zone, made anew when it enters another.
void ZoneTooltip(bool sameZone, char* cache, const char* fresh, char* out)
{
    if (sameZone) {
        // A length equal to the whole area means there is no terminator, and such a cache is not
        // copied. An empty cache leaves the output as it is, and the caller has already emptied
        // it.
        const size_t n = strnlen(cache, UiRec::TooltipArea);
        if (n >= 1 && n <= UiRec::TooltipArea - 1)
            CopyText(out, UiRec::TooltipArea, cache);
        return;
    }
    cache[0] = '\0';
    // The output is written first and the cache is copied from it, so both hold the same text with
    // the same cut.
    CopyText(out, UiRec::TooltipArea, fresh);
    CopyText(cache, UiRec::TooltipArea, out);
}

int BandOf(int value, const int (*bands)[2], int count)
{
    // Answers the band number from 1, with 0 for none, so callers subtract 1 to index their texts.
    // Both ends belong to the band: with {25, 35} as second band, 25 and 35 give 2 and 36 gives
    // the next test.
    for (int i = 0; i < count; ++i)
        if (value >= bands[i][0] && value <= bands[i][1])
            return i + 1;
    return 0;
}

} // namespace

int Self::BuildCapabilityTooltip(UiRecord record)
{
    if (!IsTreeControl(record.Int(UiRec::ControlId)))
        return 0;
    char* text = reinterpret_cast<char*>(record.Raw() + UiRec::TooltipText);
    // Emptied before the zones are tested, so the gaps between them show no text and nothing from
    // an earlier call remains in the record.
    text[0] = '\0';
    const int32_t id = record.Int(UiRec::Cell);
    const int units = id % 10;
    const int tens = (id / 10) % 10;
    // Accepts detail rows such as 311 or 351, whose last digit isn't 0. The container test does
    // the same from 411 on.
    const bool petDetail = id > 310 && id < 360 && units != 0 && tens >= 1;
    const bool containerDetail = id > 410 && id < 460 && units != 0 && tens >= 1;

    if (id == 10 || id == 110 || id == 210 || petDetail || containerDetail) {
        int dx = 0, dy = 0;
        // Without the tree control there is no place to compare with, so the call answers 0 and
        // the pointer isn't tracked.
        if (!TooltipOrigin(record, id, dx, dy))
            return 0;

        if (id == 10) {
            static constexpr int kBands[5][2] = {{5, 15}, {25, 35}, {45, 55}, {56, 75}, {85, 97}};
            const char* const texts[5] = {gw::Clear(txt::kTipBase1), gw::Clear(txt::kTipBase2),
                                          gw::Clear(txt::kTipBase3), gw::Clear(txt::kTipBase4),
                                          gw::Clear(txt::kTipBase5)};
            if (const int band = BandOf(dy, kBands, 5))
                CopyText(text, UiRec::TooltipArea, texts[band - 1]);
        } else if (id == 110) {
            const int column = (dx > 40 && dx < 120) ? 1 : (dx > 150 && dx < 230) ? 2 : 0;
            int row = 0;
            // Rows are 22 pixels apart with open ends, so row 1 takes dy from -7 to 11 and row 2
            // from 15 to 33. The three pixels between them belong to no row.
            for (int r = 1; r <= 7 && !row; ++r)
                if (dy > 12 + 22 * (r - 1) - 20 && dy < 12 + 22 * (r - 1))
                    row = r;
            // The old zone is saved and the stored one cleared before the test. Leaving all zones
            // thus forgets the last one, and coming back makes the text anew.
            const int previous[2] = {m_equipZone[0], m_equipZone[1]};
            m_equipZone[0] = m_equipZone[1] = 0;
            if (column > 0 && row > 0) {
                m_equipZone[0] = column;
                m_equipZone[1] = row;
                const bool same = previous[0] == column && previous[1] == row;
                // All equipment zones share one text, so the column and row only decide whether
                // the cached copy is used.
                ZoneTooltip(same, m_equipTip, gw::Clear(txt::kTipEquip), text);
            }
        } else if (id == 210) {
            int zone = 0;
            // Odd zones lie in the left column and even ones in the right. The right column has no
            // third zone, so dy from 45 to 62 gives 0 there.
            if (dx >= 40 && dx <= 122)
                zone = (dy >= 5 && dy <= 22) ? 1 : (dy >= 25 && dy <= 42) ? 3 : (dy >= 45 && dy <= 62) ? 5 : 0;
            else if (dx >= 132 && dx <= 214)
                zone = (dy >= 5 && dy <= 22) ? 2 : (dy >= 25 && dy <= 42) ? 4 : 0;
            const int previous = m_skillZone;
            m_skillZone = 0;
            if (zone > 0) {
                m_skillZone = zone;
                const char* const texts[5] = {gw::Clear(txt::kTipSkill1), gw::Clear(txt::kTipSkill2),
                                              gw::Clear(txt::kTipSkill3), gw::Clear(txt::kTipSkill4),
                                              gw::Clear(txt::kTipSkill5)};
                ZoneTooltip(previous == zone, m_skillTip, texts[zone - 1], text);
            }
        } else if (petDetail) {
            const int column = (dx > 30 && dx < 96) ? 1 : (dx > 100 && dx < 170) ? 2 : 0;
            int row = 0;
            for (int r = 1; r <= 6 && !row; ++r)
                if (dy > 2 + 22 * (r - 1) && dy < 22 + 22 * (r - 1))
                    row = r;
            const int previous[2] = {m_petZone[0], m_petZone[1]};
            m_petZone[0] = m_petZone[1] = 0;
            if (column > 0 && row > 0) {
                m_petZone[0] = column;
                m_petZone[1] = row;
                const char* const texts[3] = {gw::Clear(txt::kTipPet1), gw::Clear(txt::kTipPet2),
                                              gw::Clear(txt::kTipPet3)};
                // Only the first three rows of the left column have a text. The other zones are
                // remembered too, with an empty text, so they don't keep the one shown before.
                const char* fresh = (column == 1 && row <= 3) ? texts[row - 1] : "";
                ZoneTooltip(previous[0] == column && previous[1] == row, m_petTip, fresh, text);
            }
        } else {
            static constexpr int kBands[4][2] = {{5, 15}, {25, 35}, {45, 55}, {65, 75}};
            const char* const texts[4] = {gw::Clear(txt::kTipContainer1), gw::Clear(txt::kTipContainer2),
                                          gw::Clear(txt::kTipContainer3), gw::Clear(txt::kTipContainer4)};
            if (const int band = BandOf(dy, kBands, 4))
                CopyText(text, UiRec::TooltipArea, texts[band - 1]);
        }
    }

    if (m_pPointer) {
        auto* pointer = record.Raw();
        // The service gets the addresses of the record's own pointer fields. This stays after the
        // zone tests because TooltipOrigin reads the same fields.
        m_pPointer->TrackPointer(reinterpret_cast<int32_t*>(pointer + UiRec::TooltipPointerX),
                                 reinterpret_cast<int32_t*>(pointer + UiRec::TooltipPointerY));
    }
    return 1;
}

void Self::BuildTreeFor(int32_t n)
{
    // The inspected tree is built without touching the own total. Other numbers are ignored.
    if (n == 200) {
        BuildDetailTree(false);
    } else if (n == 1) {
        Recalculate();
        BuildDetailTree(true);
    }
}

// ---- plain functions the host calls ----

namespace {

int GW_CDECL AnswerRowPath(void* record, IUiControl* control)
{
    // The host calls plain functions without an object, so the instance is taken from the module's
    // singleton. A missing object, record or control gives the answer 0.
    Self* self = Self::m_pSingleton;
    return (self && record && control) ? self->AnswerRowPath(UiRecord(record), control) : 0;
}

int GW_CDECL AnswerRowLayout(void* record, IUiControl* control)
{
    Self* self = Self::m_pSingleton;
    return (self && record && control) ? self->AnswerRowLayout(UiRecord(record), control) : 0;
}

int GW_CDECL AnswerCellQuery(void* record, IUiControl*)
{
    Self* self = Self::m_pSingleton;
    return (self && record) ? self->AnswerCellQuery(UiRecord(record)) : 0;
}

// Draw calls always answer 0: the tree draws its own frame around the cell.
int GW_CDECL DrawCapabilityCell(void* record, IUiControl*)
{
    if (Self* self = Self::m_pSingleton; self && record)
        self->DrawCapabilityCell(UiRecord(record));
    return 0;
}

int GW_CDECL BuildCapabilityTooltip(void* record, IUiControl*)
{
    Self* self = Self::m_pSingleton;
    return (self && record) ? self->BuildCapabilityTooltip(UiRecord(record)) : 0;
}

// (n): 200 builds the inspected tree, 1 recomputes and builds the own tree. No results.
int lua_Capability_BuildTree(lua_State* L)
{
    Self* self = Self::m_pSingleton;
    if (!self || !gw::lua::HasArgs(L, 1))
        return 0;
    // The function returns 0 because a Lua C function returns its number of results. A call
    // without an argument does nothing.
    self->BuildTreeFor(gw::lua::Int(L, 1));
    return 0;
}

// (): recomputes and pushes the total, read as an unsigned 32-bit number.
int lua_Capability_GetTotal(lua_State* L)
{
    Self* self = Self::m_pSingleton;
    if (!self)
        return 0;
    self->Recalculate();
    // The wrapped total is read as unsigned before it becomes a double, so a stored -1 reaches the
    // script as 4294967295. A double holds each 32-bit number exactly.
    return gw::lua::PushNumber(L, static_cast<double>(static_cast<uint32_t>(self->Total())));
}

} // namespace

// C linkage keeps the exported name free of C++ decoration, so the function can be looked up by
// its plain name.
extern "C" GW_EXPORT IFightingCapabilitySystem* GW_CDECL CreateFightingCapabilitySystem(IKernel* kernel,
                                                                                        IModuleManager* manager,
                                                                                        const char* name)
{
    return CreateModuleObject<CFightingCapabilitySystem>(kernel, manager, name);
}
