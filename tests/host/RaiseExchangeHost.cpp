/*
 * Drives two modules from tests, one for washing and raising equipment and one for exchanging it.
 * Each session's constructor sets up the resource tables, creates its module and then loads the
 * interface. Tests arrange rows and items by writing fields at fixed offsets, act through callback
 * records, Lua calls or a server reply, and read results from the host's events and last request.
 * Both sessions share the small helpers for records and request bytes.
 */
#include "RaiseExchangeHost.h"

#include <algorithm>
#include <cstring>

#include "SessionActions.h"

// The item service's location codes: the first parameter comes back as the code the test arranged.
void GW_THISCALL th::ItemLogic::ConvertLocation(int* a, int* b, int* c)
{
    // A null first pointer ends the call before anything is stored, leaving b and c untouched as
    // well.
    if (!a)
        return;
    // Stored before the replacement below, so the list holds the codes asked for, not the
    // converted ones. A code without an arranged answer stays unchanged.
    convertAsked.push_back(*a);
    auto it = convertedLocations.find(*a);
    if (it != convertedLocations.end())
        *a = it->second;
    // b and c get the same number whatever was asked; only the first parameter carries an arranged
    // result.
    if (b)
        *b = 0x5A5A;
    if (c)
        *c = 0x5A5A;
}

