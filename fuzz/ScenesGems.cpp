// The gem dialogs' sessions (compose, inlay and removal, decompose) and the equipment menu's with its tools.
#include "FuzzWorld.h"

#include "WorldBag.h"

namespace fz {

void World::SceneCompose(Input&) {}

void World::SceneBeset(Input&) {}

void World::SceneDecompose(Input&) {}

void World::SceneMenu(Input&) {}

} // namespace fz
