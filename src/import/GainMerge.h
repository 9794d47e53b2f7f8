#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "import/RowImport.h"

namespace varnello {

// What a merge did to the gain table, counted per key of the workbook's records.
struct GainMergeCounts {
    size_t added = 0;
    size_t updated = 0;
    size_t unchanged = 0;
    friend bool operator==(const GainMergeCounts&, const GainMergeCounts&) = default;
};

// "9000 records added, 0 updated, 0 unchanged."
std::string gainMergeSummary(const GainMergeCounts& counts);

// Add Data once the dialog closed with OK: reads the rows as importGainRows does (the same
// checks, records and errors, a RowImportError naming the row), but refuses a row whose date
// or time cell holds no number (UndatedRows::Refuse): a history keyed by date-time takes no
// made-up date. Then merges those records into the gain table instead of replacing its
// contents. A gain record's key is (MachineID, GainDateTime to the millisecond, Amplifier):
// - a key the table does not hold is appended; the new records follow the table's records in
//   row order, and within a row in column-definition order, in one bulk append;
// - a key the table holds with the same GainValue changes nothing; values count as the same
//   when the table file writes them as the same text (16 significant digits), so merging a
//   workbook again after the table was written and read back changes nothing;
// - a key the table holds with another GainValue gets the new GainValue and iRow as the
//   table's edit and post would set them, so the change log records each change (every record
//   of the table with that key is changed);
// - a key met twice in the workbook: the later row's GainValue and iRow win, at the place of
//   the first; the key counts once, as added or updated against the table before the merge.
// An edit in progress counts as posted. Once the rows are read and the merge is worked out,
// the table changes in one step (Table::postUpdatesAndAppend) that ends the edit, updates and
// appends, with its views' updates suspended (they hear one DataChanged). Any error, a failed
// allocation included, ends the merge before the gain table changes: its records, change log,
// current record and an edit in progress stay as they were.
GainMergeCounts mergeGainRows(const RowImportRequest& request, SpreadsheetControl& source,
                              Table& columnDefinitions, Table& instruments, Table& gain,
                              const std::function<void()>& workbookLoaded = {});

// The merge of records of the gain table's fields (each a current version, of one or more
// instruments) by the rules above, the records taking the place of the workbook's rows: a
// record's GainValue and iRow win over the table's; a NULL GainValue equals only a NULL.
GainMergeCounts mergeGainRows(const RecordStore& records, Table& gain);

}  // namespace varnello
