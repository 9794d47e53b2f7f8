#include "datastore/packet/TableFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "datastore/Table.h"
#include "datastore/packet/DataPacket.h"
#include "datastore/packet/XmlPacketWriter.h"

namespace varnello {

namespace {

struct FileBytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};

// The whole file, or "Cannot open file %s".
FileBytes readWholeFile(const std::filesystem::path& path) {
    const Error cannotOpen(formatMessage("Cannot open file %s", {path.string()}));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw cannotOpen;
    FileBytes file;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        file.data = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(info.st_size));
        while (file.size < static_cast<size_t>(info.st_size)) {
            const ssize_t n = ::read(fd, file.data.get() + file.size,
                                     static_cast<size_t>(info.st_size) - file.size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // the file shrank while it was read: take what there is
            file.size += static_cast<size_t>(n);
        }
        ok = file.size == static_cast<size_t>(info.st_size);
    }
    ::close(fd);
    if (!ok) throw cannotOpen;
    return file;
}

}  // namespace

RecordStore TableFiles::read(const std::filesystem::path& path, const FieldList& declared) {
    const FileBytes file = readWholeFile(path);
    return readDataPacket(file.view(), path.string(), declared);
}

void TableFiles::write(const Table& table, const std::filesystem::path& path) {
    replaceFileAtomically(path,
                          [&](ByteSink& sink) { writeXmlPacket(table, sink, decimalSeparator_); });
}

void TableFiles::load(Table& table, const std::filesystem::path& path) {
    table.close();
    RecordStore contents;
    {
        const FileBytes file = readWholeFile(path);
        if (file.size == 0) throw Error(table.name() + ": Missing data provider or data packet");
        contents = readDataPacket(file.view(), path.string(), table.declaredFields());
    }  // the file's bytes are freed before the table takes the records
    table.assign(std::move(contents));
}

}  // namespace varnello
