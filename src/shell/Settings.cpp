/*
 * Maps the persisted settings onto sections and keys of a private profile file, and derives that
 * file's name and folder. One table of keys drives both readSettings and writeSettings, so the two
 * visit the same keys in the same order, each tied to the same Settings member. The drift-analysis
 * and lab-connection keys sit outside that table and are handled on their own. Every refused write
 * throws Error naming the file's bare name.
 */
#include "shell/Settings.h"

#include <charconv>
#include <cmath>
#include <variant>

#include "common/Error.h"
#include "profile/IntegerText.h"
#include "profile/MachinePaths.h"
#include "profile/PrivateProfile.h"

namespace varnello {

namespace {

constexpr const char* kFilePaths = "File Paths";
constexpr const char* kInputFields = "Input fields";
constexpr const char* kFormPositions = "Form positions";

using TextField = std::string Settings::*;
using IntegerField = int32_t Settings::*;
using TextDefault = std::string SettingsDefaults::*;

// One persisted key: the Settings member it fills, as a pointer to a string or integer member, and
// its default, taken from SettingsDefaults, a fixed text or a fixed integer.
struct Key {
    const char* section;
    const char* name;
    std::variant<TextField, IntegerField> field;
    std::variant<TextDefault, const char*, int32_t> defaultValue;
};

// The thirteen keys, in the order they are read and written.
constexpr Key kKeys[] = {
    {kFilePaths, "Data import path", &Settings::dataImportPath, &SettingsDefaults::dataImportPath},
    {kFilePaths, "XML file path", &Settings::xmlFilePath, &SettingsDefaults::xmlFilePath},
    {kFilePaths, "JPEG file path", &Settings::jpegFilePath, &SettingsDefaults::jpegFilePath},
    {kInputFields, "From Row", &Settings::fromRowText, "2"},
    {kInputFields, "To Row", &Settings::toRowText, "3"},
    {kFormPositions, "Main Left", &Settings::mainLeft, 1},
    {kFormPositions, "Main Top", &Settings::mainTop, 1},
    {kFormPositions, "Main Height", &Settings::mainHeight, 480},
    {kFormPositions, "Main Width", &Settings::mainWidth, 800},
    {kFormPositions, "Sheet Left", &Settings::sheetLeft, 1},
    {kFormPositions, "Sheet Top", &Settings::sheetTop, 50},
    {kFormPositions, "Sheet Height", &Settings::sheetHeight, 530},
    {kFormPositions, "Sheet Width", &Settings::sheetWidth, 800},
};

}  // namespace

// The values follow SettingsDefaults' member order: the import and JPEG paths both default to the
// import folder, the XML path to the table folder.
SettingsDefaults SettingsDefaults::forMachine(const MachinePaths& paths) {
    return {paths.importFolder().string(), paths.tableFolder().string(),
            paths.importFolder().string()};
}

// Only '/' splits off the directory. For "/usr/bin/tool.bin" the name is "tool.bin" and the base
// is "tool". A name of four characters or fewer gives an empty base.
std::string settingsBaseName(std::string_view programFileName) {
    const size_t slash = programFileName.find_last_of('/');
    if (slash != std::string_view::npos) programFileName.remove_prefix(slash + 1);
    if (programFileName.size() <= 4) return {};
    return std::string(programFileName.substr(0, programFileName.size() - 4));
}

std::filesystem::path settingsFilePath(const MachinePaths& paths, std::string_view baseName) {
    return paths.settingsFolder() / (std::string(baseName) + ".INI");
}

void readSettings(Settings& settings, const PrivateProfile& profile,
                  const SettingsDefaults& defaults) {
    for (const Key& key : kKeys) {
        if (const auto* text = std::get_if<TextField>(&key.field)) {
            std::string fallback;
            if (const auto* d = std::get_if<TextDefault>(&key.defaultValue)) {
                fallback = defaults.**d;
            } else {
                fallback = std::get<const char*>(key.defaultValue);
            }
            settings.** text = profile.readString(key.section, key.name, fallback);
        } else {
            const auto integer = std::get<IntegerField>(key.field);
            // Read as text with an empty default so that parseSettingInteger alone decides;
            // whatever it rejects takes the fixed integer default.
            const auto value = parseSettingInteger(profile.readString(key.section, key.name, ""));
            settings.*integer = value.value_or(std::get<int32_t>(key.defaultValue));
        }
    }
}

DriftSettings readDriftSettings(const PrivateProfile& profile) {
    constexpr const char* kSection = "Drift analysis";
    DriftSettings settings;
    // The profile reader has taken the blanks around the value off already.
    const std::string k = profile.readString(kSection, "Outlier k", "");
    double value = 0;
    // std::from_chars ignores the locale, so the value is read with '.' whatever the regional
    // formats are.
    const auto [end, error] = std::from_chars(k.data(), k.data() + k.size(), value);
    // Accepted only when the whole text parsed and the value is finite and above 0. "2.5" gives
    // 2.5, while "2.5x", "0" and "-1" keep the DriftSettings default.
    if (!k.empty() && error == std::errc{} && end == k.data() + k.size() && std::isfinite(value) &&
        value > 0)
        settings.outlierK = value;
    const auto minimum = parseSettingInteger(profile.readString(kSection, "Minimum segment", ""));
    // The bounds are compared as int32_t, so a negative entry fails the lower bound instead of
    // wrapping. Both ends are inclusive.
    if (minimum && *minimum >= static_cast<int32_t>(kFewestSegmentPoints) &&
        *minimum <= static_cast<int32_t>(kMostSegmentPoints))
        settings.minimumSegment = static_cast<size_t>(*minimum);
    return settings;
}

std::string readLabConnection(const PrivateProfile& profile) {
    return profile.readString("Lab database", "Connection", "");
}

void writeLabConnection(const PrivateProfile& profile, std::string_view connection) {
    if (!profile.writeString("Lab database", "Connection", connection)) {
        throw Error(formatMessage("Unable to write to %s", {profile.file().filename().string()}));
    }
}

void writeSettings(const Settings& settings, const PrivateProfile& profile) {
    for (const Key& key : kKeys) {
        std::string value;
        if (const auto* text = std::get_if<TextField>(&key.field)) {
            value = settings.**text;
        } else {
            // Integers go out as plain decimal text, e.g. -5 as "-5". baseName has no key and is
            // never written.
            value = std::to_string(settings.*std::get<IntegerField>(key.field));
        }
        // The first refused write throws, so the later keys keep whatever the file held before.
        if (!profile.writeString(key.section, key.name, value)) {
            throw Error(
                formatMessage("Unable to write to %s", {profile.file().filename().string()}));
        }
    }
}

}  // namespace varnello
