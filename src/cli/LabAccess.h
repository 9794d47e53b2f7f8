#pragma once

#include <optional>
#include <string>

#include "lab/LabConnection.h"

namespace varnello::cli {

// The lab database of a command: --lab, else VARNELLO_LAB, else libpq's defaults; its schema
// must be the one this program knows (unless `checkSchema` is false, for lab init). A server
// that asks for a password is told where the command line takes one from.
lab::LabConnection openLab(const std::optional<std::string>& labOption, bool checkSchema = true);

}  // namespace varnello::cli
