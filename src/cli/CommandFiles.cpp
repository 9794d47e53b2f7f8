/*
 * Provides the checks commands make on the files they read and write, and loads the gain table a
 * command merges into, which may not exist yet.
 */
#include "cli/CommandFiles.h"

#include <sys/stat.h>

#include <system_error>

#include "common/Error.h"
#include "common/WholeFile.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"

namespace varnello::cli {

namespace {

// Two paths name the same file when stat, which follows symbolic links, finds the same device and
// inode. A path that cannot be stat'ed, such as an output not yet created, matches nothing.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

void requireReadableFile(const std::filesystem::path& file, std::string_view pattern) {
    const std::string problem = regularFileProblem(file);
    if (!problem.empty()) throw Error(formatMessage(pattern, {file.string(), problem}));
}

void refuseOutputOverInput(const std::filesystem::path& output,
                           const std::vector<std::filesystem::path>& inputs) {
    // With no output path there is nothing to protect.
    if (output.empty()) return;
    for (const std::filesystem::path& input : inputs) {
        if (!input.empty() && sameFile(output, input)) {
            throw Error(formatMessage("Refusing to write %s: it is the input file %s",
                                      {output.string(), input.string()}));
        }
    }
}

void loadGainTableOrEmpty(Table& gain, TableFiles& files, const std::filesystem::path& file) {
    std::error_code error;
    // symlink_status does not follow links, so only a truly absent path gives the empty table. A
    // dangling link is not absent, so it goes on to fail in requireReadableFile.
    if (std::filesystem::symlink_status(file, error).type() ==
        std::filesystem::file_type::not_found) {
        // The empty table carries the gain table's fields.
        gain.assign(RecordStore(gainDataFields()));
        return;
    }
    requireReadableFile(file);
    gain.assign(files.read(file, gain.declaredFields()));
}

}  // namespace varnello::cli
