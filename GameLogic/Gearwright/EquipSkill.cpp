// The embroidery scissors (use codes 47 and 49) and the rubbing tool (48). Using the tool from a container
// arms it and changes the cursor; using it on an equipment checks the target and asks with a message box;
// the player's confirmation sends the item operation of message 8 through the safe lock (check id 21). The
// tool stays armed through refusals and confirmations until the use is cancelled or the cell is right-clicked.
#include "EquipSkill.h"

#include <cstring>

#include "Catalogue.h"
#include "ItemRecords.h"
#include "RequestSupport.h"

namespace {
namespace names = gw::txt::EquipOther;

namespace Msg {
constexpr int BagFull = 20829;
constexpr int NoEmbroidery = 51003;
constexpr int ScissorsNotEquipment = 51004;
constexpr int RubbingOverEmbroidery = 51005;
constexpr int RubbingConfirm = 51006;
constexpr int RubbingNotEquipment = 51007;
constexpr int WornItem = 51008;
constexpr int ScissorsConfirm = 51009;
constexpr int Busy = 51025;
} // namespace Msg

constexpr int kNameBufferSize = 32;
constexpr int kRubbingMessageStyle = 6;

// Containers 3, 9 and 8 travel under their codes; every other number unchanged.
int32_t CodedContainer(int32_t container)
{
    return container == 3 || container == 9 || container == 8 ? gw::ItemOpContainerCode(container) : container;
}

// The equipment a tool is used on, when it lies outside the worn ones; otherwise null after the refusal: the
// tool's own message for an item that is not an equipment, the worn-item message for a worn place.
IItem* UnwornEquipment(CEquipSkill::Place target, const SkillHosts& hosts, int notEquipmentMessage)
{
    IItemView* view = hosts.items ? hosts.items->GetViewAt(target.container, target.index) : nullptr;
    IItem* item = HeldItem(view);
    const bool worn = target.container == gw::ContainerId::Equipped;
    if (item && view->GetKind() == gw::ItemKind::Equipment && !worn)
        return item;
    if (item && view->GetKind() != gw::ItemKind::Equipment)
        hosts.remind->ShowMessage(notEquipmentMessage, 0);
    else if (worn)
        hosts.remind->ShowMessage(Msg::WornItem, 0);
    return nullptr;
}

PendingToolTarget g_pendingScissors;
PendingToolTarget g_pendingRubbing;
} // namespace

PendingToolTarget& CEquipSkill::PendingScissors() { return g_pendingScissors; }
PendingToolTarget& CEquipSkill::PendingRubbing() { return g_pendingRubbing; }
void CEquipSkill::ForgetPending()
{
    g_pendingScissors = {};
    g_pendingRubbing = {};
}

const char* CEquipSkill::CursorName() const
{
    switch (m_mode) {
    case SkillToolMode::None: return names::kToolCursorNone;
    case SkillToolMode::Scissors: return names::kToolCursorScissors;
    case SkillToolMode::Rubbing: return names::kToolCursorRubbings;
    default: return nullptr;
    }
}

// ======================================================================================================
// Arming and disarming
// ======================================================================================================

int CEquipSkill::Arm(IItemView* item, Place at, const SkillHosts& hosts)
{
    if (!item || item->GetKind() != gw::ItemKind::Ordinary)
        return 0;
    const unsigned char* tmpl = item->GetTemplate();
    if (!tmpl)
        return 0;
    const int code = gw::useCode(tmpl);
    int32_t mode = SkillToolMode::None;
    if (code == gw::UseCode::EmbroideryScissorsA || code == gw::UseCode::EmbroideryScissorsB) {
        // The scissors give back the embroidery as an item: the bag needs a free cell.
        IItemContainer* bag = hosts.items ? hosts.items->GetContainer(gw::ContainerId::Bag) : nullptr;
        if (!bag || bag->GetFreeCount() < 1) {
            if (hosts.remind)
                hosts.remind->ShowMessage(Msg::BagFull, 0);
            return 0;
        }
        mode = SkillToolMode::Scissors;
    } else if (code == gw::UseCode::EmbroideryRubbingTool) {
        mode = SkillToolMode::Rubbing;
    } else {
        return 0;
    }
    m_active = true;
    m_mode = mode;
    m_toolType = item->GetTypeId();
    m_toolContainer = at.container;
    m_toolIndex = at.index;
    m_reserved = -1;
    if (hosts.ui)
        hosts.ui->SetCursor(CursorName());
    return 1;
}

void CEquipSkill::Disarm()
{
    m_active = false;
    m_mode = SkillToolMode::None;
    m_toolType = 0;
    m_toolContainer = -1;
    m_toolIndex = -1;
    m_reserved = -1;
}

// ======================================================================================================
// Using the tool on an equipment
// ======================================================================================================

