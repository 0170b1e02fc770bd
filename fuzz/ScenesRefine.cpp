// The refine dialog's sessions, the embroidery's, the stone split's and the equipment split's.
#include "FuzzWorld.h"

#include "WorldBag.h"

namespace fz {

void World::SceneRefine(Input&) {}

void World::SceneEmbroider(Input&) {}

void World::SceneStoneSplit(Input&) {}

void World::SceneSplit(Input&) {}

} // namespace fz
