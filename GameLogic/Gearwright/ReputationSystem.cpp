// CReputationSystem: the player's hundred reputation values (ids 0..99) as the server reports them in server
// message 15 records of kind 20. Every accepted record is posted to the rest of the client as
// ReputationChanged; a change is told to the player, and a value that reaches a new level of that reputation
// is announced with a message, an effect on the character and ReputationLevelReached. Other host features
// read the values, a level text and the definitions through the module's interface.
//
// What the host sees: the message map below, no callbacks, no Lua functions, no script events; the
// components looked up at LoadUi, each by a stored name: the actor manager, the entity service and the
// effect service (all converted), the user interface, the outfit channel (looked up, not used), the
// renderer (not used), the message service and the named-table service, which gives the definition table.
#include <algorithm>
#include <iterator>

#include "ActorEffect.h"
#include "Catalogue.h"
#include "Message15Reader.h"
#include "Modules.h"
#include "ModuleSupport.h"
#include "Platform.h"
#include "Requests.h"

namespace {

constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\ReputationSystem";
namespace names = gw::txt::Reputation;
namespace hostnames = gw::txt::Host;

// Lines of the failed-lookup log, in the order of the lookups.
namespace Line {
constexpr int ActorMgr = 113;
constexpr int EntityMgr = 116;
constexpr int EffectMgr = 119;
constexpr int GameUi = 122;
constexpr int OutfitChannel = 124;
constexpr int Renderer = 127;
constexpr int Remind = 130;
constexpr int NamedTables = 133;
constexpr int DefinitionTable = 158;
} // namespace Line

namespace Msg {
constexpr int Changed = 22400;
constexpr int LevelReached = 22401;
} // namespace Msg

namespace Posted {
constexpr int Type = 4600;
constexpr int LevelReached = 2;
constexpr int Changed = 3;
} // namespace Posted

constexpr int kEffectSlot = 0; // attach point (3, 0, 1, 0) of the character's model

// The level text every caller shares: 260 bytes and a terminator set on every call.
constexpr int kLevelTextSize = 260;
char g_levelText[kLevelTextSize + 1] = "";

inline bool ValidId(int id) { return id >= 0 && id < gw::kReputationCount; }
inline int32_t ClampToInt32(int64_t v) { return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

} // namespace

class CReputationSystem final : public TModule<CReputationSystem, IReputationSystem> {
public:
    static const MessageMap<CReputationSystem> kMessageMap;

    // ---- IReputationSystem ----
    void GW_THISCALL SetReputations(ReputationValues values) override;
    int32_t* GW_THISCALL GetReputations() override { return m_values; }
    const char* GW_THISCALL GetReputationLevelText(int id, int value) override;
    int GW_THISCALL GetReputation(int id) override { return ValidId(id) ? m_values[id] : 0; }
    int GW_THISCALL GetReputationRowValue(int id) override;
    int GW_THISCALL ListReputationIds(HostIntVector* out) override;
    const ReputationRow* GW_THISCALL FindReputationRow(int id) override;

    // ---- message map ----
    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnReputationRecord(EventRecord* record);

private:
    IServiceHub* Hub() { return Kernel() ? Kernel()->GetServiceHub() : nullptr; }
    // The definition row of an id: by key for the record handler and the level text, by walking the table for
    // the row queries.
    const unsigned char* RowByKey(int id) { return m_pTable ? m_pTable->FindRow(id, 4) : nullptr; }
    const unsigned char* RowByWalk(int id);
    void AnnounceLevel(int id, int32_t value, const unsigned char* row, int level, const char* name);

