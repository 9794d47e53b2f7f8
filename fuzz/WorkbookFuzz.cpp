// Feeds raw bytes to the workbook reader: a compound file when the bytes start with its
// signature, otherwise a bare workbook stream (so that mutations reach the records without
// first having to keep the sector tables intact). Every cell's text is then formatted, both
// appended and made at once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "WorkbookFuzzCheck.h"
#include "common/Error.h"
#include "import/xls/CompoundFile.h"
#include "import/xls/WorkbookReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace varnello::xls;
    const std::span<const uint8_t> bytes(data, size);
    try {
        const Workbook book = CompoundFile::hasSignature(bytes) ? readWorkbookBytes(bytes)
                                                                : parseWorkbookStream(bytes);
        varnello::fuzzing::checkWorkbookCells(book);
    } catch (const varnello::Error&) {
    }
    return 0;
}
