#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace varnello {
class Table;
class TableFiles;
}  // namespace varnello

namespace varnello::cli {

// The message of a workbook that cannot be opened, as the workbook reader words it.
inline constexpr std::string_view kWorkbookOpenProblem = "Cannot read workbook %s: %s";

// Fails unless `file` is a regular file that can be opened for reading; the message is
// `pattern` with its two "%s" filled by the file name and the reason, the system's text
// ("No such file or directory") or the kind of file ("it is a folder"). Never waits on a
// FIFO or a device.
void requireReadableFile(const std::filesystem::path& file,
                         std::string_view pattern = "Cannot open file %s: %s");

// Fails when `output` is the same file as one of `inputs`, however either is named (a symbolic
// or hard link, another path to it): writing it would destroy the input. Empty paths are
// skipped; an output that does not exist yet is none of the inputs.
void refuseOutputOverInput(const std::filesystem::path& output,
                           const std::vector<std::filesystem::path>& inputs);

// Loads the gain table file that a command merges into: its contents, or an empty table when
// it does not exist yet.
void loadGainTableOrEmpty(Table& gain, TableFiles& files, const std::filesystem::path& file);

}  // namespace varnello::cli