namespace th {

std::vector<unsigned char> Record(std::initializer_list<std::pair<int, int>> ints) { return CallbackRecord(ints); }

namespace {
std::vector<uint8_t> LastBytes(const Host& host)
{
    // Returns a copy. An empty result means either no request yet or a request without bytes.
    const Event* e = host.LastRequest();
    return e ? e->request : std::vector<uint8_t>{};
}
} // namespace

// ---- wash and raise ----

RaiseSession::RaiseSession(Factory factory)
{
    // The row is in place before the module exists, so it is there for creation and for the
    // interface load.
    SetRow({});
    raise = host.Create(factory, "EquipRaise", 9);
    host.LoadUi();
}

void RaiseSession::SetRow(const WashRaiseRowSetup& arranged)
{
    // Clears the table first, so calling SetRow again replaces the row instead of adding a second
    // one.
    RemoveRow();
    // 34 bytes, packed: the fields sit at even, unaligned offsets after the 2-byte key.
    unsigned char* row = host.resources.Table(92).AddRow(34);
    gw::WriteField<uint16_t>(row, 0, 48);
    gw::WriteField<int32_t>(row, 2, arranged.washMoney);
    gw::WriteField<int32_t>(row, 6, arranged.raiseMoney);
    gw::WriteField<int32_t>(row, 10, arranged.washItems);
    gw::WriteField<int32_t>(row, 14, arranged.raiseItems);
    // The three rates land at 18, 22 and 26; the last ends at 30, where addRate takes the final
    // four of the 34 bytes.
    for (int i = 0; i < 3; ++i)
        gw::WriteField<int32_t>(row, 18 + 4 * i, arranged.rates[i]);
    gw::WriteField<int32_t>(row, 30, arranged.addRate);
}

// Leaves the table itself present but empty, which lets a test try the case of a missing row.
void RaiseSession::RemoveRow() { host.resources.Table(92).rows.clear(); }

ItemView* RaiseSession::GiveEquipment(int bagCell, const RaiseEquip& arranged)
{
    // The text and variant belong to the type's template, while quality, gems and embroidery below
    // go into the single item. Arranging the same type again with another text therefore rewrites
    // the template.
    unsigned char* t = host.items.Template(arranged.typeId);
    // Clearing first removes the tail of a longer earlier text. The new text must be non-null and
    // at most 63 characters, so that a zero still ends it within the 64 bytes.
    std::memset(t + gw::Tmpl::TypeText, 0, 64);
    std::memcpy(t + gw::Tmpl::TypeText, arranged.text, std::strlen(arranged.text));
    t[0x31C] = arranged.variant;
    ItemView* view = host.items.Give(gw::ContainerId::Bag, bagCell,
                                     {.typeId = arranged.typeId, .kind = gw::ItemKind::Equipment, .count = arranged.count});
    // Written after Give, since the record belongs to the view it returns.
    unsigned char* equip = view->data + gw::kEquipDataOffset;
    equip[gw::Equip::Quality] = arranged.quality;
    gw::WriteField<int8_t>(equip, gw::Equip::GemCount, arranged.gems);
    gw::WriteField<int32_t>(equip, gw::Equip::EmbroideryId, arranged.embroidery);
    return view;
}

ItemView* RaiseSession::GiveRaiseItems(int bagCell, int count)
{
    return host.items.Give(gw::ContainerId::Bag, bagCell, {.typeId = kRaiseItem, .kind = gw::ItemKind::Ordinary, .count = count});
}

int RaiseSession::Lua(const std::string& name, const std::vector<double>& args) { return CallLua(host, name, args); }

int RaiseSession::Use(int control, int cell) { return UseCell(host, control, cell); }

int RaiseSession::Draw(int control, int cell)
{
    // Four numbers come first in a draw record, so control and cell sit at 0x10 and 0x14, not at
    // 0x0 and 0x4 as in the query and tooltip records.
    auto record = Record({{0x0, 10}, {0x4, 20}, {0x8, 32}, {0xc, 32}, {0x10, control}, {0x14, cell}});
    return host.ui.Invoke(gw::UiKind::CellDraw, control, record.data());
}

int RaiseSession::Query(int control, int cell, std::vector<unsigned char>* out)
{
    auto record = Record({{0x0, control}, {0x4, cell}});
    const int answer = host.ui.Invoke(gw::UiKind::CellQuery, control, record.data());
    // Copied after the handler has run, so its changes to the record are included.
    if (out)
        *out = record;
    return answer;
}

int RaiseSession::Tooltip(int control, int cell, std::string* text)
{
    auto record = Record({{0x0, control}, {0x4, cell}});
    const int answer = host.ui.Invoke(gw::UiKind::CellTooltip, control, record.data());
    if (text)
        *text = reinterpret_cast<const char*>(record.data() + gw::UiRec::TooltipText);
    return answer;
}

int RaiseSession::Shows(int cell, int grid)
{
    // Finds what a cell shows by drawing it and seeing which link's draw counter moved. If the
    // counters go from 2,0 to 2,1, the second link was drawn and its sourcePos is the answer; -1
    // means none of the known links was drawn.
    std::vector<int> before;
    for (const auto& link : host.items.links)
        before.push_back(link->draws);
    Draw(grid, cell);
    // Compares by index up to the old size, so links added during the draw are ignored and
    // existing ones must keep their order.
    for (size_t i = 0; i < before.size(); ++i)
        if (host.items.links[i]->draws != before[i])
            return host.items.links[i]->sourcePos;
    return -1;
}

std::vector<int> RaiseSession::ShownCells(int grid)
{
    std::vector<int> shown;
    // Each probe is a real draw, so calling this also advances the draw counters of the links
    // shown.
    for (int cell = 0; cell < 6; ++cell)
        shown.push_back(Shows(cell, grid));
    return shown;
}

std::vector<std::string> RaiseSession::Events(int id) const { return EventArgs(host, id); }

std::string RaiseSession::LastEvent(int id) const
{
    const std::vector<std::string> events = Events(id);
    // An empty string can mean no such event or an event without arguments; Events tells them
    // apart.
    return events.empty() ? "" : events.back();
}

std::vector<uint8_t> RaiseSession::LastRequestBytes() const { return LastBytes(host); }

int RaiseSession::LastService() const
{
    const Event* e = host.LastRequest();
    // The service is the first parameter of the request event; -1 means nothing was sent.
    return e ? static_cast<int>(e->p[0]) : -1;
}

// ---- exchange ----

ExchangeSession::ExchangeSession(Factory factory)
{
    // Registered before Create, so the module can find the trade page from its creation on.
    host.hub.Register(names::EquipExchange::kTradePage, &trade);
    // The client has its tables from the start; the module takes table 40 when the interface loads.
    for (int table : {9, 28, gw::kExchangeTable})
        host.resources.Table(table);
    exchange = host.Create(factory, "EquipExchange", 12);
    host.LoadUi();
}

unsigned char* ExchangeSession::AddExchangeRow(int32_t key, std::initializer_list<int32_t> targets,
                                               int8_t defaultQuality, MaterialSetup quality1, MaterialSetup quality2)
{
    // Adds a row on each call and does not replace one with the same key. The returned pointer
    // lets a test change further fields.
    unsigned char* row = host.resources.Table(gw::kExchangeTable).AddRow(gw::ExchangeRow::RowSize);
    gw::WriteField<int32_t>(row, gw::ExchangeRow::Key, key);
    int j = 0;
    for (int32_t target : targets)
        gw::WriteField<int32_t>(row, gw::ExchangeRow::Targets + gw::ExchangeRow::TargetSize * j++, target);
    gw::WriteField<int8_t>(row, gw::ExchangeRow::DefaultQuality, defaultQuality);
    gw::WriteField<int32_t>(row, gw::ExchangeRow::Quality1Material, quality1.typeId);
    // The count is narrowed to 16 bits, so 70000 would be stored as 4464.
    gw::WriteField<int16_t>(row, gw::ExchangeRow::Quality1Count, static_cast<int16_t>(quality1.count));
    gw::WriteField<int32_t>(row, gw::ExchangeRow::Quality2Material, quality2.typeId);
    gw::WriteField<int16_t>(row, gw::ExchangeRow::Quality2Count, static_cast<int16_t>(quality2.count));
    return row;
}

void ExchangeSession::SetMaterials(int32_t typeId, std::initializer_list<MaterialSetup> materials)
{
    // A 4-byte key and room for four 12-byte entries, 52 bytes in all, so at most four materials
    // may be passed. The second entry has its type at 16 and its count at 24.
    unsigned char* row = host.resources.Table(28).AddRow(4 + 12 * 4);
    gw::WriteField<int32_t>(row, 0, typeId);
    int j = 0;
    for (const MaterialSetup& m : materials) {
        gw::WriteField<int32_t>(row, 4 + 12 * j, m.typeId);
        gw::WriteField<int32_t>(row, 8 + 12 * j, 0x77777777); // not read
        gw::WriteField<int32_t>(row, 12 + 12 * j, m.count);
        ++j;
    }
}

void ExchangeSession::AddTargetRow(int32_t typeId)
{
    // Sets only the key, the first four of the row's eight bytes.
    gw::WriteField<int32_t>(host.resources.Table(9).AddRow(8), 0, typeId);
}

ItemView* ExchangeSession::GiveEquipment(int bagCell, int typeId, uint8_t quality, int8_t gems)
{
    ItemView* view = host.items.Give(gw::ContainerId::Bag, bagCell, {.typeId = typeId, .kind = gw::ItemKind::Equipment});
    view->data[gw::kEquipDataOffset + gw::Equip::Quality] = quality;
    gw::WriteField<int8_t>(view->data, gw::kEquipDataOffset + gw::Equip::GemCount, gems);
    return view;
}

ItemView* ExchangeSession::Offer(int listCell, int typeId)
{
    return host.items.Give(kExchangeList, listCell, {.typeId = typeId, .kind = gw::ItemKind::Equipment});
}

ItemView* ExchangeSession::ShowTarget(int typeId)
{
    // Puts the item straight into cell 1 of the exchange grid, without a player move or a server
    // reply.
    return host.items.Give(kExchangeGrid, 1, {.typeId = typeId, .kind = gw::ItemKind::Equipment});
}

int ExchangeSession::Use(int control, int cell) { return UseCell(host, control, cell); }

int ExchangeSession::Drop(int fromControl, int fromCell, int toControl, int toCell)
{
    return DropCell(host, fromControl, fromCell, toControl, toCell);
}

int ExchangeSession::Lua(const std::string& name, const std::vector<double>& args) { return CallLua(host, name, args); }

int ExchangeSession::Preview(const std::vector<uint8_t>& itemData, int16_t result)
{
    std::vector<uint8_t> data = itemData;
    // Brings the data to exactly one item record: shorter input is padded with zeros, longer input
    // is cut, and an empty vector becomes a record of zeros.
    data.resize(gw::kItemDataSize, 0);
    return host.Reply(result, gw::Op::ExchangePreview, data);
}

std::vector<std::string> ExchangeSession::CutOffs() const { return EventArgs(host, 112); }

std::vector<uint8_t> ExchangeSession::LastRequestBytes() const { return LastBytes(host); }

} // namespace th
