// The raise and wash pages' sessions, and the attribute repair's.
#include "FuzzWorld.h"

#include "WorldBag.h"

namespace fz {

void World::SceneRaise(Input&) {}

void World::SceneAttrRepair(Input&) {}

} // namespace fz
