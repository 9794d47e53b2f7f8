// Feeds bytes to the .xlsx reader, under limits small enough that a mutation which declares or
// unpacks to much is refused quickly. Bytes that start as a zip archive are read as they are;
// any others are the XML parts of a workbook, separated by NUL bytes (the sheet, then the
// shared strings, the styles and the workbook part), which are packed into a zip archive first,
// so that mutations reach the XML without first having to keep the archive's checksums right.
// Every cell's text is then formatted, both appended and made at once.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "WorkbookFuzzCheck.h"
#include "common/Error.h"
#include "import/xlsx/XlsxReader.h"

namespace {

constexpr std::string_view kWorkbook =
    "<workbook xmlns:r=\"r\"><workbookPr/><sheets><sheet name=\"S\" r:id=\"rId1\"/>"
    "</sheets></workbook>";
constexpr std::string_view kRels =
    "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"x/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"x/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// The parts packed into a zip archive, stored without compression; empty when libzip fails.
std::vector<uint8_t> packParts(std::string_view bytes) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (parts.size() < 3) {
        const size_t nul = bytes.find('\0', start);
        if (nul == std::string_view::npos) break;
        parts.push_back(bytes.substr(start, nul - start));
        start = nul + 1;
    }
    parts.push_back(bytes.substr(start));
    const char* names[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml",
                           "xl/workbook.xml"};
    std::vector<uint8_t> out;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    const auto add = [&](const char* name, std::string_view text) {
        zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
        } else {
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
    };
    if (archive) {
        if (parts.size() < 4) add("xl/workbook.xml", kWorkbook);
        add("xl/_rels/workbook.xml.rels", kRels);
        for (size_t i = 0; i < parts.size(); ++i)
            add(names[i], parts[i]);
        if (zip_close(archive) == 0 && zip_source_open(buffer) == 0) {
            zip_stat_t stat;
            if (zip_source_stat(buffer, &stat) == 0) {
                out.resize(stat.size);
                if (zip_source_read(buffer, out.data(), out.size()) !=
                    static_cast<zip_int64_t>(out.size())) {
                    out.clear();
                }
            }
            zip_source_close(buffer);
        } else {
            zip_discard(archive);
        }
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace varnello::xls;
    varnello::xlsx::XlsxLimits limits;
    limits.maxPartBytes = 8 << 20;
    limits.maxSheetBytes = 16 << 20;
    limits.maxTotalBytes = 32 << 20;
    limits.maxRowBytes = 4 << 20;
    limits.maxCells = 1 << 20;
    limits.maxSheets = 256;
    limits.maxRows = 1 << 21;
    limits.maxTextBytes = 4 << 20;
    limits.maxPartMarkup = 1 << 18;
    std::span<const uint8_t> bytes(data, size);
    std::vector<uint8_t> packed;
    if (!varnello::xlsx::looksLikeXlsx(bytes)) {
        packed = packParts({reinterpret_cast<const char*>(data), size});
        bytes = packed;
    }
    try {
        const Workbook book = varnello::xlsx::readXlsxBytes(bytes, limits);
        varnello::fuzzing::checkWorkbookCells(book);
        for (const Sheet& sheet : book.sheets)
            for (const Cell& cell : sheet.cells())
                if (cell.row >= 1048576 || cell.col >= 16384) __builtin_trap();
    } catch (const varnello::Error&) {
    }
    return 0;
}
