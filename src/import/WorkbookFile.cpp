/*
 * Picks a workbook reader from a file's first bytes and reads the file with it, falling back to
 * the CSV reader for anything not recognised.
 */
#include "import/WorkbookFile.h"

#include <algorithm>
#include <array>
#include <string>

#include "import/WorkbookFileBytes.h"
#include "import/xls/WorkbookReader.h"
#include "import/xlsx/XlsxReader.h"

namespace varnello {

WorkbookKind workbookKindOf(std::span<const uint8_t> head) {
    constexpr std::array<uint8_t, 8> kCompoundFile = {0xD0, 0xCF, 0x11, 0xE0,
                                                      0xA1, 0xB1, 0x1A, 0xE1};
    // The eight bytes of kCompoundFile are tested first. A head shorter than that, including an
    // empty one, can only match the zip test or fall through to CSV.
    if (head.size() >= kCompoundFile.size() &&
        std::equal(kCompoundFile.begin(), kCompoundFile.end(), head.begin()))
        return WorkbookKind::Xls;
    if (xlsx::looksLikeXlsx(head)) return WorkbookKind::Xlsx;
    return WorkbookKind::Csv;
}

xls::Workbook readAnyWorkbookFile(const std::filesystem::path& file,
                                  const csv::CsvOptions& csvOptions) {
    return readWorkbookFileWith(file, [&](std::span<const uint8_t> bytes) {
        switch (workbookKindOf(bytes)) {
            case WorkbookKind::Xls:
                return xls::readWorkbookBytes(bytes);
            case WorkbookKind::Xlsx:
                return xlsx::readXlsxBytes(bytes);
            case WorkbookKind::Csv:
                break;
        }
        // The CSV reader also gets the file's name without its extension.
        return csv::readCsvBytes(bytes, csvOptions, file.stem().string());
    });
}

}  // namespace varnello
