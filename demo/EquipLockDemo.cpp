// One equipment lock: use the lock item, try a non-equipment, choose a lockable equipment, and let the
// script send the lock record through the safe lock.
#include <string>

#include "Demo.h"
#include "InlayLockHost.h"

namespace {

using demo::Say;

void LockOnce(const demo::Context& context)
{
    // The cast names IEquipLock as the return type so that the session can call the lock's own
    // methods, such as IsOpen, without another cast.
    auto factory = reinterpret_cast<IEquipLock* (*)(IKernel*, IModuleManager*, const char*)>(
        context.Find("CreateEquipLock"));
    if (!factory) {
        Say("CreateEquipLock missing");
        return;
    }
    th::LockSession s(factory);
    s.GiveLockItem(1, 12);
    s.GiveEquipment(1, 4);
    s.items.Give(1, 6, {.typeId = 300, .kind = gw::ItemKind::Ordinary});
    Say("the bag: a lock item (use class 58, use code 125) in cell 12, an equipment in 4, an ordinary item in 6");
    const int armed = s.Arm(1, 12);
    Say("the player uses the lock item: answer %d, cursor \"%s\"", armed, s.Cursors().back().c_str());
    // The refused target comes first on purpose of the trace: the lock mode survives it, so the
    // next choice works without using the lock item again.
    const int refused = s.ChooseTarget(1, 12, 1, 6);
    Say("used on the ordinary item: answer %d, message %d, the lock mode stays", refused, s.Messages().back());
    const int chosen = s.ChooseTarget(1, 12, 1, 4);
    Say("used on the equipment: answer %d, script event 389 OnShowEquipLockDlg(%s), dialog shown %d", chosen,
        s.Events(389).back().c_str(), s.lock->IsOpen());
    // The script's number is a double. The fraction is dropped, giving 70000, and two bytes keep
    // only the remainder: 70000 - 65536 = 4464.
    s.Send(70000.9);
    // A reference into the host's list of calls, good only as long as no further call is added;
    // both lines below use it before anything else is sent.
    const auto& call = s.host.safeLock.calls.back();
    Say("the script sends 70000.9: ConfirmAndSend(%d, %d, buffer, %d, %d, %d), record %s", call.checkId,
        call.message, call.a, call.extra, call.last, demo::Hex(s.LastRecord()).c_str());
    // IsOpen is asked again after the send, so the value shows the reset and not the state in
    // which the dialog was opened.
    Say("  bytes 6-7 hold 70000 mod 65536 = 4464; the module is reset (dialog shown %d)", s.lock->IsOpen());
}

demo::Register lock("Equipment lock: choose an equipment and send the lock", &LockOnce);

} // namespace
