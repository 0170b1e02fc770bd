// Requests to the game server and the replies that come back as host events.
#pragma once

#include <cstdint>
#include <cstring>

namespace gw {

// ---- event numbers shared by several modules ----
namespace Event {
inline constexpr int LoadUi[2] = {2, 1};
inline constexpr int ServerMessageType = 2700;
inline constexpr int ModuleReplySub = 22;
inline constexpr int ServerRequestType = 3800;
inline constexpr int ServerRequestSub = 4;
inline constexpr int PlayCueType = 4200;
inline constexpr int PlayCueSub = 16;
inline constexpr int ChoiceType = 3100;
inline constexpr int ChoiceAcceptedSub = 6;
} // namespace Event

namespace Cue {
inline constexpr uint32_t Start = 0xE7AD700Bu;
inline constexpr uint32_t Success = 0x7A9981F0u;
inline constexpr uint32_t Failure = 0x88187C4Cu;
} // namespace Cue

// ---- operation codes of message 22 (one space across the library) ----
namespace Op {
inline constexpr uint8_t Refine = 1;
inline constexpr uint8_t Inlay = 4;
inline constexpr uint8_t Compose = 5;
inline constexpr uint8_t RemoveGem = 6;
inline constexpr uint8_t ComposeInfo = 7;
inline constexpr uint8_t OutfitConfirmItem = 8;
inline constexpr uint8_t MaterialSplit = 9;
inline constexpr uint8_t RefineSplit = 10;
inline constexpr uint8_t Exchange = 11;
inline constexpr uint8_t ExchangePreview = 12;
inline constexpr uint8_t RefineMilestone = 13; // only arrives from the server
inline constexpr uint8_t Repair = 14;
inline constexpr uint8_t Cast = 15;
inline constexpr uint8_t Decompose = 16;
inline constexpr uint8_t EmbroiderySplit = 17;
inline constexpr uint8_t EmbroideryOpenHole = 18;
inline constexpr uint8_t Embroider = 19;
inline constexpr uint8_t EmbroideryClear = 20;
inline constexpr uint8_t EmbroideryCut = 21;
inline constexpr uint8_t EmbroideryRubbing = 22;
inline constexpr uint8_t EmbroideryRoll = 23;
inline constexpr uint8_t EmbroideryKeep = 24;
inline constexpr uint8_t Transfer = 25;
inline constexpr uint8_t TransferPreview = 26;
inline constexpr uint8_t AcceptCast = 27;
inline constexpr uint8_t Wash = 28;
inline constexpr uint8_t Raise = 29;
} // namespace Op

// ---- service numbers (p0 of ServerRequest) and safe-lock check ids ----
namespace Service {
inline constexpr int Shared = 5; // refine, compose information, exchange, transfer preview
inline constexpr int OutfitConfirm = 6;
inline constexpr int Inlay = 11;
inline constexpr int Compose = 14;
inline constexpr int MaterialSplit = 60;
inline constexpr int RefineSplit = 61;
inline constexpr int Cast = 90;
inline constexpr int Decompose = 102;
inline constexpr int EmbroiderySplit = 105;
inline constexpr int EmbroideryOpenHole = 106;
inline constexpr int Embroider = 107;
inline constexpr int Transfer = 121;
inline constexpr int Wash = 151;
inline constexpr int Raise = 152;
} // namespace Service

namespace CheckId {
inline constexpr int RemoveGem = 7;
inline constexpr int Lock = 13;
inline constexpr int EmbroideryTools = 21;
inline constexpr int Refine = 24;
inline constexpr int EmbroideryCut = 39;
inline constexpr int EmbroideryClear = 40;
} // namespace CheckId

namespace Message {
inline constexpr int ItemOp = 8;
inline constexpr int Module = 22;
inline constexpr int HpMpSwitch = 31;
inline constexpr int HpMp = 121;
} // namespace Message

inline constexpr int kPacketConstant = 10000; // second argument of IPacketSender::SendPacket

// ---- records ----

inline constexpr int kModuleRequestSize = 138;

// Byte 0 is the operation code, the rest the operation's data; zeroed before it is filled.
struct ModuleRequest {
    uint8_t bytes[kModuleRequestSize];
};
static_assert(sizeof(ModuleRequest) == 138);

// Names an item cell inside a request; all four bytes 0 stand for no item.
struct ItemLocationKey {
    uint8_t container;
    uint8_t reserved; // 0xFF
    uint8_t position;
    uint8_t count;
};
static_assert(sizeof(ItemLocationKey) == 4);

inline constexpr ItemLocationKey MakeLocationKey(uint8_t container, uint8_t position, uint8_t count)
{
    return {container, 0xFF, position, count};
}

// The item-operation record of message 8 (13 bytes).
inline constexpr int kItemOpRecordSize = 13;

// Container numbers as an item-operation record writes them.
inline constexpr uint8_t ItemOpContainerCode(int container)
{
    switch (container) {
    case 3: return 30;
    case 9: return 36;
    case 8: return 33;
    default: return static_cast<uint8_t>(container);
    }
}

struct ItemOpRecord {
    int sourceContainer;
    uint8_t sourcePosition;
    uint8_t sourceDetail;
    bool writeParameter; // the embroidery tools leave bytes 5-7 unwritten (written 0 here)
    uint16_t parameter;
    int targetContainer;
    uint8_t targetDetail;
    uint8_t targetPosition;
};

// Writes the 13 bytes; the bytes left unwritten on the wire are 0.
inline void WriteItemOpRecord(uint8_t* out, const ItemOpRecord& r)
{
    std::memset(out, 0, kItemOpRecordSize);
    out[0] = 2;
    out[1] = ItemOpContainerCode(r.sourceContainer);
    out[2] = r.sourcePosition;
    out[3] = r.sourceDetail;
    out[4] = 0;
    if (r.writeParameter)
        std::memcpy(out + 6, &r.parameter, 2);
    out[8] = 5;
    out[9] = ItemOpContainerCode(r.targetContainer);
    out[10] = r.targetDetail;
    out[11] = r.targetPosition;
    out[12] = 1;
}

// The reply of message 22 (p1 of event 2700/22).
struct ModuleReplyView {
    const uint8_t* bytes;
    int16_t Result() const
    {
        int16_t r;
        std::memcpy(&r, bytes, 2);
        return r;
    }
    uint8_t Operation() const { return bytes[2]; }
    const uint8_t* Data() const { return bytes + 3; }
};

} // namespace gw
