/*
 * Table is a cursor over the current record versions held in a RecordStore, with browse, edit and
 * insert states. order_ lists the store version shown at each position. A post or deletion never
 * rewrites a version: it adds a new version or flags the old one, appends to the change log and
 * patches order_. Every such change raises changesSinceOpen_, which makes close hand the table to
 * its TableWriter and makes sourceStamp report no stamp. Cursor and edit calls require an open
 * table and finish any pending edit first, and each step is announced through notify.
 */
#include "datastore/Table.h"

#include <algorithm>
#include <cstring>

#include "common/Error.h"
#include "common/TableBytes.h"
#include "datastore/TableWriter.h"

namespace varnello {

namespace {

// The record versions and change log of `contents` with `fields`, field k taking the values
// of field source[k] (Strings cut to their width). Without a copy when only the names, key
// flags or formats differ.
RecordStore conform(RecordStore contents, FieldList fields, const std::vector<size_t>& source) {
    // A copy is skipped only when the byte layouts match and every field stays at its own
    // position, as when a file lists the declared fields first in declared order with declared
    // widths.
    bool inPlace = RecordLayout(fields) == contents.layout();
    for (size_t k = 0; k < source.size(); ++k)
        inPlace = inPlace && source[k] == k;
    if (inPlace) {
        contents.replaceFields(std::move(fields));
        return contents;
    }
    RecordStore out(std::move(fields));
    out.reserve(contents.versionCount());
    const RecordLayout& from = contents.layout();
    const RecordLayout& to = out.layout();
    for (uint32_t v = 0; v < contents.versionCount(); ++v) {
        const std::byte* in = contents.record(v);
        // addVersion starts all null, so skipped null values need no further work.
        std::byte* record = out.record(out.addVersion(contents.rowState(v)));
        for (size_t k = 0; k < source.size(); ++k) {
            const size_t f = source[k];
            if (from.isNull(in, f)) continue;
            // assign has already required equal types for declared fields, and carried-along
            // fields keep their file definition, so reading field f by the target type is
            // consistent.
            switch (out.fields()[k].type) {
                case FieldType::String:
                    // A file declaring MachineID as String(30) against a declared 20 has longer
                    // values cut to 20 bytes here.
                    to.setString(record, k, from.getString(in, f));
                    break;
                case FieldType::Integer:
                    to.setInteger(record, k, from.getInteger(in, f));
                    break;
                case FieldType::Float:
                    to.setFloat(record, k, from.getFloat(in, f));
                    break;
                case FieldType::DateTime:
                    to.setMilliseconds(record, k, from.getMilliseconds(in, f));
                    break;
            }
        }
    }
    // Versions are added in the same order, so the record numbers in the log still point at the
    // same versions.
    out.changeLog() = std::move(contents.changeLog());
    return out;
}

}  // namespace

Table::Table(std::string name, FieldList declaredFields)
    : name_(std::move(name)), declared_(std::move(declaredFields)), store_(declared_) {}

Table::~Table() = default;

// Returns -1 for an unknown name, where fieldByName throws.
int Table::fieldIndex(std::string_view fieldName) const {
    const FieldList& list = fields();
    for (size_t i = 0; i < list.size(); ++i) {
        if (sameFieldName(list[i].name, fieldName)) return static_cast<int>(i);
    }
    return -1;
}

size_t Table::fieldByName(std::string_view fieldName) const {
    return fieldPosition(fields(), fieldName);
}

void Table::setFile(std::filesystem::path path, TableWriter* writer) {
    filePath_ = std::move(path);
    writer_ = writer;
}

// --- lifecycle -------------------------------------------------------------------------

void Table::open() {
    if (active()) return;
    // hasContents_ is set only by assign and cleared by close, so a closed table needs new
    // contents before it can open.
    if (!hasContents_) throw Error(name_ + ": Missing data provider or data packet");
    state_ = TableState::Browse;
    changesSinceOpen_ = 0;
    position_ = 0;
    bof_ = true;
    // The cursor starts on the first record; eof is true only for an empty table.
    eof_ = isEmpty();
    notify(TableEvent::Opened);
}

void Table::close() {
    if (!active()) return;
    // A modified edit is posted here, so it is counted and written below.
    endEdit();
    const int changes = changesSinceOpen_;
    changesSinceOpen_ = 0;
    // The write happens only if something changed since open and a writer is set; either way the
    // contents are released below.
    if (changes > 0 && writer_ != nullptr) {
        try {
            writer_->write(*this, filePath_);
        } catch (...) {
            // The table stays open with its changes still counted, so a later close saves.
            changesSinceOpen_ = changes;
            throw;
        }
    }
    // After this point nothing remains, neither contents nor stamp nor order.
    state_ = TableState::Inactive;
    hasContents_ = false;
    sourceStamp_.reset();
    store_.clear();
    order_.clear();
    order_.shrink_to_fit();
    position_ = 0;
    eof_ = bof_ = true;
    notify(TableEvent::Closed);
}

void Table::assign(RecordStore contents) {
    // The table's fields: the declared ones in their order, named and sized as declared, then
    // the fields a file carries along, in file order.
    const FieldList& fileFields = contents.fields();
    std::vector<size_t> source;  // the file field of each of the table's fields
    std::vector<bool> bound(fileFields.size(), false);
    // Each declared field binds the first unbound file field with the same name, case ignored, so
    // one file field never serves two declared ones.
    for (const FieldDef& declared : declared_) {
        size_t found = 0;
        while (found < fileFields.size() &&
               (bound[found] || !sameFieldName(fileFields[found].name, declared.name)))
            ++found;
        if (found == fileFields.size()) {
            throw Error(formatMessage("Field '%s' not found", {tableBytesToUtf8(declared.name)}));
        }
        const FieldDef& field = fileFields[found];
        // A carried-along field also counts as a mismatch: a file giving GainValue as "boolean"
        // fails with "expecting: Float actual: Boolean".
        if (field.type != declared.type || !field.fileTypeWord.empty()) {
            throw Error(
                formatMessage("Type mismatch for field '%s', expecting: %s actual: %s",
                              {tableBytesToUtf8(declared.name), fieldTypeName(declared.type),
                               tableBytesToUtf8(fieldTypeName(field))}));
        }
        bound[found] = true;
        source.push_back(found);
    }
    // For massSpecs and file fields (Machine, Note, MachineID), source becomes {2, 0} for the
    // declared fields, then Note is carried along, giving {2, 0, 1}.
    FieldList fields = declared_;
    for (size_t f = 0; f < fileFields.size(); ++f) {
        if (bound[f]) continue;
        fields.push_back(fileFields[f]);
        source.push_back(f);
    }
    contents = conform(std::move(contents), std::move(fields), source);
    // Every check above has already thrown if it failed, so a refused file leaves the table as it
    // was. If close fails to write pending changes, the new contents are dropped and the table
    // stays open.
    if (active()) close();

    sourceStamp_.reset();
    store_ = std::move(contents);
    // Right after a load the order is the current versions in record-number order.
    order_ = currentVersions(store_);
    hasContents_ = true;
    modified_ = false;
    open();
}

std::optional<FileStamp> Table::sourceStamp() const {
    // An edit with written fields counts as a change even before it is posted.
    const bool changedEdit =
        (state_ == TableState::Edit || state_ == TableState::Insert) && modified_;
    if (changedEdit || changesSinceOpen_ != 0) return std::nullopt;
    return sourceStamp_;
}

void Table::reopen() {
    // Valid only while nothing has changed since reading. Views get Closed then Opened, and the
    // cursor goes back to the first record without the file being read again.
    if (!sourceStamp()) throw Error(name_ + ": the table changed since it was read");
    cancel();  // an unchanged edit, dropped as close drops it
    state_ = TableState::Inactive;
    position_ = 0;
    eof_ = bof_ = true;
    notify(TableEvent::Closed);
    modified_ = false;
    open();
}

// --- navigation ------------------------------------------------------------------------

size_t Table::recordCount() const {
    checkActive();
    return order_.size();
}

size_t Table::position() const {
    checkActive();
    return position_;
}

bool Table::eof() const {
    checkActive();
    return eof_;
}

bool Table::bof() const {
    checkActive();
    return bof_;
}

void Table::first() {
    checkActive();
    endEdit();
    position_ = 0;
    bof_ = true;
    eof_ = order_.empty();
    notify(TableEvent::RecordMoved);
}

void Table::last() {
    checkActive();
    endEdit();
    position_ = order_.empty() ? 0 : order_.size() - 1;
    bof_ = eof_ = order_.empty();
    notify(TableEvent::RecordMoved);
}

void Table::next() {
    checkActive();
    endEdit();
    // At the last record the cursor stays put and views hear nothing: in 3 records at position 2,
    // eof becomes true and the position stays 2.
    if (position_ + 1 < order_.size()) {
        ++position_;
        bof_ = eof_ = false;
        notify(TableEvent::RecordMoved);
    } else {
        eof_ = true;
    }
}

void Table::prior() {
    checkActive();
    endEdit();
    // The mirror of next: at position 0 only bof is set.
    if (position_ > 0 && !order_.empty()) {
        --position_;
        bof_ = eof_ = false;
        notify(TableEvent::RecordMoved);
    } else {
        bof_ = true;
    }
}

void Table::moveTo(size_t position) {
    checkActive();
    endEdit();
    // Out-of-range positions are clamped: 10 in a table of 3 records goes to 2.
    position_ = order_.empty() ? 0 : std::min(position, order_.size() - 1);
    bof_ = eof_ = order_.empty();
    notify(TableEvent::RecordMoved);
}

// --- editing ---------------------------------------------------------------------------

void Table::endEdit() {
    if (state_ != TableState::Edit && state_ != TableState::Insert) return;
    // A modified edit is posted, not dropped, so each cursor move keeps what was typed.
    if (modified_) {
        post();
    } else {
        cancel();
    }
}

void Table::startNewRecord(size_t insertAt) {
    positionBeforeInsert_ = position_;
    // An all-zero buffer is an all-null record.
    buffer_.assign(store_.layout().size(), std::byte{0});
    insertAt_ = insertAt;
    // The new record is not in order_ yet; insertAt_ says where it will go and
    // positionBeforeInsert_ lets cancel return.
    position_ = insertAt;
    state_ = TableState::Insert;
    modified_ = false;
    bof_ = eof_ = false;
    notify(TableEvent::StateChanged);
}

void Table::append() {
    checkActive();
    endEdit();
    startNewRecord(order_.size());
}

void Table::insert() {
    checkActive();
    endEdit();
    // Insert places the new record before the current one, or at 0 in an empty table.
    startNewRecord(order_.empty() ? 0 : position_);
}

void Table::edit() {
    checkActive();
    if (state_ == TableState::Edit || state_ == TableState::Insert) return;
    // Editing an empty table starts an insert instead.
    if (order_.empty()) {
        insert();
        return;
    }
    const std::byte* record = store_.record(order_[position_]);
    // Edits work on a copy in buffer_; the stored version stays untouched until post.
    buffer_.assign(record, record + store_.layout().size());
    state_ = TableState::Edit;
    modified_ = false;
    notify(TableEvent::StateChanged);
}

void Table::post() {
    checkActive();
    if (state_ == TableState::Insert) {
        postInsert();
    } else if (state_ == TableState::Edit) {
        postEdit();
    }
}

void Table::postInsert() {
    sourceStamp_.reset();
    const uint32_t v = store_.addVersion(RowState::kInserted, buffer_.data());
    // Record numbers count from 1, so version 0 is logged as record 1.
    store_.changeLog().push_back({v + 1, 0, ChangeKind::kInsert});
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(insertAt_), v);
    position_ = insertAt_;
    ++changesSinceOpen_;
    state_ = TableState::Browse;
    modified_ = false;
    notify(TableEvent::RecordPosted);
}

