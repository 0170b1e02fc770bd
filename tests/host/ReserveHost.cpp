/*
 * Plays the game client around two modules under test: fakes record what the modules ask and pass
 * the call on or answer a predictable number, and the session turns short calls into the events,
 * UI callbacks and script calls the modules receive. The constructor registers the fakes, then
 * creates the modules. After that a test arranges tables and bag items, sends a move, and reads
 * back the recorded calls or the item bytes. Server messages are built in m_payload and item
 * places in m_place; each new one overwrites the last, so a pointer taken from an event is good
 * only until the next.
 */
#include "ReserveHost.h"

#include <algorithm>
#include <cstring>

#include "Message15.h"
#include "RefineHost.h"
#include "ScriptEvents.h"

namespace th {

void GW_THISCALL ReserveModel::GetExtent(int out[4], int a)
{
    extentArgs.push_back(a);
    for (int i = 0; i < 4; ++i)
        out[i] = extent[i];
}

// The answer encodes the slot: with the default base, slot 3 gives 9003, while the socket models
// give 7003. A test can thus tell from the number alone which slot was asked and which sort of
// model answered.
int GW_THISCALL ReserveModel::GetAttachPoint(int a, int slot, int b, int c)
{
    attachAsked.push_back({a, slot, b, c});
    return attachBase + slot;
}

int GW_THISCALL SocketModel::SocketPoint(int a, int slot, int b, int c)
{
    attachAsked.push_back({a, slot, b, c});
    return socketBase + slot;
}

int GW_THISCALL VirtualSocketModel::SocketPoint(int a, int slot, int b, int c)
{
    attachAsked.push_back({a, slot, b, c});
    return socketBase + slot;
}

// Each entry holds addresses inside this same object, so a copied ClientModels would still point
// into the one it was copied from. `all` is declared last because its initializer reads attachBase
// and socketBase, which must be constructed by then. Those bases are copied as numbers: changing
// own.attachBase later leaves answerBase at the old value. The static_casts give the address of
// the second interface itself, which differs from the start of the model.
ClientModels::ClientModels()
    : all{{"IActorAttach second", &own, static_cast<IActorAttach*>(&own), &own.attachAsked, own.attachBase},
          {"another name, 12 bytes in", &named, static_cast<IModelSocket*>(&named), &named.attachAsked,
           named.socketBase},
          {"a virtual second base", &virtualBase, static_cast<IModelSocket*>(&virtualBase),
           &virtualBase.attachAsked, virtualBase.socketBase},
          {"a single base", &single, nullptr, nullptr, 0},
          {"no type information", BareModel(), nullptr, nullptr, 0}}
{
}

IEffect* GW_THISCALL ReserveEffects::CreateEffect(const char* file, int a, int loops, float b, int c, int d)
{
    // Recorded before the refusal is checked, so `made` counts refused requests too.
    made.push_back({file ? file : "", a, loops, b, c, d});
    if (refuse)
        return nullptr;
    return EffectMgr::CreateEffect(file, a, loops, b, c, d);
}

void GW_THISCALL ReserveRemind::ShowFloatingNumber(int kind, int a, int amount, int* pos, void* actor, int b)
{
    RemindSystem::ShowFloatingNumber(kind, a, amount, pos, actor, b);
    // A null position is recorded as (-1, -1). The coordinates are read after the base class has
    // run, so they are the values pos holds at that moment.
    numbers.push_back({kind, amount, pos ? pos[0] : -1, pos ? pos[1] : -1, actor});
}

ReserveSession::ReserveSession(ContainerFactory containerFactory, ReputationFactory reputationFactory)
{
    using namespace names::Host;
    // The player and the pet get different positions, and the pet's extent[3] is 25 against the
    // player's 40, so a result computed from the wrong actor shows up as a different number.
    actors.localPlayer.model = &actors.playerModel;
    actors.localPet.model = &actors.petModel;
    actors.localPlayer.screen[0] = 400, actors.localPlayer.screen[1] = 300;
    actors.localPet.screen[0] = 440, actors.localPet.screen[1] = 320;
    actors.petModel.extent[3] = 25;
    actors.hasPet = true;
    // Registration comes before both Create calls, so a service looked up while a module is being
    // created is already the recording fake.
    host.hub.Register(kActorMgr, static_cast<ModulePart*>(&actors));
    host.hub.Register(kActorMgrPlain, static_cast<ModulePart*>(&actors));
    host.hub.Register(kEntityMgr, static_cast<ModulePart*>(&entities));
    host.hub.Register(kEntityMgrPlain, static_cast<ModulePart*>(&entities));
    host.hub.Register(kEffectMgr, static_cast<ModulePart*>(&effects));
    host.hub.Register(kEffectMgrPlain, static_cast<ModulePart*>(&effects));
    host.hub.Register(kRenderer, &renderer);
    host.hub.Register(kRemind, &remind);
    host.hub.Register(kRemindPlain, &remind);
    host.hub.Register(kLuaHelper, &luaHelper);
    host.hub.Register(names::HpMpContainer::kFurtherService, &further);
    host.hub.Register(names::Host::kOutfitChannel, &further);
    host.npcs.npcId = 0x12345678;
    SetReserveRow(kReserveType, 3);
    host.namedTables.Table(names::Reputation::kDefinitionTable);
    // Either factory may be null to test one module alone. Its pointer then stays null, which
    // SendMessage15 and Restore allow for.
    if (containerFactory)
        container = host.Create(containerFactory, "HpMpContainer", 17);
    if (reputationFactory)
        reputation = host.Create(reputationFactory, "ReputationSystem", 18);
    host.LoadUi();
}

// Changes the row of a type that has one and adds a row otherwise, so repeated calls leave no
// duplicates. The seconds field is a single byte: 300 would be stored as 44.
void ReserveSession::SetReserveRow(int typeId, int seconds)
{
    DataTable& table = host.resources.Table(gw::ReserveRow::Table);
    unsigned char* row = const_cast<unsigned char*>(table.FindRow(typeId, 4));
    if (!row) {
        row = table.AddRow(32);
        gw::WriteField<int32_t>(row, 0, typeId);
    }
    gw::WriteField<uint8_t>(row, gw::ReserveRow::Seconds, static_cast<uint8_t>(seconds));
}

void ReserveSession::RemoveReserveRow(int typeId)
{
    auto& rows = host.resources.Table(gw::ReserveRow::Table).rows;
    // Drops every row with this key, not just the first. A pointer to a removed row is dangling
    // afterwards.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const std::vector<unsigned char>& r) { return gw::ReadField<int32_t>(r.data(), 0) == typeId; }),
               rows.end());
}

