// GDI+ for the toolkit: its headers expect the COM declarations and the min/max macros that
// the build leaves out (WIN32_LEAN_AND_MEAN, NOMINMAX).
#pragma once

#include <windows.h>
#include <objidl.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>
