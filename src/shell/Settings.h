#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace varnello {

class PrivateProfile;
struct MachinePaths;

// The persisted settings, shared by the main window and the sheet-import dialog.
struct TSharedSettings {
    std::string SettingsBaseName;  // not stored: the base of the settings file's name
    std::string DataImportPath;
    std::string XmlFilePath;
    std::string JpegFilePath;
    std::string FromRowText;
    std::string ToRowText;
    int32_t MainLeft = 0;
    int32_t MainTop = 0;
    int32_t MainHeight = 0;
    int32_t MainWidth = 0;
    int32_t SheetLeft = 0;
    int32_t SheetTop = 0;
    int32_t SheetHeight = 0;
    int32_t SheetWidth = 0;
};

// The process-wide record.
extern TSharedSettings SharedSettings;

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
void ReadSettings(TSharedSettings& settings, const PrivateProfile& profile,
                  const SettingsDefaults& defaults);

// Writes the thirteen keys in order. A refused write fails with "Unable to write to %s"
// (the settings file's bare name); the keys after it are not written.
void SetIniFile(const TSharedSettings& settings, const PrivateProfile& profile);

}  // namespace varnello
