/*
 * Reports whether either of two modules is open, asking the second only when the first is not.
 */
#include "BusyCheck.h"

#include "Catalogue.h"

namespace gw {

bool GemDialogsBusy(IServiceHub* hub)
{
    namespace names = txt::EquipCardCompose;
    return IsModuleOpen<IStoneSplit>(hub, Clear(names::kBusyFirst)) ||
           IsModuleOpen<IEquipRaise>(hub, Clear(names::kBusySecond));
}

} // namespace gw
