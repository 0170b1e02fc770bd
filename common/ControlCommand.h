// Property commands sent to a dialog control found by its path: 205 enables or disables it (a confirm or
// start button), 209 shows a dialog. Nothing is sent when the user interface or the control is missing.
#pragma once

#include "HostFramework.h"

namespace gw {

namespace ControlCommand {
inline constexpr int Enable = 205; // value 1.0 enables, 0.0 disables
inline constexpr int Show = 209;   // value 1.0
} // namespace ControlCommand

// Sends {cmd, 0, value, ""} to the control under the path; false when nothing was sent.
bool SendControlCommand(IGameUI* ui, const char* path, int cmd, double value);

inline bool SetControlEnabled(IGameUI* ui, const char* path, double value)
{
    return SendControlCommand(ui, path, ControlCommand::Enable, value);
}
inline bool ShowDialogControl(IGameUI* ui, const char* path)
{
    return SendControlCommand(ui, path, ControlCommand::Show, 1.0);
}

} // namespace gw
