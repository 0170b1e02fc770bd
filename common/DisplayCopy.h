// A dialog cell's display copy names the held item it shows by the item's place: that place, with the copy's
// count, is the item's key in a request.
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

} // namespace gw
