/*
 * Opens the lab connection for a command, under the application name varnello-cli, optionally
 * requiring the current schema.
 */
#include "cli/LabAccess.h"

#include "lab/LabSchema.h"

namespace varnello::cli {

lab::LabConnection openLab(const std::optional<std::string>& labOption, bool checkSchema) {
    lab::LabAddress address;
    address.connection = lab::commandLineConnection(labOption);
    address.application = "varnello-cli";
    try {
        lab::LabConnection connection(address);
        if (checkSchema) lab::requireCurrentSchema(connection);
        return connection;
    } catch (const lab::LabPasswordNeeded& error) {
        // Rethrows the same exception type with the server kept, so callers that catch
        // LabPasswordNeeded still do, now with the added hint.
        throw lab::LabPasswordNeeded(std::string(error.what()) +
                                         ". varnello-cli takes the password from the password file "
                                         "(~/.pgpass) or the PGPASSWORD environment variable.",
                                     error.server());
    }
}

}  // namespace varnello::cli
