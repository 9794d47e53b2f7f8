/*
 * Builds the installed paths from the machine folder fixed at build time.
 */
#include "profile/MachinePaths.h"

namespace varnello {

MachinePaths MachinePaths::installed() {
    return MachinePaths{VARNELLO_MACHINE_DIR};
}

}  // namespace varnello
