// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/helpers.h"

// With both model flags clear at start, loggerMode() is true until one is set.
bool Helpers::powerMode = false;
bool Helpers::power600Mode = false;
bool Helpers::isMeasuring = false;
bool Helpers::isUpdating = false;
bool Helpers::isFahrentheit = false;
int Helpers::timeFormat = 1;
