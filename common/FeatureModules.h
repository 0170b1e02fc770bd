// The seven feature modules the equipment menu opens (FeatureModuleNames, numbered 1 to 7). Each is found by its
// stored name through the caller's own module manager (IModule::GetManager, IModuleManager::FindModule) and
// called through the first own slots of its interface, taken as the manager hands it: names 3 and 7 are
// modules whose interface begins Open (int) then IsOpen (), the other five modules whose interface begins
// Open (). Calling a slot with another number of arguments would break the caller's stack, so each name is
// only ever called through its own shape.
#pragma once

#include "HostFramework.h"

namespace gw {

inline constexpr int kFeatureModuleCount = 7;

// The first own operations of a feature module opened with an argument (names 3 and 7).
class IFeatureWithArgument : public IModule, public IEventListener {
public:
    virtual void GW_THISCALL Open(int argument) = 0;
    virtual uint8_t GW_THISCALL IsOpen() = 0;
};

// The first own operation of a feature module opened without one (names 1, 2, 4, 5, 6).
class IFeaturePlain : public IModule, public IEventListener {
public:
    virtual void GW_THISCALL Open() = 0;
};

// The clear name of feature module number 1..7; null for any other number.
const char* FeatureModuleName(int number);
// Whether the module of that number is opened with an argument (names 3 and 7).
inline bool FeatureTakesArgument(int number) { return number == 3 || number == 7; }
// The module of that number, found through self's manager; null without a manager, a name or a module.
IModule* FindFeatureModule(IModule* self, int number);
// Opens the module of that number: Open (argument) for names 3 and 7, Open () for the others. False when the
// number is outside 1..7 or nothing is found.
bool OpenFeatureModule(IModule* self, int number, int argument);
// Whether the module of name 3 or 7 answers IsOpen true; any other number, or a module not found, is closed.
bool FeatureModuleIsOpen(IModule* self, int number);

} // namespace gw
