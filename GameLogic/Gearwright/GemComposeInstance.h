// The gem-compose module's single instance (CSingleton<CEquipCardCompose>::m_pSingleton) seen through its
// interface, null while none exists. Gem inlay asks it whether the compose dialog is open: the only place
// where one module of the library reaches another module's class.
#pragma once

#include "Modules.h"

IEquipCardCompose* GemComposeInstance();
