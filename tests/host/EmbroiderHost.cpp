/*
 * Drives an embroidery module through a test host. The constructor hooks the clock and sets up the
 * frame image before creating the module; the arranging methods then write item data and templates
 * straight into byte offsets, and the player's moves become raised events or callback records
 * whose integer answers go back to the test. What the module did is read from the grid, the Lua
 * stack, the image's draws and the script events, the last two through cursors that move on with
 * each reading.
 */
#include "EmbroiderHost.h"

#include <cstring>
#include <sstream>

namespace th {

namespace {
namespace N = names::EquipEmbroider;
// Offsets into an item type's template, whereas the kSeconds, kHoleCount and kHoles offsets below
// index one item's own data.
constexpr int kEquipCategory = 0x24, kTimedMark = 0x307, kSplitValue = 0x790;
constexpr int kUseClass = 0x23c, kUseCode = 0x23d;
constexpr int kSeconds = gw::kEquipDataOffset + 0xa7;
constexpr int kHoleCount = gw::kEquipDataOffset + 0xcc;
constexpr int kHoles = gw::kEquipDataOffset + 0xcd;

// A plain function, because the tick-source hook takes a bare function pointer and cannot carry a
// session with it.
uint32_t Now() { return EmbroiderSession::now; }
} // namespace

// Static, so sessions alive at the same time share one clock, and constructing another sets it
// back to 1000.
uint32_t EmbroiderSession::now = 0;

std::string EmbroiderSession::FrameImagePath() { return N::kFrameImage; }

EmbroiderSession::EmbroiderSession(Factory factory, EmbroiderLibraryHooks hooks, int frames) : m_hooks(hooks)
{
    now = 1000;
    if (m_hooks.setTickSource)
        m_hooks.setTickSource(&Now);
    if (m_hooks.forgetDrawState)
        m_hooks.forgetDrawState();
    // The shape is entered before the module is created and the UI loaded; the image itself is
    // looked up only after both, and Drawn copes with a null result.
    Images().shapes[FrameImagePath()] = {40, 40, frames, false};
    module = host.Create(factory, "EquipEmbroider", 11);
    host.LoadUi();
    image = Images().Find(FrameImagePath());
}

// The body runs before the members are destroyed, so host goes only after the test clock has been
// unhooked.
EmbroiderSession::~EmbroiderSession()
{
    if (m_hooks.setTickSource)
        m_hooks.setTickSource(nullptr);
    if (m_hooks.forgetDrawState)
        m_hooks.forgetDrawState();
}

// The category, timed mark and split value go into the template, which is found by type id: a
// second item of the same typeId changes them for the first one too. Seconds and holes belong to
// the single item.
ItemView* EmbroiderSession::GiveFashion(int bagCell, const FashionSetup& setup)
{
    ItemSetup arranged;
    arranged.typeId = setup.typeId;
    arranged.kind = setup.kind;
    arranged.bound = setup.bound;
    ItemView* view = host.items.Give(gw::ContainerId::Bag, bagCell, arranged);
    unsigned char* tmpl = host.items.Template(setup.typeId);
    tmpl[kEquipCategory] = setup.fashion ? 6 : 1;
    tmpl[kTimedMark] = setup.timed ? 1 : 0;
    tmpl[kSplitValue] = setup.splitValue;
    gw::WriteField<int32_t>(view->data, kSeconds, setup.seconds);
    gw::WriteField<int8_t>(view->data, kHoleCount, setup.holeCount);
    // All three holes are written whatever holeCount says, so a test can make the two disagree.
    // Entries are 6 bytes apart: hole 2 starts 12 bytes after kHoles, with its value in bytes 4
    // and 5; byte 3 is left as it was.
    for (int k = 0; k < 3; ++k) {
        unsigned char* hole = view->data + kHoles + 6 * k;
        hole[0] = static_cast<unsigned char>(setup.holes[k].index);
        hole[1] = static_cast<unsigned char>(setup.holes[k].state);
        hole[2] = static_cast<unsigned char>(setup.holes[k].attribute);
        std::memcpy(hole + 4, &setup.holes[k].value, 2);
    }
    return view;
}

ItemView* EmbroiderSession::GiveMaterial(int bagCell, int useCode, int count, bool bound, int kind)
{
    ItemSetup arranged;
    arranged.typeId = 20700000 + useCode;
    arranged.kind = kind;
    arranged.count = count;
    arranged.bound = bound;
    ItemView* view = host.items.Give(gw::ContainerId::Bag, bagCell, arranged);
    unsigned char* tmpl = host.items.Template(arranged.typeId);
    tmpl[kUseClass] = 58;
    gw::WriteField<int16_t>(tmpl, kUseCode, static_cast<int16_t>(useCode));
    return view;
}

// The attribute takes one byte at 0x10, so the 32-bit value after it starts at the odd offset
// 0x11.
ItemView* EmbroiderSession::GiveRubbing(int bagCell, int8_t attribute, int32_t value)
{
    ItemView* view = GiveMaterial(bagCell, kRubbing, 1);
    gw::WriteField<int8_t>(view->data, 0x10, attribute);
    gw::WriteField<int32_t>(view->data, 0x11, value);
    return view;
}

// The lambda copies the lists, so the caller's vectors need not outlive the call. Writing stops at
// the capacity, but filled reports the full size: five cells offered to a list with room for three
// write three entries and claim five.
void EmbroiderSession::PickAnswers(int answer, const std::vector<int>& cells, const std::vector<int>& counts)
{
    host.items.pickStacks = [answer, cells, counts](MaterialStackList* c, MaterialStackList* n, int, int) {
        for (size_t i = 0; i < cells.size() && int(i) < c->capacity; ++i)
            c->entries[i] = cells[i];
        for (size_t i = 0; i < counts.size() && int(i) < n->capacity; ++i)
            n->entries[i] = counts[i];
        c->filled = static_cast<int32_t>(cells.size());
        n->filled = static_cast<int32_t>(counts.size());
        return answer;
    };
}

int EmbroiderSession::Use(int bagCell, int control) { return UseCell(host, control, bagCell); }

int EmbroiderSession::Drop(int bagCell, int fromControl, int toControl, int toCell)
{
    return DropCell(host, fromControl, bagCell, toControl, toCell);
}

int EmbroiderSession::Arm(IItemView* item, int useCode, int container, int useClass)
{
    const int cell = item ? gw::itemPosition(item->GetItemData()) : 0;
    // The event carries a pointer to this pair. When m_places grows, the inner vectors are moved
    // and keep their buffers, so pointers handed out earlier stay valid for the session's life.
    m_places.push_back({container, cell});
    return host.Raise(3300, 17, reinterpret_cast<GwParam>(item), reinterpret_cast<GwParam>(m_places.back().data()),
                      useClass, useCode);
}

// The place describes the target, not the material; a null target gives cell 0.
int EmbroiderSession::Apply(IItemView* material, IItemView* target, int container)
{
    const int cell = target ? gw::itemPosition(target->GetItemData()) : 0;
    m_places.push_back({container, cell});
    return host.Raise(3300, 18, reinterpret_cast<GwParam>(material), 0, reinterpret_cast<GwParam>(target),
                      reinterpret_cast<GwParam>(m_places.back().data()));
}

int EmbroiderSession::CursorQuery(std::vector<unsigned char>& record)
{
    return host.ui.Invoke(gw::UiKind::CursorQuery, 0, record.data());
}

int EmbroiderSession::CellQuery(std::vector<unsigned char>& record, int control)
{
    // The record needs at least four bytes. Only the control field in it varies; the callback is
    // invoked for control 7 regardless.
    gw::WriteField<int32_t>(record.data(), 0, control);
    return host.ui.Invoke(gw::UiKind::CellQuery, 7, record.data());
}

int EmbroiderSession::Answer(int a, int b, int box)
{
    auto record = CallbackRecord({{0x0, a}, {0x4, b}, {0x8, box}});
    return host.ui.Invoke(gw::UiKind::DialogAnswer, 0, record.data());
}

int EmbroiderSession::Lua(const std::string& name, const std::vector<double>& args) { return CallLua(host, name, args); }

// Peeks at the top of the stack and leaves it there, so it can be called again with other keys.
// Keys {"a", "b"} on a table holding only a = 3 give "{a=3,b=nil}". A value Lua cannot convert to
// an integer reads as 0.
std::string EmbroiderSession::Result(const std::vector<std::string>& keys)
{
    lua_State* L = host.ui.L;
    if (lua_gettop(L) < 1)
        return "(none)";
    if (lua_isnil(L, -1))
        return "nil";
    if (lua_istable(L, -1)) {
        std::ostringstream out;
        out << "{";
        for (size_t i = 0; i < keys.size(); ++i) {
            lua_getfield(L, -1, keys[i].c_str());
            out << (i ? "," : "") << keys[i] << "=" << (lua_isnil(L, -1) ? std::string("nil") : std::to_string(lua_tointeger(L, -1)));
            lua_pop(L, 1);
        }
        out << "}";
        return out.str();
    }
    return std::to_string(lua_tointeger(L, -1));
}

int EmbroiderSession::Draw(int cell, int x, int y, int w, int h, int control)
{
    auto record = CallbackRecord({{0x0, x}, {0x4, y}, {0x8, w}, {0xc, h}, {0x10, control}, {0x14, cell}});
    return host.ui.Invoke(gw::UiKind::CellDraw, 7, record.data());
}

// Frame 2 drawn at 100,200 reads "2@100,200". The cursor moves past what was returned, so a second
// call without new draws gives an empty string.
std::string EmbroiderSession::Drawn()
{
    std::string out;
    if (!image)
        return out;
    for (; m_drawn < image->draws.size(); ++m_drawn) {
        const Image::Draw& d = image->draws[m_drawn];
        if (!out.empty())
            out += " ";
        out += std::to_string(d.frame) + "@" + std::to_string(d.x) + "," + std::to_string(d.y);
    }
    return out;
}

std::vector<std::string> EmbroiderSession::Events(int id) const { return EventArgs(host, id); }

// Advances an index instead of clearing the host's list, so Events still finds the entries already
// returned here.
std::vector<std::string> EmbroiderSession::NewEvents()
{
    std::vector<std::string> out;
    const auto& events = host.ui.scriptEvents;
    for (; m_seenEvents < events.size(); ++m_seenEvents)
        out.push_back(std::to_string(events[m_seenEvents].id) + "(" + events[m_seenEvents].args + ")");
    return out;
}

int EmbroiderSession::CellType(int cell)
{
    IItemView* view = Grid().GetView(cell);
    return view ? view->GetTypeId() : 0;
}

int EmbroiderSession::CellSource(int cell)
{
    IItemView* view = Grid().GetView(cell);
    // The kind check guards the cast: only a display copy's item is treated as an ItemLink, and
    // other views, like empty cells, answer -1.
    auto* link = view && view->GetKind() == gw::ItemKind::DisplayCopy ? static_cast<ItemLink*>(view->GetItem()) : nullptr;
    return link ? link->sourcePos : -1;
}

int EmbroiderSession::CellCount(int cell)
{
    const auto& puts = Grid().puts;
    // Searched backwards because a cell may have been filled several times and the latest put
    // counts.
    for (auto it = puts.rbegin(); it != puts.rend(); ++it)
        if (it->first == cell)
            return it->second;
    return -1;
}

std::vector<uint8_t> EmbroiderSession::LastRequestBytes(int* service) const
{
    // Without a request so far, the service becomes -1 and the bytes are empty.
    const Event* e = host.LastRequest();
    if (service)
        *service = e ? static_cast<int>(e->p[0]) : -1;
    return e ? e->request : std::vector<uint8_t>{};
}

} // namespace th
