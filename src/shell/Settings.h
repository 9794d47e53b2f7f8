#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "analysis/DriftAnalysis.h"

namespace varnello {

class PrivateProfile;
struct MachinePaths;

// The persisted settings, shared by the main window and the sheet-import dialog. The program
// owns one for its whole run and hands it to the code that needs it.
struct Settings {
    std::string baseName;  // not stored: the base of the settings file's name
    std::string dataImportPath;
    std::string xmlFilePath;
    std::string jpegFilePath;
    std::string fromRowText;
    std::string toRowText;
    int32_t mainLeft = 0;
    int32_t mainTop = 0;
    int32_t mainHeight = 0;
    int32_t mainWidth = 0;
    int32_t sheetLeft = 0;
    int32_t sheetTop = 0;
    int32_t sheetHeight = 0;
    int32_t sheetWidth = 0;
};

// The default folders of the three path keys on this machine.
struct SettingsDefaults {
    std::string dataImportPath;
    std::string xmlFilePath;
    std::string jpegFilePath;
    static SettingsDefaults forMachine(const MachinePaths& paths);
};

// The program file's name without its directory and its last four characters.
std::string settingsBaseName(std::string_view programFileName);
// The settings file: the base name with ".INI", in the settings folder.
std::filesystem::path settingsFilePath(const MachinePaths& paths, std::string_view baseName);

// Reads the thirteen keys in order; missing keys and integers that do not convert give
// their defaults.
void readSettings(Settings& settings, const PrivateProfile& profile,
                  const SettingsDefaults& defaults);

// The drift analysis's settings, section "Drift analysis": "Outlier k" (a number above 0,
// default 5) and "Minimum segment" (an integer of at least 2, default 5). Only read, and only
// once the drift analysis is shown, so a settings file of a run without it stays as it was.
DriftSettings readDriftSettings(const PrivateProfile& profile);

// The lab database's libpq connection string, section "Lab database", key "Connection";
// empty when no lab is configured. Passwords are never kept here.
std::string readLabConnection(const PrivateProfile& profile);
// Stores it; a refused write fails with "Unable to write to %s".
void writeLabConnection(const PrivateProfile& profile, std::string_view connection);

// Writes the thirteen keys in order. A refused write fails with "Unable to write to %s"
// (the settings file's bare name); the keys after it are not written.
void writeSettings(const Settings& settings, const PrivateProfile& profile);

}  // namespace varnello
