/*
 * Keeps the pick cursor on screen while a module is picking an item, and answers the host's
 * pointer events for it. The functions hold no state: the pick flag, the anchor and the host
 * objects come from the calling module. Their return value tells the host whether the event is
 * consumed (1) or passed on (0).
 */
#include "PickMode.h"

#include "Catalogue.h"
#include "Ui.h"

namespace gw {

const char* PickCursorName() { return Clear(txt::Host::kPickCursor); }

int KeepPickCursor(const EventRecord* record, bool picking, PickAnchor& first, IGameUI* ui)
{
    if (!record)
        return 0;
    // Both halves are unsigned: 0x00C80064 gives x = 100 and y = 200.
    const uint32_t packed = static_cast<uint32_t>(record->Params[1]);
    const int32_t x = static_cast<int32_t>(packed & 0xFFFFu);
    const int32_t y = static_cast<int32_t>(packed >> 16);
    // Comes before the picking test so that the anchor is fixed even by an event outside pick
    // mode.
    if (!first.taken) {
        first = {x, y, true};
    }
    if (!picking)
        return 0;
    // An offset of (4, 4) gives 32 and is ignored; (4, 5) gives 41 and sets the cursor.
    const int64_t dx = int64_t(x) - first.x;
    const int64_t dy = int64_t(y) - first.y;
    // The integer part of the distance is above 5 exactly when the squared distance is 36 or more.
    if (dx * dx + dy * dy < 36)
        return 0;
    if (ui)
        ui->SetCursor(PickCursorName());
    return 1;
}

int AnswerPickCursorQuery(void* record, bool picking, IGameUI* ui)
{
    return picking ? AnswerCursorQuery(record, ui, PickCursorName()) : 0;
}

namespace {
// The pick is over an item: the host updates the pointer.
bool PointerOverItem(void* record, bool picking, IGameUI* ui, IItemLogic* items)
{
    UiRecord rec(record);
    if (!picking || !rec.Valid() || !ui || !items)
        return false;
    if (!items->GetViewAt(rec.Int(UiRec::ControlId), rec.Int(UiRec::Cell)))
        return false;
    ui->UpdatePointer();
    return true;
}
} // namespace

int PickCellHover(void* record, bool picking, IGameUI* ui, IItemLogic* items)
{
    return PointerOverItem(record, picking, ui, items) ? 1 : 0;
}

int PickPointerAt(void* record, bool picking, IGameUI* ui, IItemLogic* items)
{
    PointerOverItem(record, picking, ui, items);
    return 0;
}

int OnItemUseCancelled(uint8_t& pickFlag)
{
    if (pickFlag)
        pickFlag = 0;
    return 0;
}

} // namespace gw
