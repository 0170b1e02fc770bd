#include "FeatureModules.h"

#include "Catalogue.h"

namespace gw {

const char* FeatureModuleName(int number)
{
    namespace names = txt::FeatureModules;
    switch (number) {
    case 1: return Clear(names::kFeature1);
    case 2: return Clear(names::kFeature2);
    case 3: return Clear(names::kFeature3);
    case 4: return Clear(names::kFeature4);
    case 5: return Clear(names::kFeature5);
    case 6: return Clear(names::kFeature6);
    case 7: return Clear(names::kFeature7);
    default: return nullptr;
    }
}

IModule* FindFeatureModule(IModule* self, int number)
{
    const char* name = FeatureModuleName(number);
    IModuleManager* manager = self && name ? self->GetManager() : nullptr;
    return manager ? manager->FindModule(name) : nullptr;
}

// The found module is called through the shape its name promises, not through its own class: a slot-level
// call, as the client itself would make it (the type check of the sanitizer does not apply).
GW_NO_VPTR_CHECK bool OpenFeatureModule(IModule* self, int number, int argument)
{
    IModule* module = FindFeatureModule(self, number);
    if (!module)
        return false;
    if (FeatureTakesArgument(number))
        ComponentAtModule<IFeatureWithArgument>(module)->Open(argument);
    else
        ComponentAtModule<IFeaturePlain>(module)->Open();
    return true;
}

GW_NO_VPTR_CHECK bool FeatureModuleIsOpen(IModule* self, int number)
{
    if (!FeatureTakesArgument(number))
        return false;
    IModule* module = FindFeatureModule(self, number);
    return module && ComponentAtModule<IFeatureWithArgument>(module)->IsOpen() != 0;
}

} // namespace gw
