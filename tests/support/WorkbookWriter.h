#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnello::xls {

// Writes small workbooks record by record: fixtures of tests (including damaged ones),
// benchmark workbooks and fuzz seeds. The program itself never writes workbooks.

// One BIFF record: type, length, body.
std::vector<uint8_t> biffRecord(uint16_t type, std::span<const uint8_t> body);

class WorkbookStreamWriter {
  public:
    // BIFF8 (Excel 97) or BIFF5 (Excel 5.0/95) records.
    explicit WorkbookStreamWriter(int biffVersion = 8);

    // Records of the workbook globals, in the order given, before the sheet list.
    void globalsRecord(uint16_t type, std::vector<uint8_t> body);
    void addFormat(uint16_t number, std::string_view code);
    // Adds an XF record and returns its index.
    uint16_t addXf(uint16_t formatNumber);
    void addSheet(std::string_view name);

    // Cells of the last sheet added (0-based rows and columns). Texts are Latin-1 here.
    void number(uint16_t row, uint16_t col, double value, uint16_t xf = 0);
    void text(uint16_t row, uint16_t col, std::string_view latin1);
    void sheetRecord(uint16_t type, std::vector<uint8_t> body);

    // The workbook stream.
    std::vector<uint8_t> stream() const;

  private:
    struct SheetRecords {
        std::string name;
        std::vector<uint8_t> records;
    };
    bool biff8_;
    std::vector<uint8_t> globals_;
    std::vector<std::string> sharedStrings_;
    std::vector<SheetRecords> sheets_;
};

// Puts a stream into a version-3 compound file with 512-byte sectors. Streams shorter than
// the mini-stream cutoff are padded to it with zero bytes.
std::vector<uint8_t> compoundFile(std::span<const uint8_t> stream,
                                  std::string_view streamName = "Workbook");

}  // namespace varnello::xls
