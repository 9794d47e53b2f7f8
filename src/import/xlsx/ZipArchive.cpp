/*
 * Opens a zip archive held in memory through libzip, indexes its entry names in lower case, and
 * hands out parts that are read in pieces under size limits. open checks an entry's declared size
 * and encryption, then reads deflated entries as raw compressed bytes through a RawInflate. Every
 * Part::read checks its own running byte count against the part limit and adds the bytes to the
 * archive's total, which is checked against maxTotalBytes. A Part refers back to its archive, so
 * it must be destroyed first; readAll is open plus a growing buffer.
 */
#include "import/xlsx/ZipArchive.h"

#include <zip.h>

#include <algorithm>

#include "common/Error.h"

namespace varnello::xlsx {

namespace {

// Names compare as libzip's look-up without regard to case compares them: ASCII letters only.
std::string lowerCase(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

// Example: 268435456 bytes is exactly 256 MiB and gives "256 MB"; 1500000 is not a whole number of
// megabytes and gives "1500000 bytes".
std::string megabytes(uint64_t bytes) {
    constexpr uint64_t kMegabyte = 1024 * 1024;
    return bytes >= kMegabyte && bytes % kMegabyte == 0 ? std::to_string(bytes / kMegabyte) + " MB"
                                                        : std::to_string(bytes) + " bytes";
}

ZipArchive::ZipArchive(std::span<const uint8_t> bytes, const XlsxLimits& limits) : limits_(limits) {
    zip_error_t error;
    zip_error_init(&error);
    // freep is 0, so libzip reads the caller's bytes without taking them over or freeing them:
    // they must outlive this archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source) {
        archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        // A source that failed to open as an archive still belongs to the caller, so it is freed
        // here.
        if (!archive_) zip_source_free(source);
    }
    if (!archive_) {
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Error("the zip archive is damaged (" + reason + ")");
    }
    zip_error_fini(&error);
    const zip_int64_t entries = zip_get_num_entries(archive_, 0);
    // A negative count is libzip's error result.
    if (entries < 0 || static_cast<uint64_t>(entries) > limits_.maxEntries) {
        zip_discard(archive_);
        throw Error(formatMessage("the zip archive has too many entries (%s, at most %s)",
                                  {std::to_string(entries), std::to_string(limits_.maxEntries)}));
    }
    entries_.reserve(static_cast<size_t>(entries));
    for (zip_int64_t index = 0; index < entries; ++index) {
        if (const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(index), 0)) {
            // try_emplace keeps the first index when two names differ only in case, so every
            // spelling resolves to the same entry.
            entries_.try_emplace(lowerCase(name), static_cast<uint64_t>(index));
        }
    }
}

ZipArchive::~ZipArchive() {
    zip_discard(archive_);
}

std::optional<uint64_t> ZipArchive::entryOf(std::string_view name) const {
    const auto found = entries_.find(lowerCase(name));
    return found != entries_.end() ? std::optional<uint64_t>(found->second) : std::nullopt;
}

std::unique_ptr<ZipArchive::Part> ZipArchive::open(std::string_view name, uint64_t limit) {
    const std::string path(name);
    const std::optional<uint64_t> entry = entryOf(path);
    if (!entry) throw Error("the workbook is damaged (the part " + path + " is missing)");
    const auto index = static_cast<zip_uint64_t>(*entry);
    zip_stat_t stat;
    if (zip_stat_index(archive_, index, 0, &stat) != 0) {
        throw Error("the zip archive is damaged (" + std::string(zip_strerror(archive_)) + ")");
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
        throw Error("the workbook is protected by a password");
    }
    // A size the archive does not declare counts as 0. It passes this check, and the running count
    // in Part::read still limits it.
    const uint64_t declared = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    if (declared > limit) {
        throw Error(formatMessage("the part %s unpacks to more than %s", {path, megabytes(limit)}));
    }
    const bool deflated = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_DEFLATE;
    // Deflated entries are read as their stored compressed bytes, and RawInflate gets the declared
    // CRC when there is one.
    zip_file_t* file = zip_fopen_index(archive_, index, deflated ? ZIP_FL_COMPRESSED : 0);
    if (!file) {
        throw Error(zipPartDamaged(path, zip_strerror(archive_)));
    }
    std::unique_ptr<RawInflate> inflate;
    if (deflated) {
        const std::optional<uint32_t> crc =
            (stat.valid & ZIP_STAT_CRC) ? std::optional<uint32_t>(stat.crc) : std::nullopt;
        inflate = std::make_unique<RawInflate>(file, path, crc);
    }
    return std::unique_ptr<Part>(new Part(*this, file, std::move(inflate), path, declared, limit));
}

std::string ZipArchive::readAll(std::string_view name, uint64_t limit) {
    const std::unique_ptr<Part> part = open(name, limit);
    std::string out;
    // The buffer starts at the declared size plus one, capped at the limit. A part of exactly its
    // declared size then ends with a read into the spare byte that returns 0, and a declared size
    // of 0 still leaves a size of 1 to double from.
    out.resize(static_cast<size_t>(std::min<uint64_t>(part->declaredSize(), limit)) + 1);
    size_t filled = 0;
    while (true) {
        // Doubling keeps room above 0, since a read with no room returns 0 and would end the loop
        // early.
        if (filled == out.size()) out.resize(out.size() * 2);
        const size_t got = part->read(out.data() + filled, out.size() - filled);
        if (got == 0) break;
        filled += got;
    }
    out.resize(filled);
    return out;
}

void ZipArchive::count(size_t bytes) {
    total_ += bytes;
    // total_ sums the bytes of every part read from this archive, whether that part is still open
    // or already closed.
    if (total_ > limits_.maxTotalBytes) {
        throw Error("the workbook unpacks to more than " + megabytes(limits_.maxTotalBytes));
    }
}

ZipArchive::Part::Part(ZipArchive& archive, zip_file* file, std::unique_ptr<RawInflate> inflate,
                       std::string name, uint64_t declared, uint64_t limit)
    : archive_(archive),
      file_(file),
      inflate_(std::move(inflate)),
      name_(std::move(name)),
      declared_(declared),
      limit_(limit) {}

ZipArchive::Part::~Part() {
    // The inflater was created over file_, so it is released before the file is closed.
    inflate_.reset();
    zip_fclose(file_);
}

size_t ZipArchive::Part::read(char* out, size_t room) {
    // Never more than one byte past the limit: enough to tell that the part is too large.
    const uint64_t left = limit_ - std::min(read_, limit_) + 1;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(room, left));
    const zip_int64_t got = inflate_ ? static_cast<zip_int64_t>(inflate_->read(out, wanted))
                                     : zip_fread(file_, out, wanted);
    if (got < 0) {
        throw Error(zipPartDamaged(name_, zip_error_strerror(zip_file_get_error(file_))));
    }
    read_ += static_cast<uint64_t>(got);
    if (read_ > limit_) {
        throw Error(
            formatMessage("the part %s unpacks to more than %s", {name_, megabytes(limit_)}));
    }
    // The archive total is charged only after the part limit holds.
    archive_.count(static_cast<size_t>(got));
    return static_cast<size_t>(got);
}

}  // namespace varnello::xlsx