void Table::postEdit() {
    // The state returns to browse even when nothing changed, so an unchanged post still ends the
    // edit.
    state_ = TableState::Browse;
    modified_ = false;
    if (!postValues(position_, buffer_.data())) {
        notify(TableEvent::StateChanged);  // an unchanged post records nothing
        return;
    }
    notify(TableEvent::RecordPosted);
}

bool Table::postValues(size_t position, const std::byte* values) {
    const uint32_t old = order_[position];
    // A byte comparison is enough because unused bytes are always zero.
    if (std::memcmp(store_.record(old), values, store_.layout().size()) == 0) return false;
    sourceStamp_.reset();
    const uint8_t oldState = store_.rowState(old);
    // The new version keeps the old one's inserted flag, so a record both inserted and edited
    // since loading still reads as inserted. Editing version 4 into new version 9 logs {10, 5,
    // kModify}.
    const uint32_t v = store_.addVersion(
        static_cast<uint8_t>(RowState::kModified | (oldState & RowState::kInserted)), values);
    store_.setRowState(old, static_cast<uint8_t>(oldState | RowState::kSuperseded));
    store_.changeLog().push_back({v + 1, old + 1, ChangeKind::kModify});
    order_[position] = v;
    ++changesSinceOpen_;
    return true;
}

