// A dialog cell's display copy names the held item it shows by the item's place: that place, with the copy's
// count, is the item's key in a request. A cell's view is drawn and described through ShownLink.
#pragma once

#include "HostItems.h"
#include "ItemRecords.h"
#include "Requests.h"

namespace gw {

// {source container, 0xFF, source position, the copy's count property}; four zero bytes (no item) for a
// missing view or a view without an item link.
inline ItemLocationKey DisplayCopyKey(IItemView* copy)
{
    IItemLink* link = DisplayLink(copy);
    if (!link)
        return {0, 0, 0, 0};
    return MakeLocationKey(static_cast<uint8_t>(link->GetSourceContainer()), static_cast<uint8_t>(link->GetSourcePos()),
                           static_cast<uint8_t>(copy->GetProperty(ItemProperty::Count)));
}

// The bag position a display copy shows, or -1.
inline int DisplayCopySource(IItemView* copy)
{
    IItemLink* link = DisplayLink(copy);
    return link ? link->GetSourcePos() : -1;
}

// The link of a display copy; null for any other view, which names no held item's place.
inline IItemLink* CopyLink(IItemView* view)
{
    return view && view->GetKind() == ItemKind::DisplayCopy ? DisplayLink(view) : nullptr;
}

// The link a dialog cell's view is drawn and described with: a display copy's own, or for a view the module
// made with another kind (an equipment preview, a gem, a missing material) the link of the object behind it,
// found through the type bridge. Null when there is none: the cell then draws nothing and has no text.
inline IItemLink* ShownLink(IItemView* view)
{
    if (!view)
        return nullptr;
    return view->GetKind() == ItemKind::DisplayCopy ? CopyLink(view) : MadeViewLink(view);
}

} // namespace gw
