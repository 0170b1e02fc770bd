/*
 * Plays the pick-mode moves against an item logic that can record searches and be told to fail.
 * PickSession puts its own item logic into the hub, and since a base constructor runs first, the
 * modules created by InlaySession and LockSession come after that registration. Tests then write
 * templates and records, raise the use events with views looked up at that moment, and read back
 * what the module sent. Items must be given through the session's items, the logic that the
 * helpers here read.
 */
#include "InlayLockHost.h"

#include "RefineHost.h"

namespace th {

// The call is recorded before a forced answer is considered, so finds lists forced searches too.
// Since -2 is the value for a real search, -1 can itself be forced.
int GW_THISCALL RecordingItemLogic::FindItem(int container, int a, int useCode, int variant, int level)
{
    finds.push_back({container, useCode, variant, level});
    if (forcedFind != -2)
        return forcedFind;
    return ItemLogic::FindItem(container, a, useCode, variant, level);
}

IItemView* GW_THISCALL RecordingItemLogic::CreateItemView(int kind, int typeId)
{
    // Zero is tested before counting down, and the count stops there. With createsLeft 1, one view
    // is made, the count drops to 0 and later calls answer null; falling on to -1 would mean no
    // limit again.
    if (createsLeft == 0)
        return nullptr;
    if (createsLeft > 0)
        --createsLeft;
    return ItemLogic::CreateItemView(kind, typeId);
}

// ---- the player ----

PickSession::PickSession()
{
    using namespace names::Host;
    host.hub.Register(kItemLogicPlain, &items);
    host.hub.Register(kItemLogic, &items);
    host.hub.Register(kItemSystemPlain, &items.system);
}

// Takes class and code from the item's own template, as a normal use does. For an empty cell the
// template stays null and the event carries a null view.
int PickSession::Use(int container, int cell)
{
    const unsigned char* tmpl = items.GetViewAt(container, cell) ? items.GetViewAt(container, cell)->GetTemplate() : nullptr;
    return UseWith(container, cell, gw::useClass(tmpl), gw::useCode(tmpl));
}

// Class and code come from the caller, so they may differ from the template; LockSession::Arm
// passes fixed ones this way.
int PickSession::UseWith(int container, int cell, GwParam useClass, GwParam useCode)
{
    // Lives only for this call: the event carries its address, so a handler has to copy the two
    // numbers if it needs them after Raise returns.
    const int32_t place[2] = {container, cell};
    return host.Raise(3300, 17, reinterpret_cast<GwParam>(items.GetViewAt(container, cell)),
                      reinterpret_cast<GwParam>(place), useClass, useCode);
}

int PickSession::UseOn(int usedContainer, int usedCell, int targetContainer, int targetCell)
{
    return UseViewOn(items.GetViewAt(usedContainer, usedCell), items.GetViewAt(targetContainer, targetCell),
                     targetContainer, targetCell);
}

// Target view and target place are passed independently, so a test can send a null view, or one
// that does not match the cell.
int PickSession::UseViewOn(IItemView* used, IItemView* target, int targetContainer, int targetCell)
{
    const int32_t place[2] = {targetContainer, targetCell};
    return host.Raise(3300, 18, reinterpret_cast<GwParam>(used), 0, reinterpret_cast<GwParam>(target),
                      reinterpret_cast<GwParam>(place));
}

int PickSession::MovePointer(int x, int y)
{
    // Packs y into the high and x into the low 16 bits: (16, 16) gives 0x00100010. The mask keeps
    // a negative x out of y's half; -1 becomes 0xFFFF.
    const uint32_t packed = (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFFu);
    return host.Raise(501, 505, 0, static_cast<GwParam>(packed));
}

int PickSession::CursorQuery(std::vector<unsigned char>* record)
{
    // Scratch record for callers that want only the answer; a caller's own record is filled in
    // place and can be inspected afterwards.
    std::vector<unsigned char> local = CallbackRecord({});
    return host.ui.Invoke(gw::UiKind::CursorQuery, 0, record ? record->data() : local.data());
}

int PickSession::Hover(int control, int cell)
{
    auto record = CallbackRecord({{0x0, control}, {0x4, cell}});
    return host.ui.Invoke(gw::UiKind::CellHover, control, record.data());
}

int PickSession::PointerAt(int a, int b)
{
    auto record = CallbackRecord({{0x0, a}, {0x4, b}});
    return host.ui.Invoke(gw::UiKind::PointerAt, a, record.data());
}

int PickSession::Lua(const std::string& name, const std::vector<double>& args) { return CallLua(host, name, args); }

// The flag has to be pushed as a real boolean, because Lua treats the number 0 as true and a
// number could not say false.
int PickSession::LuaBool(const std::string& name, bool first, const std::vector<double>& rest)
{
    return host.ui.CallLua(name, [&](lua_State* L) {
        lua_pushboolean(L, first ? 1 : 0);
        for (double a : rest)
            lua_pushnumber(L, a);
    });
}

ItemView* PickSession::GiveEquipment(int container, int cell, const InlayEquipSetup& setup)
{
    // Slot, inlay flag and repairability belong to the type. Two pieces with the default type 7100
    // share them, and the later call wins; holes, gems and binding stay with the piece.
    unsigned char* t = items.Template(setup.typeId);
    gw::WriteField<int8_t>(t, InlayField::EquipSlotType, static_cast<int8_t>(setup.slot));
    gw::WriteField<uint8_t>(t, InlayField::InlayFlag, setup.inlayFlag);
    gw::WriteField<uint8_t>(t, gw::Tmpl::Repairable, setup.repairable ? 1 : 0);
    ItemView* view = items.Give(container, cell, {.typeId = setup.typeId, .kind = gw::ItemKind::Equipment,
                                                  .bound = setup.bound});
    unsigned char* equip = view->data + gw::kEquipDataOffset;
    gw::WriteField<int8_t>(equip, gw::Equip::HoleCount, static_cast<int8_t>(setup.holes));
    // Stores the full number of gems although at most three entries are written, so a longer list
    // gives a count above the entries present.
    gw::WriteField<int8_t>(equip, gw::Equip::GemCount, static_cast<int8_t>(setup.gems.size()));
    for (size_t i = 0; i < setup.gems.size() && i < 3; ++i) {
        // An entry is the hole index in one byte followed directly by the 32-bit gem type, which
        // is why the type sits at the odd offset + 1.
        const int at = gw::Equip::Gems + gw::Equip::GemEntrySize * static_cast<int>(i);
        gw::WriteField<int8_t>(equip, at, static_cast<int8_t>(setup.gems[i].first));
        gw::WriteField<int32_t>(equip, at + 1, setup.gems[i].second);
    }
    // These two answers belong to the held item, not to its view, so they can be set only once
    // Give has placed it.
    Item* item = items.HeldItemAt(container, cell);
    item->canInlay = setup.canInlay;
    item->lockable = setup.lockable;
    return view;
}

std::vector<std::string> PickSession::Events(int id) const { return EventArgs(host, id); }

// ---- gem inlay ----

InlaySession::InlaySession(IEquipBeset* (*factory)(IKernel*, IModuleManager*, const char*))
{
    // Registered ahead of Create and LoadUi, so the name already resolves when the inlay module
    // starts.
    host.hub.Register(names::EquipBeset::kBusyModule, &busy);
    inlay = host.Create(factory, "EquipBeset", 9);
    host.LoadUi();
}

ItemView* InlaySession::GiveGem(int cell, const GemSetup& setup)
{
    unsigned char* t = items.Template(setup.typeId);
    gw::WriteField<int16_t>(t, gw::Tmpl::GemLevel, static_cast<int16_t>(setup.level));
    // Writes the whole list of 19, padding with -1, so slots left by an earlier gem of the same
    // type do not linger. The default {4} gives one 4 and eighteen -1.
    for (int i = 0; i < 19; ++i)
        gw::WriteField<int8_t>(t, InlayField::GemFitSlots + i,
                               static_cast<int8_t>(i < static_cast<int>(setup.fitSlots.size()) ? setup.fitSlots[i] : -1));
    // Three entries of four bytes fill 0x250 to 0x25B, right up to GemFitSlots at 0x25C. A fourth
    // would overwrite the fit slots written above.
    for (int i = 0; i < 3; ++i) {
        const InlayGemAttr a = i < static_cast<int>(setup.attrs.size()) ? setup.attrs[i] : InlayGemAttr{-1, 0, 0};
        gw::WriteField<int8_t>(t, InlayField::GemAttributes + 4 * i, a.attributeId);
        gw::WriteField<int8_t>(t, InlayField::GemAttributes + 4 * i + 1, a.type);
        gw::WriteField<uint16_t>(t, InlayField::GemAttributes + 4 * i + 2, a.value);
    }
    // The name field of 0x20 bytes ends where the info text begins at 0x2C, and the five info
    // bytes end just before EquipSlotType at 0x31; hence the two limits. A name of 32 characters
    // fills its field and leaves no terminator.
    std::memset(t + InlayField::NameText, 0, 0x20);
    std::memcpy(t + InlayField::NameText, setup.name.data(), std::min<size_t>(setup.name.size(), 0x20));
    std::memset(t + InlayField::InfoText, 0, 5);
    std::memcpy(t + InlayField::InfoText, setup.info.data(), std::min<size_t>(setup.info.size(), 5));
    items.typeKinds[setup.typeId] = gw::ItemKind::Gem;
    ItemView* view = items.Give(gw::ContainerId::Bag, cell, {.typeId = setup.typeId, .kind = gw::ItemKind::Gem,
                                                             .count = setup.count, .bound = setup.bound});
    view->properties[gw::ItemProperty::LockedCount] = setup.locked;
    return view;
}

ItemView* InlaySession::GiveCharm(int cell, bool bound)
{
    // Bound and unbound charms are different types, so a bag can hold both without sharing a
    // template.
    const int type = bound ? 20110001 : 20110000;
    gw::WriteField<int16_t>(items.Template(type), gw::Tmpl::UseCode, gw::UseCode::InlayCharm);
    return items.Give(gw::ContainerId::Bag, cell, {.typeId = type, .kind = gw::ItemKind::Ordinary, .bound = bound});
}

void InlaySession::SetGemLevelRow(int level, int compose, int decompose, int inlay, int removal)
{
    unsigned char* row = host.resources.Table(22).AddRow(0x14);
    const int32_t values[5] = {level, compose, decompose, inlay, removal};
    for (int i = 0; i < 5; ++i)
        gw::WriteField<int32_t>(row, 4 * i, values[i]);
}

int InlaySession::PickAndUseOn(int gemCell, int equipmentCell)
{
    // A pick not answered with 1 ends here with -1, and the use on the equipment is never raised.
    if (Use(gw::ContainerId::Bag, gemCell) != 1)
        return -1;
    return UseOn(gw::ContainerId::Bag, gemCell, gw::ContainerId::Bag, equipmentCell);
}

int InlaySession::AnswerBox(int boxId, int a, int b)
{
    // The box id comes last in this record, after the two answer values.
    auto record = CallbackRecord({{0x0, a}, {0x4, b}, {0x8, boxId}});
    return host.ui.Invoke(gw::UiKind::DialogAnswer, 0, record.data());
}

int InlaySession::CellQuery(int cell, std::array<uint8_t, 3>* answer, int control)
{
    auto record = CallbackRecord({{0x0, control}, {0x4, cell}});
    // Marks the three answer bytes first, so one the callback left alone reads back as 0xEE and
    // can be told from a written 0 or 1. Byte 0x1b is not part of the answer.
    for (int offset : {0x19, 0x1a, 0x1c})
        record[static_cast<size_t>(offset)] = 0xEE;
    const int result = host.ui.Invoke(gw::UiKind::CellQuery, control, record.data());
    if (answer)
        *answer = {record[0x19], record[0x1a], record[0x1c]};
    return result;
}

int InlaySession::DrawCell(int cell, int control)
{
    // Only control and cell are filled in; the rectangle is left as CallbackRecord makes it.
    auto record = CallbackRecord({{0x10, control}, {0x14, cell}});
    return host.ui.Invoke(gw::UiKind::CellDraw, control, record.data());
}

std::pair<int, std::string> InlaySession::Tooltip(int cell, int control)
{
    auto record = CallbackRecord({{0x0, control}, {0x4, cell}});
    const int answer = host.ui.Invoke(gw::UiKind::CellTooltip, control, record.data());
    return {answer, reinterpret_cast<const char*>(record.data() + gw::UiRec::TooltipText)};
}

std::vector<uint8_t> InlaySession::LastRequestBytes() const
{
    const Event* e = host.LastRequest();
    return e ? e->request : std::vector<uint8_t>{};
}

std::pair<int, int> InlaySession::SourceOf(int dialogCell) { return DisplaySource(Grid(), dialogCell); }

// ---- the equipment lock ----

LockSession::LockSession(IEquipLock* (*factory)(IKernel*, IModuleManager*, const char*))
{
    lock = host.Create(factory, "EquipLock", 11);
    host.LoadUi();
}

ItemView* LockSession::GiveLockItem(int container, int cell, int count, int locked)
{
    // One fixed type serves for the lock items. Its class 58 is the one Arm sends, so Use and Arm
    // agree on the class.
    const int type = 21250000;
    unsigned char* t = items.Template(type);
    gw::WriteField<uint8_t>(t, gw::Tmpl::UseClass, 58);
    gw::WriteField<int16_t>(t, gw::Tmpl::UseCode, gw::UseCode::LockItem);
    ItemView* view = items.Give(container, cell, {.typeId = type, .kind = gw::ItemKind::Ordinary, .count = count});
    view->properties[gw::ItemProperty::LockedCount] = locked;
    return view;
}

std::vector<uint8_t> LockSession::LastRecord() const
{
    // Only the latest call counts: if it came without a buffer the answer is empty, even when an
    // earlier call had one.
    if (host.safeLock.calls.empty() || !host.safeLock.calls.back().withBuffer)
        return {};
    const auto& bytes = host.safeLock.calls.back().bytes;
    // Cuts the recorded bytes to the record's size, so the recording must hold at least that many.
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + gw::kItemOpRecordSize);
}

} // namespace th
