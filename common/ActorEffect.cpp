#include "ActorEffect.h"

namespace gw {

// The model's second interface is of the client's own class, whatever its name: it is called through its
// slot as the client would call it, not checked against the library's declaration (GW_NO_VPTR_CHECK).
GW_NO_VPTR_CHECK bool PlayActorEffect(IEffectMgr* effects, IEntityMgr* entities, IActor* actor, const char* file,
                                      int slot)
{
    if (!effects)
        return false;
    IEffect* effect = effects->CreateEffect(file, 0, -1, 0.0f, 0, 100);
    if (!effect)
        return false;
    IActorAttach* attach = AsActorAttach(actor ? actor->GetModel() : nullptr);
    if (!entities || !attach) {
        effect->Release(); // nobody takes it over
        return false;
    }
    entities->AttachEffect(effect, attach->GetAttachPoint(3, slot, 1, 0));
    return true;
}

} // namespace gw
