#include "import/WorkbookFile.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/Error.h"
#include "common/WholeFile.h"
#include "import/xls/WorkbookReader.h"
#include "import/xlsx/XlsxReader.h"

namespace varnello {

WorkbookKind workbookKindOf(std::span<const uint8_t> head) {
    constexpr std::array<uint8_t, 8> kCompoundFile = {0xD0, 0xCF, 0x11, 0xE0,
                                                      0xA1, 0xB1, 0x1A, 0xE1};
    if (head.size() >= kCompoundFile.size() &&
        std::equal(kCompoundFile.begin(), kCompoundFile.end(), head.begin()))
        return WorkbookKind::Xls;
    if (xlsx::looksLikeXlsx(head)) return WorkbookKind::Xlsx;
    return WorkbookKind::Csv;
}

xls::Workbook readAnyWorkbookFile(const std::filesystem::path& file,
                                  const csv::CsvOptions& csvOptions) {
    const std::string name = file.string();
    FileRead status;
    const FileBytes bytes = readWholeFile(file, status);
    if (status == FileRead::CannotOpen) {
        const std::string problem = regularFileProblem(file);
        throw Error(formatMessage("Cannot read workbook %s: %s",
                                  {name, problem.empty() ? "the file cannot be opened" : problem}));
    }
    if (status == FileRead::CannotRead) {
        throw Error(formatMessage("Cannot read workbook %s: the file cannot be read", {name}));
    }
    try {
        switch (workbookKindOf(bytes.bytes())) {
            case WorkbookKind::Xls:
                return xls::readWorkbookBytes(bytes.bytes());
            case WorkbookKind::Xlsx:
                return xlsx::readXlsxBytes(bytes.bytes());
            case WorkbookKind::Csv:
                return csv::readCsvBytes(bytes.bytes(), csvOptions, file.stem().string());
        }
    } catch (const Error& error) {
        throw Error(formatMessage("Cannot read workbook %s: %s", {name, error.what()}));
    }
    throw Error(formatMessage("Cannot read workbook %s: unknown kind", {name}));
}

}  // namespace varnello
