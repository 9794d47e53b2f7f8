/*
 * Reads the drift-analysis control limits from the settings file. Each key's text is parsed
 * strictly as a finite number above zero. Fixed ppm limits are used only when both ppm keys are
 * present. The result must have its action limit above the warning limit.
 */
#include "profile/ControlLimitsSetting.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "common/Error.h"
#include "profile/PrivateProfile.h"

namespace varnello {

namespace {

constexpr const char* kSection = "Drift analysis";

// A key's number; none when the key is absent or empty.
std::optional<double> limitOf(const PrivateProfile& profile, const char* key) {
    const std::string text = profile.readString(kSection, key, "");
    if (text.empty()) return std::nullopt;
    double value = 0;
    // The whole text must be consumed, so "3 " and "3x" fail. "inf", "nan", 0 and negative numbers
    // fail too, all with the same message.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value <= 0) {
        throw Error(formatMessage("The setting [%s] %s='%s' is not a number above 0",
                                  {kSection, key, text}));
    }
    return value;
}

}  // namespace

ControlLimits readControlLimits(const PrivateProfile& profile) {
    ControlLimits limits;
    const std::optional<double> warningPpm = limitOf(profile, "Warning ppm");
    const std::optional<double> actionPpm = limitOf(profile, "Action ppm");
    const char* actionKey = "Action sigma";
    // A ppm key given on its own is ignored. The sigma keys then apply, keeping the values
    // ControlLimits starts with where a key is absent, and actionKey stays "Action sigma" for the
    // message.
    if (warningPpm && actionPpm) {
        limits = {ControlLimits::Kind::Ppm, *warningPpm, *actionPpm};
        actionKey = "Action ppm";
    } else {
        limits.warning = limitOf(profile, "Warning sigma").value_or(limits.warning);
        limits.action = limitOf(profile, actionKey).value_or(limits.action);
    }
    // Equal limits fail as well. The message names the action key of the kind in use, for example
    // "Action ppm" for fixed limits.
    if (limits.action <= limits.warning) {
        throw Error(formatMessage("The setting [%s] %s lies not above the warning limit",
                                  {kSection, actionKey}));
    }
    return limits;
}

}  // namespace varnello
