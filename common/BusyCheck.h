// Whether another dialog of this library is open. A dialog that shares the dialog grid and the player's
// attention with others asks them before it opens; each is found by its stored name through
// IServiceHub::FindObject and asked through its own interface, taken as the hub hands it (the IModule part is
// where the module's interface begins; nothing reads type information of an object the hub answers). A module
// that is missing is not busy.
#pragma once

#include "Modules.h"

namespace gw {

// The module of interface I under that name answers IsOpen true. I's IsOpen is its first own operation.
template <class I>
bool IsModuleOpen(IServiceHub* hub, const char* name)
{
    I* module = hub && name ? ComponentAtModule<I>(hub->FindObject(name)) : nullptr;
    return module && module->IsOpen() != 0;
}

// The two dialogs that keep gem compose and gem decompose closed while they are open: gem removal
// (IStoneSplit, asked first) and raise and wash (IEquipRaise). The second is not asked when the first is busy.
bool GemDialogsBusy(IServiceHub* hub);

} // namespace gw
