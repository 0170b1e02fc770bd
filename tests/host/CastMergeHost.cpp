/*
 * Backs the cast and transfer sessions of the test host. A session's constructor installs the
 * stepped clock and the logging effect service, creates its module and only then loads the UI, so
 * both are in place from the module's first call. Tests arrange items by writing raw fields into
 * views, templates and table rows, drive the module with raised events and server replies, and
 * read the outcome from the host's event lists and the effect log. The clock is one variable
 * shared by all sessions, and a new session sets it back to 100000.
 */
#include "CastMergeHost.h"

#include <algorithm>
#include <cstring>

#include "CastRange.h"
#include "EquipExchangeRow.h"
#include "Platform.h"

namespace th {

namespace {
// TestTicks takes no argument that could carry a session, so the time it reports lives here rather
// than in DialogSession.
uint32_t g_now = 100000;
uint32_t TestTicks() { return g_now; }

constexpr int kCastKindOffset = 0x782;
constexpr int kMergeTable = 88;
constexpr int kMergeRowSize = 0x10;
} // namespace

void SetNow(uint32_t now) { g_now = now; }
uint32_t Now() { return g_now; }

// ---- the effect service ----

void GW_THISCALL LoggedEffect::Release()
{
    // Only counts and logs. The object stays owned by the service's made list, so a test can still
    // read the count afterwards, and a double release shows as 2.
    ++released;
    m_owner.log.push_back("release #" + std::to_string(number));
}

void GW_THISCALL LoggedFuncEffect::Prepare()
{
    ++prepared;
    m_owner.log.push_back("prepare #" + std::to_string(number));
}

IEffect* GW_THISCALL LoggingEffects::CreateEffect(const char* effectFile, int a, int loops, float b, int c, int d)
{
    // Numbers start at 1 and follow the effects really made. A failed call logs #0 and uses up no
    // number: after one success and one failure, the next success is #2.
    const int number = static_cast<int>(made.size()) + 1;
    // The float is cut to an integer for the log, so 0.5 reads as 0. A null file name is logged as
    // an empty one.
    log.push_back("create #" + std::to_string(failCreate ? 0 : number) + " " + (effectFile ? effectFile : "") + " " +
                  std::to_string(a) + " " + std::to_string(loops) + " " + std::to_string(static_cast<int>(b)) + " " +
                  std::to_string(c) + " " + std::to_string(d));
    if (failCreate)
        return nullptr;
    if (withoutFunc)
        made.push_back(std::make_unique<LoggedEffect>(*this, number));
    else
        made.push_back(std::make_unique<LoggedFuncEffect>(*this, number));
    // The pointer is borrowed. It stays valid while made grows, because the vector moves the
    // owning pointers and not the effects themselves.
    return made.back().get();
}

int GW_THISCALL LoggingEffects::PlayEffect(IEffect* effect, int, int, int)
{
    // Effects are matched by address, so null or a pointer this service did not make falls through
    // to "play ?" and -1. Effect 1 answers handle 11.
    for (const auto& e : made)
        if (e.get() == effect) {
            log.push_back("play #" + std::to_string(e->number) + " = " + std::to_string(10 + e->number));
            return 10 + e->number;
        }
    log.push_back("play ?");
    return -1;
}

void GW_THISCALL LoggingEffects::StopEffect(int handle) { log.push_back("stop " + std::to_string(handle)); }

void GW_THISCALL LoggingEffects::DrawEffect(int handle, int x, int y)
{
    // Recorded even when logDraws is off, so a test can silence the log and still see which
    // handles were drawn.
    drawnHandles.push_back(handle);
    if (logDraws)
        log.push_back("draw " + std::to_string(handle) + " at " + std::to_string(x) + "," + std::to_string(y));
}

std::vector<std::string> LoggingEffects::Since(size_t& mark) const
{
    // The clamp keeps a mark valid when the log has become shorter than it, for example after a
    // test cleared it. With 5 entries and a mark of 3, entries 3 and 4 come back and the mark
    // becomes 5.
    std::vector<std::string> out(log.begin() + static_cast<std::ptrdiff_t>(std::min(mark, log.size())), log.end());
    mark = log.size();
    return out;
}

// ---- both dialogs ----

DialogSession::DialogSession(TickSetter ticks) : m_ticks(ticks)
{
    // Without a setter the library keeps its own tick source, and SetNow then changes nothing the
    // module reads.
    if (m_ticks)
        m_ticks(&TestTicks);
    g_now = 100000;
    // The logging effect service takes the place of the shared host's.
    host.hub.Register(names::Host::kEffectMgrPlain, static_cast<ModulePart*>(&effects));
    // The same object answers under both names. The cast selects the ModulePart base of a class
    // that has two bases.
    host.hub.Register(names::Host::kEffectMgr, static_cast<ModulePart*>(&effects));
}

DialogSession::~DialogSession()
{
    // This body runs before the members are destroyed, so the setter gets its null before the host
    // and its modules go.
    if (m_ticks)
        m_ticks(nullptr);
}

void DialogSession::Start(IModule* created, int id)
{
    // Derived constructors must prepare their tables before calling this, because the module
    // fetches data during LoadUi. The id is kept for Accepted, which compares it with event
    // senders.
    module = created;
    moduleId = id;
    host.LoadUi();
}

int DialogSession::Lua(const std::string& name) { return host.ui.CallLua(name); }

int DialogSession::Moved(int fromContainer, int fromIndex, int toContainer, int toIndex)
{
    return host.Raise(3300, 20, fromContainer, fromIndex, toContainer, toIndex);
}

int DialogSession::Use(int control, int cell) { return UseCell(host, control, cell); }

int DialogSession::Draw(int control, int cell, int x, int y, int w, int h)
{
    // The draw record starts with the rectangle and has control and cell at 0x10 and 0x14. The
    // query and tooltip records instead start with control and cell.
    auto record = CallbackRecord({{0x0, x}, {0x4, y}, {0x8, w}, {0xc, h}, {0x10, control}, {0x14, cell}});
    return host.ui.Invoke(gw::UiKind::CellDraw, control, record.data());
}

int DialogSession::Query(int control, int cell, std::vector<unsigned char>* answered)
{
    auto record = CallbackRecord({{0x0, control}, {0x4, cell}});
    const int answer = host.ui.Invoke(gw::UiKind::CellQuery, control, record.data());
    // The callback writes its answers into the record itself. Byte 0x1b is skipped, so the third
    // element is the byte at 0x1c.
    if (answered)
        *answered = {record[0x19], record[0x1a], record[0x1c]};
    return answer;
}

std::string DialogSession::Tooltip(int control, int cell, int* answer)
{
    auto record = CallbackRecord({{0x0, control}, {0x4, cell}});
    const int a = host.ui.Invoke(gw::UiKind::CellTooltip, control, record.data());
    if (answer)
        *answer = a;
    // Copied into a string here, before the record goes out of scope. The text is read up to its
    // terminating zero.
    return reinterpret_cast<const char*>(record.data() + gw::UiRec::TooltipText);
}

std::vector<std::string> DialogSession::Events(int id) const { return EventArgs(host, id); }

std::vector<std::string> DialogSession::EventsSince(size_t& mark) const
{
    std::vector<std::string> out;
    const auto& events = host.ui.scriptEvents;
    for (size_t i = std::min(mark, events.size()); i < events.size(); ++i)
        out.push_back(std::to_string(events[i].id) + ":" + events[i].args);
    mark = events.size();
    return out;
}

std::vector<uint8_t> DialogSession::LastRequestBytes() const
{
    const Event* e = host.LastRequest();
    // Empty when no request has been sent.
    return e ? e->request : std::vector<uint8_t>{};
}

int DialogSession::LastService() const
{
    const Event* e = host.LastRequest();
    return e ? static_cast<int>(e->p[0]) : -1;
}

std::vector<uint8_t> DialogSession::RequestBytes(int n) const
{
    int seen = 0;
    for (const Event& e : host.hub.events)
        if (!e.request.empty() && seen++ == n)
            return e.request;
    return {};
}

std::vector<std::string> DialogSession::OwnTexts() const
{
    std::vector<std::string> out;
    for (const auto& f : host.remind.formatted)
        if (f.number == 53000)
            out.push_back(f.text);
    return out;
}

std::vector<int> DialogSession::Accepted() const
{
    std::vector<int> out;
    // The sender test leaves out the same event when another module posted it.
    for (const Event& e : host.hub.events)
        if (e.sender == moduleId && e.type == 3100 && e.sub == 6)
            out.push_back(static_cast<int>(e.p[0]));
    return out;
}

std::vector<ItemView*> DialogSession::MadeViews(int kind) const
{
    std::vector<ItemView*> out;
    for (const auto& v : host.items.views)
        if (v->kind == kind && v->made)
            out.push_back(v.get());
    return out;
}

// ---- god-bless cast ----

CastSession::CastSession(Factory factory, TickSetter ticks) : DialogSession(ticks)
{
    // The id given to Create must equal the one given to Start, or Accepted would find none of
    // this module's events.
    cast = host.Create(factory, "EquipGodBlessCast", 9);
    Start(cast, 9);
}

ItemView* CastSession::GiveEquipment(int bagCell, const CastEquipment& e)
{
    // Each bag cell gets its own type, cell 3 for example 5003, because cast kind and range keys
    // are stored in the template. With a shared type the second item would overwrite the settings
    // of the first.
    const int type = 5000 + bagCell;
    ItemView* view =
        host.items.Give(gw::ContainerId::Bag, bagCell, {.typeId = type, .kind = e.kind, .count = e.count, .bound = e.bound});
    if (e.withTemplate) {
        unsigned char* t = host.items.Template(type);
        gw::WriteField<int16_t>(t, kCastKindOffset, static_cast<int16_t>(e.castKind));
        gw::WriteField<int32_t>(t, gw::Tmpl::CastRangeKeys, e.rangeKeys[0]);
        gw::WriteField<int32_t>(t, gw::Tmpl::CastRangeKeys + 4, e.rangeKeys[1]);
    } else {
        view->logic = nullptr; // a view without a template
    }
    unsigned char* equip = view->data + gw::kEquipDataOffset;
    // A claimed count of 0 or more replaces the real one, so an item can announce 5 attributes
    // while holding 2.
    const int claimed = e.claimedCount >= 0 ? e.claimedCount : static_cast<int>(e.attrs.size());
    gw::WriteField<int8_t>(equip, gw::Equip::CastAttrCount, static_cast<int8_t>(claimed));
    // The item has two slots. A third attribute is not written, yet it still counts in the number
    // stored above unless claimedCount overrides it.
    for (size_t i = 0; i < e.attrs.size() && i < 2; ++i) {
        const int at = gw::Equip::CastAttrs + 4 * static_cast<int>(i);
        gw::WriteField<int8_t>(equip, at, e.attrs[i].attributeId);
        gw::WriteField<int8_t>(equip, at + 1, e.attrs[i].type);
        gw::WriteField<uint16_t>(equip, at + 2, e.attrs[i].value);
    }
    if (e.refused)
        host.items.checkAnswers[view] = 1;
    return view;
}

ItemView* CastSession::GiveTalisman(int bagCell, int typeId, int useCode, bool bound, int kind)
{
    ItemView* view = host.items.Give(gw::ContainerId::Bag, bagCell, {.typeId = typeId, .kind = kind, .bound = bound});
    // The use code belongs to the type, not the item: a second talisman of the same type with
    // another code changes the first one too.
    gw::WriteField<int16_t>(host.items.Template(typeId), gw::Tmpl::UseCode, static_cast<int16_t>(useCode));
    return view;
}

void CastSession::AddRangeRow(int key, const std::vector<RangeEntry>& entries)
{
    unsigned char* row = host.resources.Table(gw::kCastRangeTable).AddRow(gw::CastRange::RowSize);
    gw::WriteField<int32_t>(row, 0, key);
    // Entries past the fortieth are dropped.
    for (size_t i = 0; i < entries.size() && i < 40; ++i) {
        // Within an entry the id is at byte 0 and the 16-bit base at byte 2. Byte 1 is not
        // written.
        const int at = gw::CastRange::Entries + gw::CastRange::EntrySize * static_cast<int>(i);
        gw::WriteField<uint8_t>(row, at, entries[i].attributeId);
        gw::WriteField<uint16_t>(row, at + 2, entries[i].base);
    }
}

int CastSession::CastReply(int16_t result, const std::vector<uint8_t>& roll)
{
    return host.Reply(result, gw::Op::Cast, roll);
}

// ---- attribute transfer ----

MergeSession::MergeSession(Factory factory, TickSetter ticks) : DialogSession(ticks)
{
    // The host's search for quality scrolls: bound stacks first when preferred, one key per unit.
    host.items.pickMaterials = [this](void* keyList, int* count, int needed, int kind, int preferBound) {
        // Recorded before the null check, so refused calls are visible too. A null count is noted
        // as -1.
        picks.push_back({count ? *count : -1, needed, kind, preferBound});
        if (!keyList || !count)
            return false;
        auto* keys = static_cast<unsigned char*>(keyList);
        // On entry the count holds the room in the caller's list, in keys of 4 bytes. Both inner
        // loops stop there, so nothing is written past it.
        const int room = *count;
        int written = 0;
        ItemContainer* bag = host.items.Container(gw::ContainerId::Bag);
        // Pass 0 takes bound stacks and runs only when they are preferred; pass 1 takes unbound
        // ones. With 3 needed, 2 bound in cell 4 and 5 unbound in cell 6, the keys name cells 4,
        // 4, 6. Without the preference bound scrolls are not used at all.
        for (int pass = 0; pass < 2 && written < needed; ++pass) {
            const bool wantBound = preferBound && pass == 0;
            if (!preferBound && pass == 0)
                continue;
            for (int cell = 0; cell < bag->GetCellCount() && written < needed && written < room; ++cell) {
                IItemView* v = bag->GetView(cell);
                if (!v || v->GetTypeId() != kScrollType || (gw::bound(v->GetItemData()) != 0) != wantBound)
                    continue;
                for (int u = 0; u < v->GetProperty(gw::ItemProperty::Count) && written < needed && written < room; ++u) {
                    const unsigned char key[4] = {1, 0xFF, static_cast<unsigned char>(cell), 1};
                    std::memcpy(keys + 4 * written, key, 4);
                    ++written;
                }
            }
        }
        *count = claimedPickCount.value_or(written);
        // Judged by the keys really written, whatever count was claimed. With 3 needed and room
        // for 2 the answer is false, although 2 keys are in the list.
        return written >= needed;
    };
    // Table 40 is fetched at LoadUi: it exists from the start, rows come later.
    host.resources.Table(gw::kExchangeTable);
    host.resources.Table(kMergeTable);
    merge = host.Create(factory, "EquipAttrMerge", 10);
    Start(merge, 10);
}

ItemView* MergeSession::GiveEquipment(int bagCell, const MergeEquipment& e)
{
    ItemView* view = host.items.Give(gw::ContainerId::Bag, bagCell,
                                     {.typeId = e.typeId, .kind = e.kind, .count = e.count, .bound = e.bound});
    // Stored unsigned, so -1 becomes 255. The default quality in AddPair and AddExchangeRow is
    // written as a signed byte.
    gw::WriteField<uint8_t>(view->data, gw::kEquipDataOffset + gw::Equip::Quality, static_cast<uint8_t>(e.quality));
    host.items.Template(e.typeId);
    if (e.refused)
        host.items.checkAnswers[view] = 1;
    return view;
}

void MergeSession::AddPair(int oldType, int newType, int defaultQuality, int scrolls0, int scrolls1)
{
    // The fields fill bytes 0x0 to 0xa of the 16-byte row; the rest is left as AddRow made it.
    unsigned char* row = host.resources.Table(kMergeTable).AddRow(kMergeRowSize);
    gw::WriteField<int32_t>(row, 0x0, oldType);
    gw::WriteField<int32_t>(row, 0x4, newType);
    gw::WriteField<int8_t>(row, 0x8, static_cast<int8_t>(defaultQuality));
    gw::WriteField<uint8_t>(row, 0x9, static_cast<uint8_t>(scrolls0));
    gw::WriteField<uint8_t>(row, 0xa, static_cast<uint8_t>(scrolls1));
}

void MergeSession::AddExchangeRow(int key, int defaultQuality)
{
    unsigned char* row = host.resources.Table(gw::kExchangeTable).AddRow(gw::ExchangeRow::RowSize);
    gw::WriteField<int32_t>(row, gw::ExchangeRow::Key, key);
    gw::WriteField<int8_t>(row, gw::ExchangeRow::DefaultQuality, static_cast<int8_t>(defaultQuality));
}

void MergeSession::GiveScrolls(int bagCell, int count, bool bound)
{
    host.items.Give(gw::ContainerId::Bag, bagCell,
                    {.typeId = kScrollType, .kind = gw::ItemKind::Ordinary, .count = count, .bound = bound});
}

int MergeSession::PreviewReply(int16_t result, const std::vector<uint8_t>& record)
{
    return host.Reply(result, gw::Op::TransferPreview, record);
}

} // namespace th
