#include "datastore/packet/TableFiles.h"

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/FileStamp.h"
#include "common/MappedFile.h"
#include "datastore/Table.h"
#include "datastore/packet/DataPacket.h"
#include "datastore/packet/XmlPacketWriter.h"

namespace varnello {

namespace {

// Fails with "Cannot open file %s" unless the file was mapped.
void checkOpened(FileRead status, const std::filesystem::path& path) {
    if (status != FileRead::Done)
        throw Error(formatMessage("Cannot open file %s", {path.string()}));
}

}  // namespace

RecordStore TableFiles::read(const std::filesystem::path& path, const FieldList& declared) {
    FileRead status;
    MappedFile file(path, status);
    checkOpened(status, path);
    return readDataPacket(file.text(), path.string(), declared, &file);
}

void TableFiles::write(const Table& table, const std::filesystem::path& path) {
    replaceFileAtomically(path,
                          [&](ByteSink& sink) { writeXmlPacket(table, sink, decimalSeparator_); });
}

void TableFiles::load(Table& table, const std::filesystem::path& path) {
    // A table that still holds what it read from this file, unchanged since, would read the
    // same again: it is reopened as it is, and a large file is not read a second time.
    if (const std::optional<FileStamp> source = table.sourceStamp();
        source && fileStampOf(path) == source) {
        table.reopen();
        return;
    }
    table.close();
    const std::optional<FileStamp> stamp = fileStampOf(path);
    RecordStore contents;
    {
        FileRead status;
        MappedFile file(path, status);
        checkOpened(status, path);
        if (file.size() == 0) throw Error(table.name() + ": Missing data provider or data packet");
        contents = readDataPacket(file.text(), path.string(), table.declaredFields(), &file);
    }  // the file is unmapped before the table takes the records
    table.assign(std::move(contents));
    if (stamp) table.setSourceStamp(*stamp);
}

}  // namespace varnello
