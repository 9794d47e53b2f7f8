#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTimeValue.h"
#include "common/FileStamp.h"
#include "common/RegionalFormats.h"
#include "datastore/DataSource.h"
#include "datastore/FieldDef.h"
#include "datastore/RecordStore.h"

namespace varnello {

class TableWriter;

enum class TableState { Inactive, Browse, Edit, Insert };

// New values for one record of a table: its position in table order and a whole record of
// the table's layout holding them.
struct RecordUpdate {
    size_t position;
    const std::byte* values;
};

// An in-memory table: typed record versions, a change log, a table order and a current
// record, with the browse/edit/insert states that grids and navigators drive.
//
// Fields are addressed by their index in fields(): the declared fields in their order, then
// the extra fields a loaded file carries along.
class Table {
  public:
    Table(std::string name, FieldList declaredFields);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const std::string& name() const { return name_; }
    const FieldList& declaredFields() const { return declared_; }
    const FieldList& fields() const { return store_.fields(); }
    // Index of a field by name (letter case ignored), or -1.
    int fieldIndex(std::string_view fieldName) const;
    // As fieldIndex, failing with "Field '%s' not found".
    size_t fieldByName(std::string_view fieldName) const;

    // The table's own file, written when it closes with changes, and the writer used.
    void setFile(std::filesystem::path path, TableWriter* writer);
    const std::filesystem::path& filePath() const { return filePath_; }

    // --- lifecycle ---
    bool active() const { return state_ != TableState::Inactive; }
    TableState state() const { return state_; }
    // Makes a closed table usable again with the contents it was last given; a table whose
    // contents were dropped by close fails with "<name>: Missing data provider or data packet".
    void open();
    // Ends an edit (posting changed fields), writes the table to its file when
    // ChangesSinceOpen was above 0, then closes and drops the contents.
    void close();
    // Replaces the contents with record versions and a change log (a load or the built-in
    // contents) and opens the table. The declared fields are bound by name (letter case
    // ignored) and keep their declared names, order and String widths (longer values are
    // cut); the other fields follow in the order the contents give. Fails with "Field '%s'
    // not found" or "Type mismatch for field '%s', expecting: %s actual: %s".
    void assign(RecordStore contents);

    int changesSinceOpen() const { return changesSinceOpen_; }

    // --- the file the contents were read from ---
    // Records the stamp of the file the contents just assigned were read from. The table
    // forgets it as soon as its contents change: a post, delete, emptying, assign or close.
    void setSourceStamp(const FileStamp& stamp) { sourceStamp_ = stamp; }
    // The stamp of the file the contents were read from, while the table still holds exactly
    // what it read and no changed edit is pending; nothing otherwise.
    std::optional<FileStamp> sourceStamp() const;
    // Closes the table and opens it again with the contents it holds, which is what a load of
    // the file they were read from gives while that file is unchanged: an unchanged edit is
    // dropped, the views hear Closed and Opened, ChangesSinceOpen is 0 and the first record is
    // current. Fails unless sourceStamp() is set.
    void reopen();

    // --- navigation over the current records, in table order ---
    size_t recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    // 0-based position of the current record in table order (0 on an empty table).
    size_t position() const;
    void first();
    void last();
    void next();
    void prior();
    void moveTo(size_t position);
    bool eof() const;
    bool bof() const;

    // --- editing ---
    void append();
    void insert();  // a new record before the current one
    void edit();
    void post();
    void cancel();
    // Ends an edit in progress without moving: posts a changed row, drops a new row that was
    // never changed.
    void endEdit();
    void deleteRecord();
    void emptyTable();
    // Empties the table and appends and posts `records` in their order, in one step: the
    // table, its change log, ChangesSinceOpen and current record end as after emptyTable and
    // one append and post per record (row state inserted, one insert entry each, numbered
    // from 1; the last record current). An edit in progress is ended first, as emptyTable
    // does. `records` must have the table's record layout; their row states and change log
    // are replaced. Views hear one DataChanged, as for a load.
    void replaceWithAppended(RecordStore records);
    // Ends an edit in progress, gives records new values and appends `records`, in one step
    // that changes all or nothing: the table, its change log, ChangesSinceOpen and current
    // record end as after endEdit, then a moveTo, edit and post per update in their order (the
    // position counts in the table as it stands once the edit has ended; an update that
    // changes no byte records nothing), then one append and post per record of `records` (a
    // new version with row state inserted and one insert entry each; the last record
    // current). `records` must have the table's record layout; their row states and change
    // log are not looked at. The checks and every allocation come before the first change:
    // on an error the table is as it was, an edit in progress still open. Views hear one
    // DataChanged when anything changed.
    void postUpdatesAndAppend(std::span<const RecordUpdate> updates, const RecordStore& records);
    // Changes the table as another copy of it was changed, in one step that changes all or
    // nothing: gives records new values, deletes records and appends `records`, each with its
    // version, row state and change-log entry as an edit and post, a delete and an append and
    // post would make (updates first, then deletes, then appends; an update that changes no
    // byte records nothing). Positions count in table order as it stands before the call; a
    // position is deleted at most once and is not also updated. Only while browsing: an edit
    // in progress is left to its operator, and the call fails. The current record stays
    // current unless deleted. Views hear one DataChanged when anything changed.
    void applyChanges(std::span<const RecordUpdate> updates, std::span<const size_t> deletions,
                      const RecordStore& records);
    // The records the table holds once an edit in progress ends, without ending it: a changed
    // row being edited or inserted reads its edit, a new row never changed is left out (as
    // endEdit drops it). Positions count in table order.
    size_t recordCountAfterEdit() const {
        return order_.size() + (state_ == TableState::Insert && modified_ ? 1 : 0);
    }
    const std::byte* recordAfterEdit(size_t position) const {
        if (modified_ && state_ == TableState::Insert) {
            if (position == insertAt_) return buffer_.data();
            if (position > insertAt_) --position;
        } else if (modified_ && state_ == TableState::Edit && position == position_) {
            return buffer_.data();
        }
        return store_.record(order_[position]);
    }
    // Writes the table to a file through the table's writer; a closed table is not written.
    void writeToFile(const std::filesystem::path& path);
    bool modified() const { return modified_; }

