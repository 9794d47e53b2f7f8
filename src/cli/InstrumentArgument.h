#pragma once

#include <string>

namespace varnello::cli {

// The table bytes of an --instrument argument (UTF-8): a key with a character the tables' code
// page cannot hold is refused rather than stored or matched as other characters.
std::string instrumentArgumentBytes(const std::string& argument);

// The instrument key as the gain table's MachineID holds it: as instrumentArgumentBytes, and a
// key longer than the field's size is refused rather than cut short.
std::string gainInstrumentKey(const std::string& argument);

}  // namespace varnello::cli
