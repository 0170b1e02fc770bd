/*
 * Creates an effect and either hands it to the entity service or releases it, so no failed path
 * leaks it.
 */
#include "ActorEffect.h"

namespace gw {

bool PlayActorEffect(IEffectMgr* effects, IEntityMgr* entities, IActor* actor, const char* file, int slot)
{
    if (!effects)
        return false;
    IEffect* effect = effects->CreateEffect(file, 0, -1, 0.0f, 0, 100);
    if (!effect)
        return false;
    // A missing actor takes the same path as a missing model.
    IActorAttach* attach = AsActorAttach(actor ? actor->GetModel() : nullptr);
    if (!entities || !attach) {
        effect->Release(); // nobody takes it over
        return false;
    }
    entities->AttachEffect(effect, attach->GetAttachPoint(3, slot, 1, 0));
    return true;
}

} // namespace gw
