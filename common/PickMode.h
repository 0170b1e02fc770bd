// The pick mode that gem inlay, gem removal and the equipment lock share: a tool item used from the bag arms
// it, the pointer shows the one pick cursor until the tool is used on an item or the use is cancelled. Each
// module keeps its own pick flag and its own first pointer position; the rules here are written once.
#pragma once

#include <cstdint>

#include "HostItems.h"

namespace gw {

// The pick cursor's name (one stored scrambled literal for every pick mode of the library).
const char* PickCursorName();

// The first pointer position a module's position handler ever received; taken once, never changed.
struct PickAnchor {
    int32_t x = 0;
    int32_t y = 0;
    bool taken = false;
};

// PositionUpdate 501/505: the pointer is at x = the low and y = the high half of p1 (two uint16). The first
// event ever seen fixes the anchor, whether or not the module is picking. While picking, a pointer more
// than 5 (the integer part of the distance) away from the anchor gets the pick cursor again and the event
// is consumed (1); otherwise 0. The squares are summed in 64 bits: a far move is far.
int KeepPickCursor(const EventRecord* record, bool picking, PickAnchor& first, IGameUI* ui);

// UiCursorQuery while picking: byte 0 of the record = 1, IGameUI::AnswerCursorQuery (pick cursor), 1.
// Not picking, or no record or user interface: 0.
int AnswerPickCursorQuery(void* record, bool picking, IGameUI* ui);

// UiCellHover {control, cell}: while picking over a cell where IItemLogic::GetViewAt finds a view,
// IGameUI::UpdatePointer and 1; otherwise 0.
int PickCellHover(void* record, bool picking, IGameUI* ui, IItemLogic* items);

// Callback kind 14 {a, b}: the same test and UpdatePointer, answered 0 in every case so that other
// modules see the call too.
int PickPointerAt(void* record, bool picking, IGameUI* ui, IItemLogic* items);

// ItemUseCancelled 3300/19: the module's pick flag is cleared; answered 0 so that the other modules'
// handlers see the event too. The cursor, the stored positions and the dialog flags stay as they are.
int OnItemUseCancelled(uint8_t& pickFlag);

} // namespace gw
