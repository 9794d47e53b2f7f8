#pragma once

#include <filesystem>

namespace varnello {

// The machine folder and the folders inside it. The machine folder holds the settings file;
// MassSpec/Varnello holds the table files; MassSpec/Triton is the default folder of
// workbooks and exported pictures. Set at build time (VARNELLO_MACHINE_DIR).
struct MachinePaths {
    std::filesystem::path machineDir;

    std::filesystem::path tableFolder() const { return machineDir / "MassSpec" / "Varnello"; }
    std::filesystem::path importFolder() const { return machineDir / "MassSpec" / "Triton"; }
    std::filesystem::path settingsFolder() const { return machineDir; }

    static MachinePaths installed();
};

}  // namespace varnello
