// Effects attached to an actor. IEffectMgr::CreateEffect answers an effect the caller owns;
// IEntityMgr::AttachEffect takes an effect over (the host releases it when it has played), so an attached
// effect is never released by the library, and one that cannot be attached is released at once.
#pragma once

#include "HostItems.h"

// The actor model's second interface: where on the model an effect is attached.
class IActorAttach {
public:
    // (3, slot, 1, 0): the HP/MP container asks slot 3, reputation slot 0; the answer goes to AttachEffect.
    virtual int GW_THISCALL GetAttachPoint(int a, int slot, int b, int c) = 0;
};

// The same model seen through its second interface; null for a null model, one that lacks it, or one without
// run-time type information (read in the host compiler's format, as AsEquipItem does).
#if defined(_WIN32)
IActorAttach* AsActorAttach(IActorModel* model); // common/HostCast.cpp
#else
inline IActorAttach* AsActorAttach(IActorModel* model)
{
    return model ? dynamic_cast<IActorAttach*>(model) : nullptr;
}
#endif