bool CEquipSkill::UseOn(Place target, const SkillHosts& hosts)
{
    if (!m_active)
        return false;
    if (m_mode == SkillToolMode::Scissors)
        return ScissorsCheck(target, hosts);
    if (m_mode == SkillToolMode::Rubbing)
        return RubbingCheck(target, hosts);
    return false;
}

bool CEquipSkill::CommonStart(const SkillHosts& hosts) const
{
    if (!hosts.actors || !hosts.ui || !hosts.remind)
        return false;
    if (hosts.actors->IsBusy()) {
        hosts.remind->ShowMessage(Msg::Busy, 0);
        return false;
    }
    hosts.ui->UpdatePointer();
    return true;
}

PendingToolTarget CEquipSkill::TargetRecord(Place target) const
{
    return {m_toolContainer, m_toolIndex, m_reserved, target.container, target.index, -1};
}

bool CEquipSkill::ScissorsCheck(Place target, const SkillHosts& hosts)
{
    if (!CommonStart(hosts))
        return false;
    IItem* item = UnwornEquipment(target, hosts, Msg::ScissorsNotEquipment);
    if (!item)
        return false;
    const unsigned char* equip = item->GetEquipData();
    if (equip && gw::embroideryId(equip) != 0) {
        hosts.remind->ShowMessage(Msg::ScissorsConfirm, 0);
        g_pendingScissors = TargetRecord(target);
        return true;
    }
    hosts.remind->ShowMessage(Msg::NoEmbroidery, 0);
    return false;
}

bool CEquipSkill::RubbingCheck(Place target, const SkillHosts& hosts)
{
    if (!CommonStart(hosts))
        return false;
    IItem* item = UnwornEquipment(target, hosts, Msg::RubbingNotEquipment);
    if (!item)
        return false;
    IItemView* toolView = hosts.items->GetViewAt(m_toolContainer, m_toolIndex);
    IItem* tool = HeldItem(toolView);
    if (!tool || toolView->GetKind() != gw::ItemKind::Ordinary)
        return false;
    char first[kNameBufferSize] = {};
    char second[kNameBufferSize] = {};
    tool->GetNames(first, kNameBufferSize, second, kNameBufferSize);
    // The host may fill a buffer to its end: the last byte stays the terminator.
    first[kNameBufferSize - 1] = '\0';
    second[kNameBufferSize - 1] = '\0';
    const unsigned char* equip = item->GetEquipData();
    const int number = equip && gw::embroideryId(equip) == 0 ? Msg::RubbingConfirm : Msg::RubbingOverEmbroidery;
    hosts.remind->ShowFormattedMessage(kRubbingMessageStyle, number, names::kRubbingFormat, second, first);
    g_pendingRubbing = TargetRecord(target);
    return true;
}

// ======================================================================================================
// Sending on the player's confirmation
// ======================================================================================================

int CEquipSkill::Answer(int messageNumber, bool confirmed, const SkillHosts& hosts)
{
    PendingToolTarget* pending = nullptr;
    if (messageNumber == Msg::RubbingOverEmbroidery || messageNumber == Msg::RubbingConfirm)
        pending = &g_pendingRubbing;
    else if (messageNumber == Msg::ScissorsConfirm)
        pending = &g_pendingScissors;
    else
        return 0;
    if (confirmed && hosts.actors)
        Send(*pending, hosts);
    return 1;
}

// A late or repeated confirmation sends the last target the tool was checked on; no reply is handled.
void CEquipSkill::Send(PendingToolTarget& pending, const SkillHosts& hosts)
{
    if (!hosts.remind)
        return;
    if (hosts.actors->IsBusy()) {
        hosts.remind->ShowMessage(Msg::Busy, 0);
        return;
    }
    // The record keeps the coded containers (the codes map onto themselves, so a repeat sends the same bytes).
    pending.toolContainer = CodedContainer(pending.toolContainer);
    pending.targetContainer = CodedContainer(pending.targetContainer);
    gw::ItemOpRecord op{};
    op.sourceContainer = pending.toolContainer;
    op.sourcePosition = static_cast<uint8_t>(pending.toolIndex);
    op.sourceDetail = static_cast<uint8_t>(pending.reserved);
    op.writeParameter = false;
    op.targetContainer = pending.targetContainer;
    op.targetDetail = static_cast<uint8_t>(pending.last);
    op.targetPosition = static_cast<uint8_t>(pending.targetIndex);
    uint8_t bytes[gw::kItemOpRecordSize];
    gw::WriteItemOpRecord(bytes, op);
    // Without the safe lock, the sender or its buffer nothing is sent.
    gw::SendThroughSafeLock(hosts.safeLock, hosts.sender, gw::CheckId::EmbroideryTools, gw::Message::ItemOp, bytes,
                            gw::kItemOpRecordSize, -1);
}
