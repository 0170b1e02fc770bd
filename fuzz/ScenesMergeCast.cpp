// The attribute transfer's sessions, and the god-bless cast's.
#include "FuzzWorld.h"

#include "WorldBag.h"

namespace fz {

void World::SceneAttrMerge(Input&) {}

void World::SceneGodBlessCast(Input&) {}

} // namespace fz