// Marks the type's template as a reserve container, then writes the four blocks into the item's
// own data. No table row is added here: the constructor supplies one for kReserveType, and another
// typeId needs SetReserveRow.
ItemView* ReserveSession::GiveContainer(int bagCell, const Reserves& reserves, int typeId)
{
    unsigned char* t = host.items.Template(typeId);
    gw::WriteField<uint8_t>(t, gw::Tmpl::UseClass, gw::kUseClassColon);
    gw::WriteField<int16_t>(t, gw::Tmpl::UseCode, gw::UseCode::HpMpReserve);
    ItemView* view = host.items.Give(gw::ContainerId::Bag, bagCell, {.typeId = typeId, .kind = gw::ItemKind::Ordinary});
    for (int b = 0; b < 4; ++b) {
        const int at = gw::Reserve::BlocksAt + gw::Reserve::BlockSize * b;
        gw::WriteField<int32_t>(view->data, at + gw::Reserve::Current, reserves.current[b]);
        gw::WriteField<int32_t>(view->data, at + gw::Reserve::Total, reserves.total[b]);
        gw::WriteField<uint16_t>(view->data, at + gw::Reserve::Largest, reserves.largest[b]);
    }
    return view;
}

// Looks the item up anew on each call, so it shows what the modules have written since. An empty
// cell passes null data to reserveBlock.
gw::ReserveBlock ReserveSession::Block(int bagCell, int block)
{
    IItemView* view = host.items.GetViewAt(gw::ContainerId::Bag, bagCell);
    return gw::reserveBlock(view ? view->GetItemData() : nullptr, block);
}

