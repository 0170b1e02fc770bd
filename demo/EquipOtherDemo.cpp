// The equipment menu and its tools: an equipment's context menu and a picked entry, the split tool's pick
// mode from switching on to the confirmation, and the embroidery scissors from arming to the sent record.
#include <string>

#include "Demo.h"
#include "EquipOtherHost.h"

namespace {

using demo::Say;
using th::MenuSession;

// The three sections share this lookup and its cast; the answer is null when the export is
// missing, and each of them tests for that.
MenuSession::Factory MenuFactory(const demo::Context& context)
{
    return reinterpret_cast<MenuSession::Factory>(context.Find("CreateEquipOther"));
}

void MenuOnce(const demo::Context& context)
{
    MenuSession::Factory factory = MenuFactory(context);
    if (!factory) {
        Say("CreateEquipOther missing");
        return;
    }
    MenuSession s(factory);
    s.host.LoadUi();
    // The filter decides which function codes may become menu entries. It records the codes it was
    // asked about, so the trace can set the number of questions against the number of entries.
    s.filter.allowed = {5, 11};
    auto menu = MenuSession::NewMenu(1);
    Say("the host's menu for item 7100 holds 1 entry; function code 50, the filter allows codes 5 and 11");
    s.Fill(menu, MenuSession::kMenuItem, false, 50);
    for (const th::MenuEntry& e : MenuSession::Entries(menu))
        Say("  entry: command %d, label %d", e.command, e.labelIndex);
    // The menu is a raw block of bytes, so its count is read at a fixed offset. It includes the
    // entry that the host had put there before Fill.
    Say("the filter was asked %zu times; the menu now holds %d entries", s.filter.asked.size(),
        gw::ReadField<int32_t>(menu.data(), gw::ContextMenu::Count));
    s.MenuCommand(7, 7);
    // A picked label need not open anything, so the list may still be empty here and is tested
    // before back() is used.
    Say("the player picks label 7: %s", s.opened.empty() ? "nothing opened" : s.opened.back().c_str());
    s.MenuCommand(7, 3);
    Say("and label 3: %s", s.opened.back().c_str());
}

void SplitPickOnce(const demo::Context& context)
{
    MenuSession::Factory factory = MenuFactory(context);
    // Returns without a message, because MenuOnce runs first and has already reported the missing
    // factory.
    if (!factory)
        return;
    MenuSession s(factory);
    // The cursor's name goes into the tool row before LoadUi, so it is there for the whole life of
    // the interface.
    s.SetToolRow("SplitToolCursor");
    s.host.LoadUi();
    th::ItemView* blade = s.GiveEquipment(1, 6, 7500, 3);
    // Copies 11 bytes: the ten characters of the name and its terminating zero.
    std::memcpy(s.items.Template(blade->typeId) + gw::Tmpl::TypeText, "Jade Blade", 11);
    s.GiveTool(1, 7, 1000, 0);
    const bool on = s.menu_->SetPickMode(true);
    Say("SetPickMode(true): %d, cursor \"%s\", event 78 (%s)", on, s.host.ui.cursors.back().c_str(),
        s.Events(78).back().c_str());
    // The ordinary item brings a message and does not end the pick mode, so the equipment can be
    // clicked next without switching it on again.
    s.Click(1, 7);
    Say("a click on an ordinary item in bag cell 7: message %d", s.Messages().back());
    s.Click(1, 6);
    Say("a click on the grade-3 equipment in cell 6: event 70 (%s)", s.Events(70).back().c_str());
    // A click only proposes the equipment through event 70. The four pick values and the 2600/1501
    // event are read after the script confirms, and the mode is asked last to show whether it has
    // ended.
    s.Lua(th::names::EquipOther::kLuaConfirmPick);
    const auto& p = s.host.skillRecords.picks;
    Say("the script confirms: SetPickItem %d, SetPickContainer %d, SetPickIndex %d, SetPickExtra %d; "
        "2600/1501 sent %zu time(s); pick mode %d",
        p[0], p[1], p[2], p[3], s.SentEvents(2600, 1501).size(), s.menu_->IsPickMode());
}

void ScissorsOnce(const demo::Context& context)
{
    MenuSession::Factory factory = MenuFactory(context);
    if (!factory)
        return;
    MenuSession s(factory);
    s.host.LoadUi();
    s.GiveTool(8, 2, 5100, 47);
    th::ItemView* coat = s.GiveEquipment(1, 9, 7100);
    // The embroidery id lies inside the equipment part of the item's data, hence the two offsets
    // added together. Writing 901 makes the coat embroidered; the item in cell 10 gets no such
    // write and serves as the plain one.
    gw::WriteField<int32_t>(coat->data, gw::kEquipDataOffset + gw::Equip::EmbroideryId, 901);
    s.GiveEquipment(1, 10, 7101);
    Say("the scissors (use code 47) in container 8 cell 2; embroidered equipment in bag cell 9, a plain one in 10");
    const int armed = s.Use(8, 2);
    Say("the player uses the scissors: answer %d, cursor \"%s\"", armed, s.host.ui.cursors.back().c_str());
    // The plain equipment is tried first: it is refused with a message and the scissors stay
    // armed, so the second use needs no new arming.
    s.UseOn(1, 10);
    Say("used on the plain equipment: message %d, still armed %d", s.Messages().back(), s.menu_->IsSkillActive());
    s.UseOn(1, 9);
    Say("used on the embroidered one: box %d, item use ended %d time(s)", s.Messages().back(), s.items.itemUsesEnded);
    // Using the scissors on the coat only brings up box 51009. The record goes through the safe
    // lock after the box is answered with 1, so the call must be read after this line.
    s.AnswerBox(51009, 1);
    const auto& call = s.host.safeLock.calls.back();
    Say("confirmed: ConfirmAndSend(%d, %d, buffer, %d, %d, %d), record %s (container 8 as code 0x21)", call.checkId,
        call.message, call.a, call.extra, call.last, demo::Hex(call.bytes, gw::kItemOpRecordSize).c_str());
}

// Objects in one file are initialised in the order of their definitions, so these three sections
// run in this order. SplitPickOnce and ScissorsOnce count on MenuOnce coming before them.
demo::Register menu("Equipment menu: the context menu's entries and a picked entry", &MenuOnce);
demo::Register split("Equipment menu: the split tool's pick mode", &SplitPickOnce);
demo::Register scissors("Equipment menu: the embroidery scissors", &ScissorsOnce);

} // namespace
