/*
 * Resolves a path to a control and passes it one command.
 */
#include "ControlCommand.h"

namespace gw {

bool SendControlCommand(IGameUI* ui, const char* path, int cmd, double value)
{
    IUiControl* control = ui && path ? ui->FindControl(path) : nullptr;
    if (!control)
        return false;
    UiCommand command;
    command.cmd = cmd;
    command.value = value;
    // Points to a local, so the address is valid only during this call.
    control->SetProperty(&command);
    return true;
}

} // namespace gw