unsigned char* ReserveSession::AddReputationRow(int id, const char* name, const ReputationLevels& levels, int rowValue)
{
    unsigned char* row = host.namedTables.Table(names::Reputation::kDefinitionTable).AddRow(sizeof(ReputationRow));
    gw::WriteField<int32_t>(row, gw::RepRow::Id, id);
    // Copies at most NameSize - 1 bytes and writes no terminator itself, so the last byte of the
    // field stays as AddRow left it. Level names below may use their whole field.
    std::memcpy(row + gw::RepRow::Name, name, std::min<size_t>(std::strlen(name), gw::RepRow::NameSize - 1));
    gw::WriteField<int32_t>(row, gw::RepRow::RowValue, rowValue);
    for (int k = 0; k < 5; ++k) {
        const int at = gw::RepRow::Levels + gw::RepRow::LevelSize * k;
        gw::WriteField<int32_t>(row, at + gw::RepRow::LevelMin, levels.mins[k]);
        // A name of 32 bytes or more fills the field without a terminator.
        const size_t n = std::min<size_t>(std::strlen(levels.names[k]), gw::RepRow::LevelNameSize);
        std::memcpy(row + at + gw::RepRow::LevelName, levels.names[k], n);
    }
    gw::WriteField<int32_t>(row, gw::RepRow::Max, levels.max);
    return row;
}

// Four bytes: the result in 0 and 1, the operation in 2, the cell in 3. A negative operation
// travels as its byte pattern, -1 as 0xFF.
int ReserveSession::Reply121(int16_t result, int8_t operation, uint8_t cell)
{
    m_payload.assign(4, 0);
    std::memcpy(m_payload.data(), &result, 2);
    m_payload[2] = static_cast<uint8_t>(operation);
    m_payload[3] = cell;
    return host.Raise(gw::Event::ServerMessageType, gw::ReserveReply::Sub, 0, reinterpret_cast<GwParam>(m_payload.data()));
}

int ReserveSession::Switch(uint8_t flag, uint8_t zero, int8_t on)
{
    m_payload = {gw::Message15::Kind::HpMpSwitch, flag, zero, static_cast<uint8_t>(on)};
    // After ReputationRecord the vector may still own that much larger buffer, and a read past
    // byte 3 would then land in valid memory unnoticed.
    m_payload.shrink_to_fit(); // exactly four bytes: a read past them is caught by AddressSanitizer
    return SendMessage15(container);
}

int ReserveSession::ReputationRecord(int16_t id, int32_t value, uint16_t tail)
{
    using namespace gw::Message15;
    // Zeroes the whole record first, so bytes not set below are 0 and nothing remains of an
    // earlier message.
    m_payload.assign(ReputationAt::Size, 0);
    m_payload[ReputationAt::Kind] = Kind::Reputation;
    gw::WriteField<int16_t>(m_payload.data(), ReputationAt::Id, id);
    gw::WriteField<int32_t>(m_payload.data(), ReputationAt::Value, value);
    gw::WriteField<uint16_t>(m_payload.data(), ReputationAt::Tail, tail);
    return SendMessage15(reputation);
}

