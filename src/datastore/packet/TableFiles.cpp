#include "datastore/packet/TableFiles.h"

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/WholeFile.h"
#include "datastore/Table.h"
#include "datastore/packet/DataPacket.h"
#include "datastore/packet/XmlPacketWriter.h"

namespace varnello {

namespace {

// The whole file, or "Cannot open file %s".
FileBytes readTableFile(const std::filesystem::path& path) {
    FileRead status;
    FileBytes file = readWholeFile(path, status);
    if (status != FileRead::Done)
        throw Error(formatMessage("Cannot open file %s", {path.string()}));
    return file;
}

}  // namespace

RecordStore TableFiles::read(const std::filesystem::path& path, const FieldList& declared) {
    const FileBytes file = readTableFile(path);
    return readDataPacket(file.text(), path.string(), declared);
}

void TableFiles::write(const Table& table, const std::filesystem::path& path) {
    replaceFileAtomically(path,
                          [&](ByteSink& sink) { writeXmlPacket(table, sink, decimalSeparator_); });
}

void TableFiles::load(Table& table, const std::filesystem::path& path) {
    table.close();
    RecordStore contents;
    {
        const FileBytes file = readTableFile(path);
        if (file.size() == 0) throw Error(table.name() + ": Missing data provider or data packet");
        contents = readDataPacket(file.text(), path.string(), table.declaredFields());
    }  // the file's bytes are freed before the table takes the records
    table.assign(std::move(contents));
}

}  // namespace varnello