void Table::cancel() {
    checkActive();
    if (state_ == TableState::Insert) {
        // The cursor returns to where it was, clamped to the last existing record.
        position_ = std::min(positionBeforeInsert_, order_.empty() ? 0 : order_.size() - 1);
    } else if (state_ != TableState::Edit) {
        return;
    }
    state_ = TableState::Browse;
    modified_ = false;
    notify(TableEvent::StateChanged);
}

void Table::deleteRecord() {
    checkActive();
    // Deleting an unposted insert just drops it.
    if (state_ == TableState::Insert) {
        cancel();
        return;
    }
    // An edit in progress is dropped, not posted, before the deletion.
    cancel();
    if (order_.empty()) throw Error("Cannot perform this operation on an empty dataset");
    sourceStamp_.reset();
    const uint32_t v = order_[position_];
    // The version is only flagged deleted; it stays in the store so the change log can refer to
    // it.
    store_.setRowState(v, static_cast<uint8_t>(store_.rowState(v) | RowState::kDeleted));
    store_.changeLog().push_back({v + 1, 0, ChangeKind::kDelete});
    order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(position_));
    // The next record slides into the same position, or the cursor moves back when the last one
    // went: deleting position 4 of 5 leaves position 3.
    if (position_ >= order_.size() && !order_.empty()) position_ = order_.size() - 1;
    if (order_.empty()) position_ = 0;
    bof_ = eof_ = order_.empty();
    ++changesSinceOpen_;
    notify(TableEvent::RecordDeleted);
}

