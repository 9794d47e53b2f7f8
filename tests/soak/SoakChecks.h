#pragma once

namespace varnello::soak {

class SoakSession;

// The invariants that hold after every action; a broken one throws SoakFailure.
void checkWindow(SoakSession& session);

// Exits the program its own way, reads the files it wrote into a fresh data module, compares
// every record with what the tables held in memory, and starts the program again.
void exitAndCheckFiles(SoakSession& session);

}  // namespace varnello::soak
