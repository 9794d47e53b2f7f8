#pragma once

namespace varnello::soak {

class SoakSession;

// Runs one operator action chosen by the session's generator, and notes it for the report.
// Returns true when the action was Exit and restart, which checks the files on its own.
bool runRandomAction(SoakSession& session);

}  // namespace varnello::soak