// Dispatches one record to the container first and the reputation module second, whichever of them
// the message is meant for. Only the answer of `answering` is returned; it is 0 when that module
// was not created.
int ReserveSession::SendMessage15(IEventListener* answering)
{
    EventRecord record{};
    record.Type = gw::Event::ServerMessageType;
    record.SubType = gw::Message15::Sub;
    record.Params[1] = reinterpret_cast<GwParam>(m_payload.data());
    int answer = 0;
    for (IEventListener* listener : {static_cast<IEventListener*>(container), static_cast<IEventListener*>(reputation)}) {
        if (!listener)
            continue;
        const int a = listener->DispatchEvent(&record);
        if (listener == answering)
            answer = a;
    }
    return answer;
}

int ReserveSession::Restore(int kind, int change, int containerId, int cell)
{
    // -1 stands for the cell the container module itself reports, or cell 0 when there is no such
    // module.
    if (cell == -1)
        cell = container ? container->GetContainerIndex() : 0;
    m_place.assign(4, 0);
    m_place[gw::ItemPlace::Container] = static_cast<uint8_t>(containerId);
    m_place[gw::ItemPlace::Cell] = static_cast<uint8_t>(cell);
    IItemView* view = host.items.GetViewAt(containerId, cell);
    // An empty cell still gets a template, that of kReserveType, so the event can be raised for an
    // item that is no longer there.
    const unsigned char* tmpl = view ? view->GetTemplate() : host.items.Template(kReserveType);
    return host.Raise(3300, 27, reinterpret_cast<GwParam>(m_place.data()), reinterpret_cast<GwParam>(tmpl), kind,
                      change);
}

int ReserveSession::Draw(int row, int x, int y, int w, int h)
{
    // The draw record has its own fields for control and cell (DrawControl, DrawCell); the tooltip
    // and query records use ControlId and Cell.
    auto record = CallbackRecord({{gw::UiRec::DrawX, x},
                                  {gw::UiRec::DrawY, y},
                                  {gw::UiRec::DrawWidth, w},
                                  {gw::UiRec::DrawHeight, h},
                                  {gw::UiRec::DrawControl, 1810},
                                  {gw::UiRec::DrawCell, row}});
    return host.ui.Invoke(gw::UiKind::CellDraw, 1810, record.data());
}

std::string ReserveSession::Tooltip(int row, int* answer)
{
    auto record = CallbackRecord({{gw::UiRec::ControlId, 1810}, {gw::UiRec::Cell, row}});
    const int a = host.ui.Invoke(gw::UiKind::CellTooltip, 1810, record.data());
    if (answer)
        *answer = a;
    // The text is copied into the returned string before the local record is destroyed.
    return reinterpret_cast<const char*>(record.data() + gw::UiRec::TooltipText);
}

std::vector<unsigned char> ReserveSession::Query(int control, int row, int* answer)
{
    auto record = CallbackRecord({{gw::UiRec::ControlId, control}, {gw::UiRec::Cell, row}});
    std::memset(record.data() + 0x18, 0xAA, 8); // the answer bytes start unlike any answer
    const int a = host.ui.Invoke(gw::UiKind::CellQuery, control, record.data());
    if (answer)
        *answer = a;
    // Returns all eight bytes, so a test sees how many were written: a callback storing a
    // four-byte 0 at the start leaves four 0xAA bytes after it.
    return {record.begin() + 0x18, record.begin() + 0x20};
}

int ReserveSession::Lua(const std::vector<double>& args)
{
    // Cleared first, so luaHelper.calls afterwards holds just the fields set by this call.
    luaHelper.calls.clear();
    return host.ui.CallLua(names::HpMpContainer::kLuaUpdateInfo, [&](lua_State* L) {
        for (double a : args)
            lua_pushnumber(L, a);
    });
}

// Gathers from the host's whole event list, which nothing here clears, so a later call repeats the
// events of earlier moves.
std::vector<std::string> ReserveSession::ScriptEvents() const
{
    std::vector<std::string> out;
    for (const auto& e : host.ui.scriptEvents)
        if (e.id == gw::ScriptEvent::UpdateHpMpContainerInfo)
            out.push_back(e.args);
    return out;
}

} // namespace th
