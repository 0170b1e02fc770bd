/*
 * Arranges gems, charms and table rows for the compose and decompose sessions, plays the player's
 * moves and reads back requests, cue codes and animation frames. The free functions work on a host
 * passed in, while each session brings its own and forwards to them. A session creates its module,
 * loads the UI and opens the dialog last; the compose session sets its image shapes and control
 * rectangles before all of that. Its animation advances by explicit draws until the script reports
 * idle.
 */
#include "GemHost.h"

#include <climits>

namespace th {

namespace {
namespace C = names::EquipCardCompose;
// The position in this array is the image index used by ImagePath and DrawFrame, so the order must
// be kept.
const char* const kComposeImages[8] = {C::kImage0, C::kImage1, C::kImage2, C::kImage3,
                                       C::kImage4, C::kImage5, C::kImage6, C::kImage7};

std::vector<uint8_t> LastRequestOf(const Host& host)
{
    const Event* e = host.LastRequest();
    return e ? e->request : std::vector<uint8_t>{};
}
} // namespace

BusyModules::BusyModules(Host& host)
{
    // The hub is given the addresses of members, so this object must stay in place for as long as
    // the host may look them up.
    host.hub.Register(C::kBusyFirst, &removal);
    host.hub.Register(C::kBusySecond, &raise);
}

ItemView* GiveGem(Host& host, int bagCell, const ComposeGem& arranged)
{
    // The default type is built from level and cell: level 3 in cell 12 gives 20000312. It is
    // distinct only for cells below 100, since level 3 in cell 100 and level 4 in cell 0 both give
    // 20000400.
    const int type = arranged.typeId ? arranged.typeId : 20000000 + 100 * arranged.level + bagCell;
    unsigned char* t = host.items.Template(type);
    // These template fields are shared by all gems of the type. Giving a second gem of the same
    // type with another level or category changes the first as well.
    gw::WriteField<int16_t>(t, gw::Tmpl::GemLevel, static_cast<int16_t>(arranged.level));
    gw::WriteField<int16_t>(t, kGemCategoryOffset, static_cast<int16_t>(arranged.category));
    gw::WriteField<uint8_t>(t, gw::Tmpl::UseClass, static_cast<uint8_t>(arranged.useClass));
    gw::WriteField<uint8_t>(t, kDecomposableOffset, arranged.decomposable ? 1 : 0);
    gw::WriteField<int32_t>(t, kComposeResultOffset, arranged.resultBase);
    ItemView* view = host.items.Give(gw::ContainerId::Bag, bagCell,
                                     {.typeId = type, .kind = gw::ItemKind::Gem, .count = arranged.count, .bound = arranged.bound});
    view->properties[gw::ItemProperty::LockedCount] = arranged.locked;
    unsigned char* equip = view->data + gw::kEquipDataOffset;
    // The value -1000 means the real number of attributes. Other values are stored as given,
    // negative ones included, so a gem can claim a count that does not match its contents.
    const int count = arranged.attrCount == -1000 ? static_cast<int>(arranged.attrs.size()) : arranged.attrCount;
    gw::WriteField<int8_t>(equip, gw::Equip::GemAttrCount, static_cast<int8_t>(count));
    // Attributes beyond the limit are not written, though the count stored above may still include
    // them.
    for (size_t i = 0; i < arranged.attrs.size() && i < size_t(gw::kMaxGemAttrs); ++i) {
        // Each attribute takes 4 bytes: kind, high, then a 16-bit low that is cut to its lower
        // bits, so 70000 is stored as 4464.
        const int at = gw::Equip::GemAttrs + 4 * static_cast<int>(i);
        gw::WriteField<int8_t>(equip, at, static_cast<int8_t>(arranged.attrs[i].kind));
        gw::WriteField<int8_t>(equip, at + 1, static_cast<int8_t>(arranged.attrs[i].high));
        gw::WriteField<uint16_t>(equip, at + 2, static_cast<uint16_t>(arranged.attrs[i].low));
    }
    return view;
}

ItemView* GiveCharm(Host& host, int bagCell, int typeId, int useCode, bool bound, int count)
{
    // Set on the type, so all charms of this type share the latest use code.
    gw::WriteField<int16_t>(host.items.Template(typeId), gw::Tmpl::UseCode, static_cast<int16_t>(useCode));
    return host.items.Give(gw::ContainerId::Bag, bagCell,
                           {.typeId = typeId, .kind = gw::ItemKind::Ordinary, .count = count, .bound = bound});
}

std::vector<uint32_t> CueCodes(const Host& host)
{
    std::vector<uint32_t> out;
    // Cues are collected in posting order and from any sender.
    for (const auto& e : host.hub.events)
        if (e.type == gw::Event::PlayCueType && e.sub == gw::Event::PlayCueSub)
            out.push_back(static_cast<uint32_t>(e.p[0]));
    return out;
}

// ---- compose ----

ComposeSession::ComposeSession(Factory factory, bool open, bool skillMode)
{
    // Covers the two marks at -2 and -1 as well as the eight images, all before the module is
    // created.
    for (int i = -2; i < 8; ++i)
        SetImage(i, 20, 21, 2);
    animation = &host.ui.Control("EquipComposeDlg.Animation", 57);
    animation->rect[0] = 100, animation->rect[1] = 200, animation->rect[2] = 10, animation->rect[3] = 41;
    glow = &host.ui.Control("EquipComposeDlg.Glow", 58);
    glow->rect[0] = 300, glow->rect[1] = 400, glow->rect[2] = 41, glow->rect[3] = 40;
    // A null factory gives a host with a loaded UI and no module; compose is then null and nothing
    // is opened.
    compose = factory ? host.Create(factory, "EquipCardCompose", 9) : nullptr;
    host.LoadUi();
    if (compose && open)
        compose->Open(skillMode);
}

void ComposeSession::PlaceFour(const ComposeGem& arranged)
{
    for (int i = 0; i < 4; ++i) {
        ComposeGem s = arranged;
        // One type is fixed for all four gems. Left at 0, GiveGem would derive a different type
        // for each cell, such as 20000310 to 20000313 for level 3, instead of 20000301 four times.
        if (!s.typeId)
            s.typeId = 20000000 + 100 * arranged.level + 1;
        GiveGem(10 + i, s);
        // Each gem is used from its bag cell, 10 to 13, right after it is given, so the dialog
        // receives them one by one.
        Use(1, 10 + i);
    }
}

void AllowPreview(Host& host, int typeId)
{
    unsigned char* row = host.resources.Table(10).AddRow(8);
    gw::WriteField<int32_t>(row, 0, typeId);
    // The preview is a gem's template view, drawn through the link of the object behind it.
    host.items.typeKinds[typeId] = gw::ItemKind::Gem;
    // This switch applies to the whole host, not just to this type.
    host.items.templateViewLinks = true;
}

void AllowPreviewOf(Host& host, int resultBase)
{
    // Computed in 64 bits because ten times the base can leave the 32-bit range. A base of 2000030
    // allows 20000300 and 20000301, while 300000000 would give 3000000000 and adds no rows.
    const int64_t type = int64_t(10) * resultBase;
    if (type < INT32_MIN || type + 1 > INT32_MAX)
        return;
    AllowPreview(host, static_cast<int>(type));
    AllowPreview(host, static_cast<int>(type + 1));
}

// The qualifier is needed: inside the class the member's name hides the free function that takes a
// host.
void ComposeSession::AllowPreview(int typeId) { th::AllowPreview(host, typeId); }

void ComposeSession::SetGemLevelRow(int level, int composeCost, int decomposeCost)
{
    // Only the first 12 of the 20 bytes are filled here.
    unsigned char* row = host.resources.Table(22).AddRow(0x14);
    gw::WriteField<int32_t>(row, 0x0, level);
    gw::WriteField<int32_t>(row, 0x4, composeCost);
    gw::WriteField<int32_t>(row, 0x8, decomposeCost);
}

std::string ComposeSession::ImagePath(int index) const
{
    // Apart from -1 and -2 the index must be 0 to 7, as the array is read without a check.
    return index == -1 ? C::kAttrMark : index == -2 ? C::kIncompleteMark : kComposeImages[index];
}

void ComposeSession::SetImage(int index, int width, int height, int frames)
{
    SetImageShape(ImagePath(index), width, height, frames);
}

int ComposeSession::Drop(int fromControl, int fromCell, int toControl, int toCell)
{
    return DropCell(host, fromControl, fromCell, toControl, toCell);
}

int ComposeSession::Use(int control, int cell) { return UseCell(host, control, cell); }

int ComposeSession::Lua(const std::string& name, const std::vector<double>& args) { return CallLua(host, name, args); }

bool ComposeSession::Idle()
{
    Lua(C::kLuaIsIdle);
    // Reads the top of the Lua stack, so it must directly follow the call that left the result
    // there.
    return lua_tonumber(host.ui.L, -1) == 1.0;
}

std::string ComposeSession::DrawFrame()
{
    // Passed in index order and without the two marks.
    std::vector<Image*> images;
    for (int i = 0; i < 8; ++i)
        images.push_back(ImageOf(i));
    return DrawAnimationFrame(host, images, glow, animation);
}

std::vector<std::string> ComposeSession::DrawUntilIdle(int maxDraws)
{
    std::vector<std::string> draws;
    // Idle is asked before each draw, so an idle dialog gives an empty list. The limit ends an
    // animation that does not finish: a list of maxDraws entries does not prove that idle was
    // reached.
    while (!Idle() && static_cast<int>(draws.size()) < maxDraws)
        draws.push_back(DrawFrame());
    return draws;
}

int ComposeSession::DrawCell(int cell, int x, int y, int w, int h)
{
    // Control 7 is the dialog's grid, the same one the tooltip record names at offset 0.
    auto record = CallbackRecord({{0x0, x}, {0x4, y}, {0x8, w}, {0xc, h}, {0x10, 7}, {0x14, cell}});
    return host.ui.Invoke(gw::UiKind::CellDraw, 7, record.data());
}

std::string ComposeSession::Tooltip(int cell, int* answer)
{
    auto record = CallbackRecord({{0x0, 7}, {0x4, cell}});
    const int a = host.ui.Invoke(gw::UiKind::CellTooltip, 7, record.data());
    if (answer)
        *answer = a;
    return reinterpret_cast<const char*>(record.data() + gw::UiRec::TooltipText);
}

std::pair<int, int> ComposeSession::SourceOf(int dialogCell) { return DisplaySource(Grid(), dialogCell); }

std::vector<uint8_t> ComposeSession::LastRequest() const { return LastRequestOf(host); }

// ---- decompose ----

DecomposeSession::DecomposeSession(Factory factory, bool open)
{
    decompose = factory ? host.Create(factory, "EquipCardDecompose", 11) : nullptr;
    host.LoadUi();
    // Runs after LoadUi and only with a module. Unlike the compose session, which calls Open on
    // its module directly, this one opens through OpenByService.
    if (decompose && open)
        OpenByService();
}

int DecomposeSession::Drop(int fromControl, int fromCell, int toControl, int toCell)
{
    return DropCell(host, fromControl, fromCell, toControl, toCell);
}

int DecomposeSession::Use(int control, int cell) { return UseCell(host, control, cell); }

int DecomposeSession::Lua(const std::string& name, const std::vector<double>& args) { return CallLua(host, name, args); }

std::vector<uint8_t> DecomposeSession::LastRequest() const { return LastRequestOf(host); }

} // namespace th
