// Effects attached to an actor. IEffectMgr::CreateEffect answers an effect the caller owns;
// IEntityMgr::AttachEffect takes an effect over (the host releases it when it has played), so an attached
// effect is never released by the library, and one that cannot be attached is released at once.
#pragma once

#include "HostItems.h"

// The actor model's second interface: where on the model an effect is attached. The client's class for it
// may carry any name; this is only the library's declaration of its one operation, called through the first
// slot of that interface's vtable.
class IActorAttach {
public:
    // (3, slot, 1, 0): the HP/MP container asks slot 3, reputation slot 0; the answer goes to AttachEffect.
    virtual int GW_THISCALL GetAttachPoint(int a, int slot, int b, int c) = 0;
};

// The model's second interface, found by its place and never by a name: the second direct base of the
// model's complete object, adjusted to where that base sits (through the virtual-base offsets when it is a
// virtual base). Read from the host compiler's type information: Microsoft's class hierarchy on Windows,
// the Itanium base list on Linux. Null for a null model, a model whose class has a single base, or one
// without run-time type information. (common/HostCast.cpp)
IActorAttach* AsActorAttach(IActorModel* model);
