#pragma once

namespace varnello {

// One calibration of one amplifier: its date-time in days (a DateTimeValue) and its gain.
struct GainPoint {
    double time = 0;
    double gain = 0;
    bool operator==(const GainPoint&) const = default;
};

}  // namespace varnello
