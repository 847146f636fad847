// <windows.h> for the Windows half of the platform layer: its min/max macros switched
// off and its rarely used parts left out, once for every file that needs it. Winsock 2
// comes first, or <windows.h> brings in the old Winsock that clashes with it.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>