void Table::emptyTable() {
    checkActive();
    endEdit();
    sourceStamp_.reset();
    // Versions and change log are both discarded, so no deletions are logged.
    store_.clear();
    order_.clear();
    position_ = 0;
    bof_ = eof_ = true;
    notify(TableEvent::DataChanged);
}

void Table::replaceWithAppended(RecordStore records) {
    checkActive();
    if (!(records.layout() == store_.layout())) {
        throw Error(name_ + ": the records do not have the table's fields");
    }
    endEdit();
    sourceStamp_.reset();
    const auto count = static_cast<uint32_t>(records.versionCount());
    std::vector<LogEntry>& log = records.changeLog();
    log.clear();
    log.reserve(count);
    order_.resize(count);
    // Every record becomes an insert: 3 records give log entries for records 1, 2 and 3, order {0,
    // 1, 2} and position 2.
    for (uint32_t v = 0; v < count; ++v) {
        records.setRowState(v, RowState::kInserted);
        log.push_back({v + 1, 0, ChangeKind::kInsert});
        order_[v] = v;
    }
    // The byte layout was checked equal above; this gives the table's own names, keys and formats
    // to the incoming store.
    records.replaceFields(store_.fields());
    store_ = std::move(records);
    changesSinceOpen_ += static_cast<int>(count);
    position_ = count == 0 ? 0 : count - 1;
    bof_ = eof_ = count == 0;
    notify(TableEvent::DataChanged);
}

