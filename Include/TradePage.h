// The trade dialog of a trading non-player character, as the equipment exchange asks it. The host owns the
// dialog, its pages and the two item containers of the upgrade page (the exchange list 19 and the exchange
// grid 95); the library only asks which page shows.
#pragma once

#include "kernel.h"

class TradePage : public IModule {
public:
    // Non-zero while the dialog shows that page; the exchange asks for page 4, the equipment-upgrade page,
    // before it places or clears anything in the exchange grid.
    virtual int GW_THISCALL IsPageActive(int page) = 0;
};
