// Host components that only the saved-outfit module calls, and the outfit records the module shares with the
// server: the outfit entry (SuitItem) and the server's outfit block (SuitBlock), both packed and
// little-endian, the same in memory and on the wire. The object behind the module's equipment preview views
// is reached through the type bridge (HostItems.h: MadeViewItem, MadeViewLink).
#pragma once

#include "HostItems.h"

// ---- components ----

// Sends the outfit messages (operations 34 save, 35 equip, 36 rename) as server message 8.
class IOutfitChannel : public IModule {
public:
    // (0, 8, buffer, 10000, a, b): a and b are what IOutfitSendContext answered just before. The buffer is
    // kOutfitMessageSize bytes, byte 0 the operation and every byte after the payload zero; no length is passed.
    virtual void GW_THISCALL Send(int a, int message, const unsigned char* buffer, int constant, int valueA,
                                  int valueB) = 0;
};

// Converted. Two values the channel wants with every outfit message.
class IOutfitSendContext {
public:
    // (&a, &b, 0): fills both; the module passes them to IOutfitChannel::Send unchanged.
    virtual void GW_THISCALL GetSendValues(int* valueA, int* valueB, int c) = 0;
};

// Whether a bag item needs the player's confirmation before it goes into the outfit preview.
class IEquipConfirm : public IModule {
public:
    // (0, 1, bag cell) -> 1 when it does; the host then has the player confirm and calls
    // IEquipSuitSystem::ConfirmPending.
    virtual uint8_t GW_THISCALL NeedsConfirmation(int a, int container, int bagCell) = 0;
};

// Converted. Where the selection effect sits on the current outfit's list cell.
class ISelectionAnchor {
public:
    // Four int32 (the first two are the offset from the cell's corner), read at once; may be null.
    virtual const int32_t* GW_THISCALL GetAnchorRect() = 0;
};

// The backdrop behind the outfit preview (IEntityMgr::GetBackdrop).
class IBackdrop {
public:
    // (x, y, 0).
    virtual void GW_THISCALL Draw(int x, int y, int a) = 0;
};

namespace gw {

// Event 3300/3 (ItemChanged) carries the changed item's IItem in p0.

// Every outfit message is built in a fresh buffer of this size (byte 0 the operation, the rest zero).
inline constexpr int kOutfitMessageSize = 15210;
inline constexpr int kOutfitMessage = 8;        // the server message the channel sends and the reply comes as
inline constexpr int kOutfitSendConstant = 10000;

namespace OutfitOp {
inline constexpr uint8_t Save = 34;
inline constexpr uint8_t Equip = 35;
inline constexpr uint8_t Rename = 36;
inline constexpr int32_t List = 37; // only received
} // namespace OutfitOp

inline constexpr int kOutfitCount = 5;
inline constexpr int kOutfitNameSize = 32;
inline constexpr int kSuitItemsPerBlock = 19;
inline constexpr int kSaveEntryLimit = 255; // message 34 counts its entries in one byte

#pragma pack(push, 1)
// One entry of an outfit: 13 bytes.
struct SuitItem {
    uint8_t position; // equipment position 0..18, also the preview cell
    int32_t typeId;
    uint64_t uid;     // the key of the outfit's entries
};
// One outfit of the server's list (reply 2700/8, operation 37): 281 bytes.
struct SuitBlock {
    int8_t index;               // 0..4; another index is ignored
    char name[kOutfitNameSize]; // need not end in NUL: read as at most 31 bytes
    int8_t count;               // valid entries; at most 19 are read
    SuitItem items[kSuitItemsPerBlock];
};
#pragma pack(pop)
static_assert(sizeof(SuitItem) == 13 && offsetof(SuitItem, typeId) == 1 && offsetof(SuitItem, uid) == 5);
static_assert(sizeof(SuitBlock) == 281 && offsetof(SuitBlock, count) == 33 && offsetof(SuitBlock, items) == 34);

// The outfit reply (p1 of event 2700/8): int16 result at 0 (0 = success), uint8 8 at 2, int32 operation at 3
// (36 or 37); for operation 37 an int8 count at 7 and count SuitBlocks from 8.
namespace OutfitReply {
inline constexpr int Result = 0;
inline constexpr int Message = 2;
inline constexpr int Operation = 3;
inline constexpr int BlockCount = 7;
inline constexpr int Blocks = 8;
} // namespace OutfitReply

} // namespace gw
