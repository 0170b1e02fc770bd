// The one way the modules put an effect on an actor: the HP/MP container on a restore, reputation on a new
// level.
#pragma once

#include "ActorAttach.h"

namespace gw {

// Makes the effect with IEffectMgr::CreateEffect(file, 0, -1, 0.0, 0, 100) and attaches it with
// IEntityMgr::AttachEffect at GetAttachPoint(3, slot, 1, 0) of the actor's model's second interface, which
// takes it over. Without the entity service, the actor, its model or that interface the effect is released
// at once. Answers true when the effect was attached.
bool PlayActorEffect(IEffectMgr* effects, IEntityMgr* entities, IActor* actor, const char* file, int slot);

} // namespace gw
