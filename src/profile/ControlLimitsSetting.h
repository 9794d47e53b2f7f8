#pragma once

#include "analysis/ControlLimits.h"

namespace varnello {

class PrivateProfile;

// The control limits of the settings file, section "Drift analysis": "Warning ppm" and
// "Action ppm" (fixed limits, both given) or else "Warning sigma" and "Action sigma"
// (multiples of the scatter; defaults 2 and 3). Each a number above 0, the action limit above
// the warning limit; fails with a message naming the key otherwise.
ControlLimits readControlLimits(const PrivateProfile& profile);

}  // namespace varnello