void Table::postUpdatesAndAppend(std::span<const RecordUpdate> updates,
                                 const RecordStore& records) {
    checkActive();
    if (!(records.layout() == store_.layout())) {
        throw Error(name_ + ": the records do not have the table's fields");
    }
    const size_t rows = recordCountAfterEdit();
    for (const RecordUpdate& update : updates) {
        if (update.position >= rows) {
            throw Error(formatMessage("%s: no record at position %s",
                                      {name_, std::to_string(update.position)}));
        }
    }
    const bool editing = state_ == TableState::Edit || state_ == TableState::Insert;
    const size_t count = records.versionCount();
    // One version for a modified pending edit, one per update and one per appended record: a
    // modified edit, 2 updates and 5 records need 8.
    const size_t versions = (editing && modified_ ? 1 : 0) + updates.size() + count;
    // Written as a subtraction so that the check itself cannot overflow.
    if (versions > UINT32_MAX - 1 - store_.versionCount()) {
        throw Error("Too many records in one table");
    }
    // Room for every version, change-log entry and place in the order that the steps below
    // add: from here on nothing allocates, and nothing fails.
    store_.reserve(store_.versionCount() + versions);
    std::vector<LogEntry>& log = store_.changeLog();
    log.reserve(log.size() + versions);
    // The extra 1 leaves room for a pending insert that endEdit may post.
    order_.reserve(order_.size() + 1 + count);

    ++disableCount_;  // the views hear one DataChanged at the end
    endEdit();
    for (const RecordUpdate& update : updates) {
        // Updates equal to the stored values add nothing. The cursor ends on the last update,
        // unless records are appended after it.
        postValues(update.position, update.values);
        position_ = update.position;
        bof_ = eof_ = false;
    }
    if (count > 0) sourceStamp_.reset();
    for (uint32_t v = 0; v < count; ++v) {
        const uint32_t added = store_.addVersion(RowState::kInserted, records.record(v));
        log.push_back({added + 1, 0, ChangeKind::kInsert});
        order_.push_back(added);
    }
    if (count > 0) {
        changesSinceOpen_ += static_cast<int>(count);
        // The cursor ends on the last appended record.
        position_ = order_.size() - 1;
        bof_ = eof_ = false;
    }
    --disableCount_;
    // Views hear one DataChanged only if an edit ended or something was offered.
    if (editing || !updates.empty() || count > 0) notify(TableEvent::DataChanged);
}