    // --- regional settings used by the text conversions below ---
    void setRegionalFormats(const RegionalFormats& formats) { formats_ = formats; }
    const RegionalFormats& regionalFormats() const { return formats_; }

    // --- fields of the current record (or the record being edited) ---
    // Texts of a String field are table bytes (Windows-1252), those of the other types UTF-8,
    // as are all messages (common/TableBytes.h).
    // Reads convert from the field's type: asString gives the text of any field (numbers with
    // the regional decimal separator, date-times in the regional short date and long time);
    // asInteger, asFloat and asDateTime convert numbers and text, failing with the messages of
    // setString below when a text does not convert. Null reads as "", 0, 0 and 0.
    bool isNull(size_t field) const;
    std::string asString(size_t field) const;
    int32_t asInteger(size_t field) const;
    double asFloat(size_t field) const;
    DateTimeValue asDateTime(size_t field) const;
    int64_t asMilliseconds(size_t field) const;
    // The text a grid shows: numbers in the field's display format (e.g. "#0.000000"), else as
    // asString.
    std::string displayText(size_t field) const;

    // The rows a view shows: the records in table order, with the row being inserted (not yet
    // a record) at its place; while a row is inserted, position() is that row.
    size_t rowCount() const;
    // The reads above for the row at a view position, without moving; the row being edited or
    // inserted reads its edit.
    bool isNullAt(size_t position, size_t field) const;
    std::string asStringAt(size_t position, size_t field) const;
    std::string displayTextAt(size_t position, size_t field) const;
    // A number or date-time field at a row as a double (a date-time in days); null reads 0.
    double asFloatAt(size_t position, size_t field) const;
    // The same reads of the posted record at a position in table order (0 to recordCount() - 1):
    // a row being edited reads its stored values, a row being inserted is passed over. What the
    // table holds apart from an edit in progress, as statistics over its records need it.
    bool isNullInRecord(size_t position, size_t field) const;
    std::string asStringInRecord(size_t position, size_t field) const;
    double asFloatInRecord(size_t position, size_t field) const;

    // Writes convert to the field's type. setString cuts a String to its size; into a number
    // or date-time field it parses the text with the regional settings, an empty text (or
    // blanks) giving null, and fails with "'%s' is not a valid integer value for field '%s'",
    // "'%s' is not a valid floating point value for field '%s'" or "'%s' is not a valid date
    // and time". Integer, float and date-time writes into other field types convert too.
    void setString(size_t field, std::string_view value);
    void setInteger(size_t field, int32_t value);
    void setFloat(size_t field, double value);
    void setDateTime(size_t field, DateTimeValue value);
    void setNull(size_t field);

    // --- versions, change log and order, for the table files ---
    const RecordStore& store() const { return store_; }
    // Version indices of the current records in table order.
    const std::vector<uint32_t>& order() const { return order_; }

    // --- views ---
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }
    void addDataSource(DataSource* source);
    void removeDataSource(DataSource* source);

  private:
    // The checks and the views' notice run on every field access: inline, with their failures
    // out of line.
    void checkActive() const {
        if (!active()) failClosed();
    }
    void checkEditing() const {
        if (state_ != TableState::Edit && state_ != TableState::Insert) failNotEditing();
    }
    void checkField(size_t field) const {
        if (field >= fields().size()) failFieldIndex();
    }
    [[noreturn]] static void failClosed();
    [[noreturn]] static void failNotEditing();
    [[noreturn]] void failFieldIndex() const;
    void notify(TableEvent event) const {
        if (disableCount_ > 0) return;
        for (const DataSource* source : sources_)
            source->notify(event);
    }
    const std::byte* currentRecord() const;
    const std::byte* recordAtRow(size_t row) const;
    const std::byte* postedRecord(size_t position) const;
    double floatOf(const std::byte* record, size_t field) const;
    std::string textOf(const std::byte* record, size_t field, bool display) const;
    std::byte* editBuffer();
    void startNewRecord(size_t insertAt);
    void postInsert();
    void postEdit();
    // Stores `values` into the record at a position as a new version that supersedes it, with
    // its change-log entry; false, and nothing recorded, when no byte changes.
    bool postValues(size_t position, const std::byte* values);
    void writeField(size_t field);
    // Checks that a field of the given type may be written, stores it into the record being
    // edited and tells the views.
    template <typename Store>
    void storeField(size_t field, FieldType type, const char* kind, Store store);

    std::string name_;
    FieldList declared_;
    RegionalFormats formats_;
    RecordStore store_;
    std::vector<uint32_t> order_;
    std::filesystem::path filePath_;
    TableWriter* writer_ = nullptr;
    std::optional<FileStamp> sourceStamp_;

    TableState state_ = TableState::Inactive;
    bool hasContents_ = false;
    size_t position_ = 0;
    size_t positionBeforeInsert_ = 0;
    size_t insertAt_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    bool modified_ = false;
    std::vector<std::byte> buffer_;  // the record being appended, inserted or edited
    int changesSinceOpen_ = 0;
    int disableCount_ = 0;
    std::vector<DataSource*> sources_;
};

}  // namespace varnello
