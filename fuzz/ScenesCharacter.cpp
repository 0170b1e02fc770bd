// The character's sessions: the capability and its detail tree, the outfits, the reserve container, reputation, the exchange and the lock.
#include "FuzzWorld.h"

#include "WorldBag.h"

namespace fz {

void World::SceneCapability(Input&) {}

void World::SceneSuit(Input&) {}

void World::SceneContainer(Input&) {}

void World::SceneReputation(Input&) {}

void World::SceneExchange(Input&) {}

void World::SceneLock(Input&) {}

} // namespace fz
