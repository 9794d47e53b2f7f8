// The reader against workbooks written by other programs, each with the values that an
// independent reader found in it (NAME.expected.json beside NAME.xls): the outside corpus,
// read in place, and our own fixtures written by gnumeric (data/make-fixtures.sh).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "import/xls/WorkbookReader.h"

namespace varnello::xls {
namespace {

namespace fs = std::filesystem;

// This folder is absent where there is no outside corpus; workbooks() then finds nothing and
// CorpusFolder skips.
const fs::path kCorpus = fs::path(VARNELLO_CORPUS_DIR) / "xls";
const fs::path kFixtures = VARNELLO_TEST_DATA_DIR;

// The workbooks that have expected values, as paths without the extension.
std::vector<std::string> workbooks(const fs::path& folder) {
    std::vector<std::string> names;
    // Passing ec makes a missing or unreadable folder give no entries instead of throwing.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        fs::path stem = entry.path();
        // Dropping .xls leaves a stem that names both the workbook and its .expected.json.
        stem.replace_extension();
        if (entry.path().extension() == ".xls" && fs::exists(stem.string() + ".expected.json")) {
            names.push_back(stem.string());
        }
    }
    // Directory order is unspecified, so sorting keeps the test instances in a stable order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> allWorkbooks() {
    std::vector<std::string> all = workbooks(kFixtures);
    for (std::string& name : workbooks(kCorpus))
        all.push_back(std::move(name));
    return all;
}

std::string describe(const Workbook& book, const Cell* cell) {
    if (!cell) return "empty";
    std::ostringstream out;
    // 17 significant digits tell apart doubles that differ only in their last bit, so a mismatch
    // always shows.
    out.precision(17);
    switch (cell->kind) {
        case CellKind::Number:
            out << (book.isDateCell(*cell) ? "xldate " : "number ") << cell->number;
            break;
        case CellKind::Text:
            out << "text \"" << book.text(cell->text) << '"';
            break;
        case CellKind::Boolean:
            out << "bool " << int(cell->code);
            break;
        case CellKind::Error:
            out << "error " << int(cell->code);
            break;
    }
    return out.str();
}

// Whether a cell is what the expected entry says: kind, value and, for numbers, whether
// its format shows a date.
bool matches(const Workbook& book, const Cell* cell, const nlohmann::json& entry) {
    // An expected cell that was not read never matches. Entries are [row, column, type, value].
    if (!cell) return false;
    const std::string type = entry[2];
    const nlohmann::json& value = entry[3];
    if (type == "text")
        return cell->kind == CellKind::Text && book.text(cell->text) == value.get<std::string>();
    if (type == "number" || type == "xldate") {
        // Numbers compare exactly, with no tolerance.
        return cell->kind == CellKind::Number && cell->number == value.get<double>() &&
               book.isDateCell(*cell) == (type == "xldate");
    }
    if (type == "bool")
        return cell->kind == CellKind::Boolean && cell->code == (value.get<bool>() ? 1 : 0);
    if (type == "error") return cell->kind == CellKind::Error && cell->code == value.get<int>();
    // An unknown type in the expected file counts as a mismatch.
    return false;
}

class Corpus : public testing::TestWithParam<std::string> {};

TEST_P(Corpus, AgreesWithTheIndependentReader) {
    const fs::path xls = GetParam() + ".xls";
    std::ifstream in(GetParam() + ".expected.json");
    ASSERT_TRUE(in) << "no expected values for " << xls;
    const nlohmann::json expected = nlohmann::json::parse(in);

    const Workbook book = readWorkbookFile(xls);
    // A biff_version of 80 or more means BIFF8 and anything lower means BIFF5, e.g. 70 gives 5.
    EXPECT_EQ(book.biffVersion, expected["biff_version"].get<int>() >= 80 ? 8 : 5);
    // Code pages are compared only for BIFF5 workbooks whose expected file records one.
    if (book.biffVersion == 5 && !expected["codepage"].is_null()) {
        EXPECT_EQ(book.codePage, expected["codepage"].get<int>());
    }
    EXPECT_EQ(book.date1904, expected["datemode"].get<int>() == 1);
    // This is an assertion because the loop below indexes the expected sheets by the same number.
    ASSERT_EQ(book.sheets.size(), expected["nsheets"].get<size_t>());

    for (size_t s = 0; s < book.sheets.size(); ++s) {
        const Sheet& sheet = book.sheets[s];
        const nlohmann::json& want = expected["sheets"][s];
        SCOPED_TRACE("sheet " + want["name"].get<std::string>());
        EXPECT_EQ(sheet.name, want["name"].get<std::string>());
        EXPECT_EQ(sheet.visibility, want["visibility"].get<int>());
        EXPECT_EQ(sheet.rowCount(), want["nrows"].get<uint32_t>());
        EXPECT_EQ(sheet.colCount(), want["ncols"].get<uint32_t>());
        // The loop checks only the expected cells, so this count is what catches cells read in
        // excess.
        EXPECT_EQ(sheet.cells().size(), want["cells"].size());
        int reported = 0;
        for (const nlohmann::json& entry : want["cells"]) {
            const Cell* cell = sheet.find(entry[0].get<uint32_t>(), entry[1].get<uint32_t>());
            if (matches(book, cell, entry)) continue;
            ADD_FAILURE() << "cell (" << entry[0] << ", " << entry[1] << "): expected " << entry[2]
                          << ' ' << entry[3].dump() << ", read " << describe(book, cell);
            // At most ten mismatches per sheet are reported, so one broken sheet does not flood
            // the log.
            if (++reported == 10) break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Workbooks, Corpus, testing::ValuesIn(allWorkbooks()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // gtest names allow only letters, digits and underscores, so a stem
                             // like a-b.1 becomes a_b_1. The cast keeps isalnum defined for bytes
                             // above 127.
                             std::string name = fs::path(info.param).filename().string();
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
// With no workbooks the suite has no instances, which gtest would otherwise report as an error.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);

TEST(CorpusFolder, IsThereOrTheTestsSkip) {
    if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
    // When the folder exists it must hold at least one workbook with expected values.
    EXPECT_FALSE(workbooks(kCorpus).empty());
}

}  // namespace
}  // namespace varnello::xls
