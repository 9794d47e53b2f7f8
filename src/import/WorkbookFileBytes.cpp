/*
 * Reads a workbook file whole before any parsing and runs the given reader on its bytes. Open,
 * read and reader failures all come out with the same file-naming prefix.
 */
#include "import/WorkbookFileBytes.h"

#include <string>

#include "common/Error.h"
#include "common/WholeFile.h"

namespace varnello {

xls::Workbook readWorkbookFileWith(
    const std::filesystem::path& file,
    const std::function<xls::Workbook(std::span<const uint8_t> bytes)>& reader) {
    const std::string name = file.string();
    FileRead status;
    const FileBytes bytes = readWholeFile(file, status);
    // readWholeFile reports failure through status. Only these two values stop here; any other
    // value goes on to the reader.
    if (status == FileRead::CannotOpen) {
        throw Error(formatMessage("Cannot read workbook %s: the file cannot be opened", {name}));
    }
    if (status == FileRead::CannotRead) {
        throw Error(formatMessage("Cannot read workbook %s: the file cannot be read", {name}));
    }
    // Only Error is caught and reworded. Other exceptions from the reader pass through unchanged.
    try {
        return reader(bytes.bytes());
    } catch (const Error& error) {
        throw Error(formatMessage("Cannot read workbook %s: %s", {name, error.what()}));
    }
}

}  // namespace varnello
