// CEquipSkill: the embroidery scissors and the rubbing tool, armed from a container and used on an equipment
// outside any dialog. The equipment menu module owns the object (made at LoadUi, deleted at UnloadUi) and
// hands its events and callbacks here together with the host objects it found.
#pragma once

#include <cstdint>

#include "HostItems.h"

// The host objects the tools call, borrowed from the menu module's lookups; any may be null.
struct SkillHosts {
    IGameUI* ui = nullptr;
    IPacketSender* sender = nullptr;
    IItemLogic* items = nullptr;
    IActorMgr* actors = nullptr;
    IRemindSystem* remind = nullptr;
    ISafeLock* safeLock = nullptr;
};

namespace SkillToolMode {
inline constexpr int32_t None = 0;
inline constexpr int32_t Scissors = 1;
inline constexpr int32_t Rubbing = 2;
} // namespace SkillToolMode

// {tool container, tool index, reserved, target container, target index, -1}: what a confirmation sends.
struct PendingToolTarget {
    int32_t toolContainer = -1;
    int32_t toolIndex = -1;
    int32_t reserved = -1;
    int32_t targetContainer = -1;
    int32_t targetIndex = -1;
    int32_t last = -1;
};

class CEquipSkill : public CSingleton<CEquipSkill> {
public:
    struct Place {
        int32_t container = -1;
        int32_t index = -1;
    };

    CEquipSkill() = default;
    CEquipSkill(const CEquipSkill&) = delete;
    CEquipSkill& operator=(const CEquipSkill&) = delete;
    virtual ~CEquipSkill() = default;

    bool IsArmed() const { return m_active; }
    int32_t Mode() const { return m_mode; }
    // The cursor of the armed mode; null for a mode outside 0..2.
    const char* CursorName() const;

    // ItemUsed 3300/17: the used item's view and its place; answers 1 when a tool is armed.
    int Arm(IItemView* item, Place at, const SkillHosts& hosts);
    // ItemUsedOnItem 3300/18: the check of the armed tool on the target; true when the box is shown.
    bool UseOn(Place target, const SkillHosts& hosts);
    // MessageBoxAnswer 3900/2: 1 for the tools' own boxes (whatever the answer), 0 for any other box.
    int Answer(int messageNumber, bool confirmed, const SkillHosts& hosts);
    // ItemUseCancelled, a cell use, unloading: no tool armed.
    void Disarm();

    // What the last check of each tool left to send (library-wide; back to -1 when the menu module is made).
    static PendingToolTarget& PendingScissors();
    static PendingToolTarget& PendingRubbing();
    static void ForgetPending();

private:
    bool CommonStart(const SkillHosts& hosts) const;
    bool ScissorsCheck(Place target, const SkillHosts& hosts);
    bool RubbingCheck(Place target, const SkillHosts& hosts);
    PendingToolTarget TargetRecord(Place target) const;
    static void Send(PendingToolTarget& pending, const SkillHosts& hosts);

    bool m_active = false;
    int32_t m_mode = SkillToolMode::None;
    int32_t m_toolType = 0;
    int32_t m_toolContainer = 0;
    int32_t m_toolIndex = 0;
    int32_t m_reserved = 0;
};