    int32_t m_values[gw::kReputationCount] = {};
    IDataTable* m_pTable = nullptr;
    IModule* m_pOutfitChannel = nullptr; // looked up, not used
    IRenderer* m_pRenderer = nullptr;    // looked up, not used
    IGameUI* m_pGameUI = nullptr;
    IRemindSystem* m_pRemind = nullptr;
    IActorMgr* m_pActorMgr = nullptr;
    IEntityMgr* m_pEntityMgr = nullptr;
    IEffectMgr* m_pEffectMgr = nullptr;
    INamedTableMgr* m_pNamedTables = nullptr;
};

static const MessageMapEntry<CReputationSystem> kEntries[] = {
    {2, 1, &CReputationSystem::OnLoadUi},
    {2, 4, &CReputationSystem::OnUnloadUi},
    {gw::Event::ServerMessageType, gw::Message15::Sub, &CReputationSystem::OnReputationRecord},
    {0, 0, nullptr},
};
const MessageMap<CReputationSystem> CReputationSystem::kMessageMap = {nullptr, kEntries};

// ======================================================================================================
// Loading and unloading
// ======================================================================================================

int CReputationSystem::OnLoadUi(EventRecord*)
{
    using namespace hostnames;
    std::fill(std::begin(m_values), std::end(m_values), 0);
    IKernel* kernel = Kernel();
    if (!gw::HubForLoad(kernel, kSourcePath, Line::ActorMgr))
        return 0;
    m_pActorMgr = gw::FindConverted<IActorMgr>(Hub(), gw::Clear(kActorMgr));
    gw::CheckFound(kernel, m_pActorMgr, kSourcePath, Line::ActorMgr);
    m_pEntityMgr = gw::FindConverted<IEntityMgr>(Hub(), gw::Clear(kEntityMgr));
    gw::CheckFound(kernel, m_pEntityMgr, kSourcePath, Line::EntityMgr);
    m_pEffectMgr = gw::FindConverted<IEffectMgr>(Hub(), gw::Clear(kEffectMgr));
    gw::CheckFound(kernel, m_pEffectMgr, kSourcePath, Line::EffectMgr);
    m_pGameUI = gw::FindComponent<IGameUI>(Hub(), gw::Clear(kGameUi));
    gw::CheckFound(kernel, m_pGameUI, kSourcePath, Line::GameUi);
    m_pOutfitChannel = gw::FindComponent<IModule>(Hub(), gw::Clear(kOutfitChannel));
    gw::CheckFound(kernel, m_pOutfitChannel, kSourcePath, Line::OutfitChannel);
    m_pRenderer = gw::FindComponent<IRenderer>(Hub(), gw::Clear(kRenderer));
    gw::CheckFound(kernel, m_pRenderer, kSourcePath, Line::Renderer);
    m_pRemind = gw::FindComponent<IRemindSystem>(Hub(), gw::Clear(kRemind));
    gw::CheckFound(kernel, m_pRemind, kSourcePath, Line::Remind);
    m_pNamedTables = gw::FindComponent<INamedTableMgr>(Hub(), gw::Clear(kNamedTableMgr));
    m_pTable = nullptr;
    if (!gw::CheckFound(kernel, m_pNamedTables, kSourcePath, Line::NamedTables))
        return 0;
    m_pTable = m_pNamedTables->GetTable(gw::Clear(names::kDefinitionTable));
    gw::CheckFound(kernel, m_pTable, kSourcePath, Line::DefinitionTable);
    return 0;
}

// The values stay until the next loading.
int CReputationSystem::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

// ======================================================================================================
// The server's record
// ======================================================================================================

int CReputationSystem::OnReputationRecord(EventRecord* record)
{
    gw::Message15::ReputationRecord r{};
    if (!gw::ReadReputationRecord(reinterpret_cast<const unsigned char*>(record->Params[1]), r) || r.tail != 0 ||
        !ValidId(r.id))
        return 0;
    const int id = r.id;
    const int32_t old = m_values[id];
    const int32_t value = r.value;
    m_values[id] = value;
    // Posted for every accepted record, also one that repeats the stored value.
    PostEvent(Posted::Type, Posted::Changed, id, value, old, 0, 0);

    const unsigned char* row = RowByKey(id);
    if (!row)
        return 0;
    gw::ReputationName name;
    gw::reputationName(row, name);
    if (value != old && m_pRemind) {
        // The difference wraps as a 32-bit value, as the server's values do.
        const int32_t difference = static_cast<int32_t>(static_cast<uint32_t>(value) - static_cast<uint32_t>(old));
        m_pRemind->ShowFormattedMessage(0, Msg::Changed, gw::Clear(names::kChangeFormat), difference, name);
    }
    // Only the highest level crossed upward is announced; level 0's min is no threshold.
    for (int n = 3; n >= 0; --n) {
        const int32_t threshold = gw::levelMin(row, n + 1);
        if (old < threshold && threshold <= value) {
            AnnounceLevel(id, value, row, n + 1, name);
            break;
        }
    }
    return 0;
}

void CReputationSystem::AnnounceLevel(int id, int32_t value, const unsigned char* row, int level, const char* name)
{
    gw::LevelName levelName;
    if (m_pRemind)
        m_pRemind->ShowFormattedMessage(0, Msg::LevelReached, gw::Clear(names::kLevelReachedFormat), name,
                                        gw::levelName(row, level, levelName));
    IActor* player = m_pActorMgr ? m_pActorMgr->GetLocalPlayer() : nullptr;
    gw::PlayActorEffect(m_pEffectMgr, m_pEntityMgr, player, gw::Clear(names::kLevelEffect), kEffectSlot);
    // The message service is a module of the host: the level event goes out through its own PostEvent.
    if (m_pRemind)
        m_pRemind->PostEvent(Posted::Type, Posted::LevelReached, id, value, 0, 0, 0);
}

// ======================================================================================================
// What other host features ask
// ======================================================================================================

void GW_THISCALL CReputationSystem::SetReputations(ReputationValues values)
{
    std::copy(std::begin(values.values), std::end(values.values), std::begin(m_values));
}

// The level a value stands at, with its progress; an id outside 1..99 or a missing row leaves the shared
// text as the previous call wrote it.
const char* GW_THISCALL CReputationSystem::GetReputationLevelText(int id, int value)
{
    if (static_cast<uint32_t>(id) - 1u > 98u)
        return g_levelText;
    const unsigned char* row = RowByKey(id);
    if (!row)
        return g_levelText;
    constexpr int kTop = gw::RepRow::LevelCount - 1;
    int level = 0;
    int64_t progress = value;
    const int32_t max = gw::reputationMax(row);
    if (value >= gw::levelMin(row, 1)) {
        if (value >= max) {
            level = kTop;
            progress = int64_t(max) - gw::levelMin(row, kTop);
        } else {
            level = 1;
            while (level < kTop && value >= gw::levelMin(row, level + 1))
                ++level;
            progress = int64_t(value) - gw::levelMin(row, level);
        }
    }
    gw::LevelName name;
    gw::levelName(row, level, name);
    if (progress == 0)
        gw::FormatText(g_levelText, kLevelTextSize, gw::Clear(names::kLevelNameFormat), name);
    else
        gw::FormatText(g_levelText, kLevelTextSize, gw::Clear(names::kLevelProgressFormat), name,
                       ClampToInt32(progress));
    g_levelText[kLevelTextSize] = '\0';
    return g_levelText;
}

const unsigned char* CReputationSystem::RowByWalk(int id)
{
    if (!m_pTable)
        return nullptr;
    const int count = m_pTable->GetRowCount();
    for (int i = 0; i < count; ++i) {
        const unsigned char* row = m_pTable->GetRowAt(i);
        if (row && gw::reputationId(row) == id)
            return row;
    }
    return nullptr;
}

int GW_THISCALL CReputationSystem::GetReputationRowValue(int id)
{
    const unsigned char* row = RowByWalk(id);
    return row ? gw::reputationRowValue(row) : -1;
}

// Appends each row's id in table order within the storage the host reserved; a vector whose pointers are
// out of order is taken as full.
int GW_THISCALL CReputationSystem::ListReputationIds(HostIntVector* out)
{
    if (!out || !m_pTable)
        return -1;
    int appended = 0;
    const int count = m_pTable->GetRowCount();
    for (int i = 0; i < count; ++i) {
        const unsigned char* row = m_pTable->GetRowAt(i);
        if (!row)
            continue;
        if (!out->first || !out->last || !out->capacityEnd || out->last < out->first ||
            out->last >= out->capacityEnd)
            break;
        *out->last = gw::reputationId(row);
        ++out->last;
        ++appended;
    }
    return appended - 1;
}

const ReputationRow* GW_THISCALL CReputationSystem::FindReputationRow(int id)
{
    return reinterpret_cast<const ReputationRow*>(RowByWalk(id));
}

extern "C" GW_EXPORT IReputationSystem* GW_CDECL CreateReputationSystem(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CReputationSystem>(kernel, manager, name);
}
