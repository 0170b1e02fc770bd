// The host's item context menu as the equipment menu fills it, and the host component that decides which
// equipment entries an item's menu offers.
#pragma once

#include <cstdint>

#include "kernel.h"

// ContextMenuBuffer: the host's menu record handed to IEquipOther::FillContextMenu. int32 at +0x0 is the
// number of entries; entry k (k = 1 .. number) is the 23108-byte ContextMenuEntry at +0x4 + 23108 (k - 1).
// The caller leaves room for five more entries than it holds; only the fields below are written.
namespace gw::ContextMenu {
inline constexpr int Count = 0x0;
inline constexpr int FirstEntry = 0x4;
inline constexpr int EntrySize = 23108;
inline constexpr int MostAppended = 5;
// ContextMenuEntry fields
inline constexpr int EntryZero = 0x0;        // int32 0
inline constexpr int Command = 0x4;          // int32 4000 + the entries this call appended before it
inline constexpr int Label = 0x8;            // char[1024], zero-terminated label text
inline constexpr int LabelSize = 1024;
inline constexpr int LabelEnd = 0x408;       // byte 0
inline constexpr int LabelIndex = 0x5a28;    // int32 index into the library's ten menu labels
inline constexpr int Owner = 0x5a2c;         // int32 7: comes back as p0 of MenuCommand 3100/2
inline constexpr int ZeroA = 0x5a30;         // int32 0
inline constexpr int ZeroB = 0x5a34;         // int32 0
inline constexpr int Style = 0x5a38;         // int32 3
inline constexpr int kOwner = 7;
inline constexpr int kFirstCommand = 4000;
static_assert(Style + 4 <= EntrySize && LabelEnd == Label + LabelSize);
} // namespace gw::ContextMenu

// The menu filter: asked, for an entry the caller's own function code does not name, whether the item's menu
// offers it.
class IMenuEntryFilter : public IModule {
public:
    virtual bool GW_THISCALL AllowsEntry(int itemTypeId, int functionCode) = 0;
};
