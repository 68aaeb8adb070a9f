// The resources of the KARVO module: the main dialog "KARVO" with its menu
// "MENU_1" and the about box "OVER". Registered once at start; the HINSTANCE
// that RegisterModule gives back is the program's instance handle.
#pragma once

#include "platform/win/resource.h"

extern const MODULE_RESOURCES KarvoResources;
