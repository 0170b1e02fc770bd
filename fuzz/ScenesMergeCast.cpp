// The attribute transfer's sessions, and the god-bless cast's.
#include "FuzzWorld.h"

#include "Requests.h"
#include "SessionActions.h"
#include "Ui.h"
#include "WorldBag.h"

namespace fz {

namespace {

constexpr int kMergeControl = 1650;
constexpr int kCastControl = 1652;
constexpr int kBag = gw::ContainerId::Bag;

// The bag's equipment the two dialogs take (see the pairs the world's rows hold): the first equipment type
// in cells 0 and 34 (the old one of a pair), cell 10 its new one, cell 20 the old one of no pair (a row of
// its own names it), the two swords (old, qualities 1 and 2) and the first fashion item (their new one), the
// second fashion item (in no row); then the talismans and the scrolls, which are no equipment.
constexpr int kFirstType = 0, kFirstTypeBound = kBagItems + 10, kPairedNew = 10, kUnpaired = 20;
constexpr int kSwords = kBagItems + 22, kFashion = kBagItems + 11;
constexpr int kTalismans = kBagItems + 18, kScrolls = kBagItems + 20;

int DrawCell(th::Host& host, int control, int cell)
{
    auto record = th::CellDrawRecord(control, cell, 10, 20, 40, 30);
    return host.ui.Invoke(gw::UiKind::CellDraw, control, record.data());
}

// The pointer over a cell (its tooltip) or a drag starting from it (the query).
void AskCell(th::Host& host, Input& in, int control, int cell)
{
    auto record = th::CallbackRecord({{gw::UiRec::ControlId, control}, {gw::UiRec::Cell, cell}});
    host.ui.Invoke(in.Bool() ? gw::UiKind::CellTooltip : gw::UiKind::CellQuery, control, record.data());
}

// An equipment placed into a dialog: a drag from the bag onto a cell of it (the named cell mostly), or a
// right-click in the bag.
void PlaceFromBag(th::Host& host, Input& in, int control, int bagCell, int dialogCell)
{
    if (in.Pick(3) == 0)
        th::UseCell(host, kBag, bagCell);
    else
        host.Raise(3300, 20, kBag, bagCell, control, in.Pick(5) != 0 ? dialogCell : in.Int({0, 1, 2, 3, -1}));
}

// The service opened at the character (its own number mostly, the other dialog's now and then), and the
// script's open function called, each mostly.
void OpenDialog(th::Host& host, Input& in, int service, int otherService, const char* openFunction)
{
    if (in.Pick(4) != 0)
        host.Raise(3100, 9, 0, in.Pick(6) != 0 ? service : in.Int({otherService, 0}));
    if (in.Pick(8) != 0)
        th::CallLua(host, openFunction, {});
}

unsigned char* EquipData(th::Host& host, int cell)
{
    IItemView* view = host.items.GetViewAt(kBag, cell);
    return view ? static_cast<th::ItemView*>(view)->data + gw::kEquipDataOffset : nullptr;
}

} // namespace

// The player brings an old and a new equipment to the transfer (a pair mostly; its qualities as they come),
// sees the preview the server builds, presses the button, answers the box (with scrolls: which to use), and
// the server transfers or refuses; the effect plays over the cells, the cells are emptied or closed.
void World::SceneAttrMerge(Input& in)
{
    if (!Loaded(9))
        return;
    OpenDialog(host, in, gw::Service::Transfer, gw::Service::Cast, th::names::EquipAttrMerge::kLuaOpenUi);

    // The pair: the first type's (both of quality 1 by their exchange rows), the swords' (scrolls by their
    // own quality bytes), or any two of the bag.
    static constexpr int kOld[] = {kFirstType, kFirstTypeBound, kSwords, kSwords + 1};
    int oldCell = kOld[in.Pick(4)];
    int newCell = oldCell >= kSwords ? kFashion : kPairedNew;
    switch (in.Pick(8)) {
    case 0: newCell = in.Bool() ? kUnpaired : kFashion + 1; break;
    case 1: oldCell = in.Pick(kBagCellsUsed + 1), newCell = in.Pick(kBagCellsUsed + 1); break;
    case 2: newCell = in.Bool() ? kScrolls : kTalismans; break;
    default: break;
    }
    // Qualities of any step: 0 reads the pair's or the exchange row's default.
    for (int cell : {oldCell, newCell})
        if (unsigned char* equip = EquipData(host, cell); equip && in.Pick(3) == 0)
            equip[gw::Equip::Quality] = static_cast<unsigned char>(in.Pick(4) != 0 ? in.Pick(4) : in.Int());
    if (in.Pick(10) == 0)
        if (IItemView* view = host.items.GetViewAt(kBag, oldCell))
            host.items.checkAnswers[view] = 1; // the host refuses the item
    // The scrolls spent on earlier transfers: a few left, or none.
    if (in.Pick(6) == 0)
        if (IItemView* scrolls = host.items.GetViewAt(kBag, kScrolls))
            static_cast<th::ItemView*>(scrolls)->properties[gw::ItemProperty::Count] = in.Pick(3);
    const bool newFirst = in.Bool();
    PlaceFromBag(host, in, kMergeControl, newFirst ? newCell : oldCell, newFirst ? 0 : 1);
    PlaceFromBag(host, in, kMergeControl, newFirst ? oldCell : newCell, newFirst ? 1 : 0);

    // The server's preview: the new equipment's record as it would be (or a refusal).
    if (in.Pick(4) != 0) {
        std::vector<uint8_t> record(gw::kItemDataSize, 0);
        in.Patch(record.data(), record.size(), 4);
        host.Reply(static_cast<int16_t>(in.Pick(4) != 0 ? 0 : in.Int({1, 5})), gw::Op::TransferPreview, record);
    }
    for (int k = in.Pick(3); k > 0; --k)
        AskCell(host, in, kMergeControl, in.Pick(4));

    // The button, then the answer to what it asked: the confirmation (yes or no), or the scroll choice.
    if (in.Pick(6) != 0) {
        host.Raise(2600, 1301, in.Pick(8) != 0 ? 66301 : in.Int({66300, 66302}));
        const bool confirmation = !host.remind.messages.empty() && host.remind.messages.back() == 55304;
        if (confirmation && in.Pick(5) != 0) {
            host.Raise(3900, 2, 55304, in.Pick(4) != 0 ? 1 : 0);
        } else if (in.Pick(5) != 0) {
            const int option = in.Bool() ? 1 : 0;
            host.Raise(3100, 5, -1, option);
            host.hub.DeliverPosted();
            if (in.Pick(5) != 0)
                host.Raise(3100, 7, -1, option);
            else
                host.Raise(3100, 8, -1);
        }
        // The server's answer to the transfer.
        if (in.Pick(4) != 0)
            host.Reply(static_cast<int16_t>(in.Pick(3) != 0 ? 0 : in.Int({1, 2, 50})), gw::Op::Transfer);
    }
    // The effect plays over the three cells, drawn frame after frame (a few frames show every step: the
    // effect is the host's to run).
    for (int frame = in.Pick(4); frame > 0; --frame) {
        host.clock.now += static_cast<uint32_t>(in.Pick(4) != 0 ? 40 : 700);
        for (int cell = 0; cell < 3; ++cell)
            DrawCell(host, kMergeControl, cell);
    }
    // An equipment taken back out (dragged or right-clicked), or the dialog closed.
    switch (in.Pick(4)) {
    case 0: host.Raise(3300, 20, kMergeControl, in.Pick(4), kBag, in.Pick(kBagCellsUsed)); break;
    case 1: th::UseCell(host, kMergeControl, in.Pick(4)); break;
    case 2: th::CallLua(host, th::names::EquipAttrMerge::kLuaCloseUi, {}); break;
    default: break;
    }
}

// The player places an equipment for the cast (of a kind the bag's talismans serve, mostly), chooses bound or
// unbound talismans, casts; the server rolls (or refuses), the effect plays and, after a second, the roll is
// shown at a draw; the player accepts it, or places another equipment, clears the cell, closes.
void World::SceneGodBlessCast(Input& in)
{
    if (!Loaded(8))
        return;
    OpenDialog(host, in, gw::Service::Cast, gw::Service::Transfer, th::names::EquipGodBlessCast::kLuaOpenUi);

    static constexpr int kEquipment[] = {kFirstType, kFirstTypeBound, kPairedNew, kUnpaired, kSwords, kFashion};
    const int cell = in.Pick(6) != 0 ? kEquipment[in.Pick(6)] : in.Pick(kBagCellsUsed + 1);
    if (IItemView* view = host.items.GetViewAt(kBag, cell)) {
        auto* item = static_cast<th::ItemView*>(view);
        // The equipment's cast kind (the bag's talismans are of the first), its range keys and its attributes.
        unsigned char* t = host.items.Template(view->GetTypeId());
        if (in.Pick(5) != 0)
            gw::WriteField<int16_t>(t, 0x782, static_cast<int16_t>(in.Pick(3) != 0 ? gw::UseCode::CastTalismanA
                                                                   : in.Int({gw::UseCode::CastTalismanB,
                                                                             gw::UseCode::CastTalismanC, 0})));
        if (in.Pick(3) == 0)
            for (int k = 0; k < 2; ++k)
                gw::WriteField<int32_t>(t, gw::Tmpl::CastRangeKeys + 4 * k, in.Int({0, 1, BagType(3), 99999}));
        if (in.Pick(3) != 0) {
            unsigned char* equip = item->data + gw::kEquipDataOffset;
            gw::WriteField<int8_t>(equip, gw::Equip::CastAttrCount, static_cast<int8_t>(in.Pick(4) != 0 ? in.Pick(3) : in.Int()));
            for (int k = 0; k < 2; ++k) {
                const int at = gw::Equip::CastAttrs + 4 * k;
                gw::WriteField<int8_t>(equip, at, static_cast<int8_t>(in.Pick(4) != 0 ? 1 + in.Pick(3) : in.Int()));
                gw::WriteField<int8_t>(equip, at + 1, static_cast<int8_t>(1 + in.Pick(2)));
                gw::WriteField<uint16_t>(equip, at + 2, static_cast<uint16_t>(in.Int({5, 12, 999})));
            }
        }
        if (in.Pick(10) == 0)
            host.items.checkAnswers[view] = 1;
    }
    PlaceFromBag(host, in, kCastControl, cell, in.Pick(3));

    // The talisman box (an unbound equipment asks): bound or unbound, cancelled, or confirmed.
    for (int k = in.Pick(3); k > 0; --k) {
        switch (in.Pick(4)) {
        case 0: host.Raise(3100, 5, -2, 1); break;
        case 1: host.Raise(3100, 8, -2); break;
        default: host.Raise(3100, 7, -2, in.Bool() ? 1 : 0); break;
        }
        host.hub.DeliverPosted();
    }
    if (in.Pick(8) == 0)
        host.items.money = in.Int({0, 999, 1000}), host.items.extraMoney = in.Int({0, 1});

    // The cast and the server's roll: a count and up to two attributes, or a refusal.
    if (in.Pick(6) != 0) {
        host.Raise(2600, 1301, 66300);
        if (in.Pick(5) != 0) {
            std::vector<uint8_t> roll(9, 0);
            roll[0] = static_cast<uint8_t>(in.Pick(4) != 0 ? in.Pick(3) : in.Int());
            for (int k = 0; k < 2; ++k) {
                roll[1 + 4 * k] = static_cast<uint8_t>(1 + in.Pick(3));
                roll[2 + 4 * k] = static_cast<uint8_t>(1 + in.Pick(2));
                roll[3 + 4 * k] = static_cast<uint8_t>(in.Pick(200));
            }
            host.Reply(static_cast<int16_t>(in.Pick(4) != 0 ? 0 : in.Int({1, 3})), gw::Op::Cast, roll);
        }
    }
    // Now and then another equipment before the roll is shown.
    if (in.Pick(6) == 0)
        PlaceFromBag(host, in, kCastControl, kEquipment[in.Pick(6)], 0);
    // The cell drawn frame after frame: the effect, then the roll once more than a second has passed.
    for (int frame = in.Pick(4); frame > 0; --frame) {
        host.clock.now += static_cast<uint32_t>(in.Pick(3) != 0 ? 600 : 40);
        DrawCell(host, kCastControl, 0);
    }
    if (in.Bool())
        AskCell(host, in, kCastControl, 0);
    // The roll accepted, and the server's answer.
    if (in.Pick(3) != 0) {
        host.Raise(2600, 1301, 66302);
        if (in.Pick(4) != 0)
            host.Reply(static_cast<int16_t>(in.Pick(4) != 0 ? 0 : in.Int({1, 3})), gw::Op::AcceptCast);
    }
    switch (in.Pick(5)) {
    case 0: host.Raise(3300, 20, kCastControl, 0, kBag, in.Pick(kBagCellsUsed)); break;
    case 1: th::UseCell(host, kCastControl, 0); break;
    case 2: th::CallLua(host, th::names::EquipGodBlessCast::kLuaCloseUi, {}); break;
    default: break;
    }
}

} // namespace fz
