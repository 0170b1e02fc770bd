// A module of the library under a name a busy check looks up (the gem dialogs', the gem inlay's): only its
// IsOpen answers, as the test says, and counts how often it was asked.
#pragma once

#include "TestHost.h"

namespace th {

template <class I>
class BusyModule : public HostModule<I> {
public:
    int GW_THISCALL SubscribeAll(IEventManager*) override { return 0; }
    int GW_THISCALL UnsubscribeAll(IEventManager*) override { return 0; }
    int GW_THISCALL DispatchEvent(EventRecord*) override { return 0; }
    uint8_t GW_THISCALL IsOpen() override
    {
        ++asked;
        return open ? 1 : 0;
    }
    void* GW_THISCALL DestroySelf(unsigned int) override { return this; }
    bool open = false;
    int asked = 0;
};

} // namespace th