void Table::applyChanges(std::span<const RecordUpdate> updates, std::span<const size_t> deletions,
                         const RecordStore& records) {
    checkActive();
    // Requiring browse state means no pending edit can mix with these changes.
    if (state_ != TableState::Browse) throw Error(name_ + ": a record is being edited");
    if (!(records.layout() == store_.layout())) {
        throw Error(name_ + ": the records do not have the table's fields");
    }
    // Every position is checked before anything changes, so a refused call changes nothing.
    std::vector<bool> deleted(order_.size(), false);
    const auto checkPosition = [&](size_t position) {
        if (position >= order_.size()) {
            throw Error(
                formatMessage("%s: no record at position %s", {name_, std::to_string(position)}));
        }
    };
    for (const size_t position : deletions) {
        checkPosition(position);
        if (deleted[position]) throw Error(name_ + ": a record is deleted twice");
        deleted[position] = true;
    }
    for (const RecordUpdate& update : updates) {
        checkPosition(update.position);
        if (deleted[update.position]) throw Error(name_ + ": a deleted record is updated");
    }
    const size_t count = records.versionCount();
    const size_t versions = updates.size() + count;
    if (versions > UINT32_MAX - 1 - store_.versionCount()) {
        throw Error("Too many records in one table");
    }
    // Room for everything the steps below add: from here on nothing allocates or fails.
    store_.reserve(store_.versionCount() + versions);
    std::vector<LogEntry>& log = store_.changeLog();
    log.reserve(log.size() + versions + deletions.size());
    order_.reserve(order_.size() + count);

    const size_t logBefore = log.size();
    // Updates use the positions as given, before the deletions below shift them.
    for (const RecordUpdate& update : updates)
        postValues(update.position, update.values);
    if (!deletions.empty()) {
        size_t kept = 0;
        size_t current = position_;
        // The order is compacted in place and the cursor follows it. For 5 records at position 3,
        // deleting {1, 3} keeps old positions 0, 2 and 4 as 0, 1 and 2. The cursor moves to 2,
        // which is the record that followed the deleted current one.
        for (size_t p = 0; p < order_.size(); ++p) {
            const uint32_t v = order_[p];
            if (!deleted[p]) {
                if (p == position_) current = kept;
                order_[kept++] = v;
                continue;
            }
            store_.setRowState(v, static_cast<uint8_t>(store_.rowState(v) | RowState::kDeleted));
            log.push_back({v + 1, 0, ChangeKind::kDelete});
            if (p == position_) current = kept;
        }
        order_.resize(kept);
        changesSinceOpen_ += static_cast<int>(deletions.size());
        // The clamp handles deleting records at the end: if all from the cursor onward go, the
        // cursor lands on the new last record.
        position_ = order_.empty() ? 0 : std::min(current, order_.size() - 1);
    }
    for (uint32_t v = 0; v < count; ++v) {
        const uint32_t added = store_.addVersion(RowState::kInserted, records.record(v));
        log.push_back({added + 1, 0, ChangeKind::kInsert});
        order_.push_back(added);
    }
    changesSinceOpen_ += static_cast<int>(count);
    // If nothing was logged (every update equalled its stored values, and nothing was deleted or
    // added), the stamp is kept and views hear nothing.
    if (log.size() == logBefore) return;
    sourceStamp_.reset();
    bof_ = eof_ = order_.empty();
    notify(TableEvent::DataChanged);
}

void Table::writeToFile(const std::filesystem::path& path) {
    // A closed table writes nothing and raises no error.
    if (!active()) return;
    endEdit();
    if (writer_ == nullptr) throw Error(name_ + ": no table writer");
    // changesSinceOpen_ is left as it is, so a later close still writes the table to its own file.
    writer_->write(*this, path);
}

// --- checks and views ------------------------------------------------------------------

void Table::failClosed() {
    throw Error("Cannot perform this operation on a closed dataset");
}

void Table::failNotEditing() {
    throw Error("Dataset not in edit or insert mode");
}

void Table::failFieldIndex() const {
    throw Error(name_ + ": field index out of range");
}

void Table::disableControls() {
    // Calls nest: each disable needs its own enable.
    ++disableCount_;
}

void Table::enableControls() {
    // An enable without a matching disable is ignored; the last matching enable sends one
    // DataChanged.
    if (disableCount_ == 0) return;
    if (--disableCount_ == 0) notify(TableEvent::DataChanged);
}

void Table::addDataSource(DataSource* source) {
    // A raw pointer is stored; each DataSource removes itself in its destructor.
    sources_.push_back(source);
}

void Table::removeDataSource(DataSource* source) {
    // std::erase removes every entry for this source.
    std::erase(sources_, source);
}

}  // namespace varnello
