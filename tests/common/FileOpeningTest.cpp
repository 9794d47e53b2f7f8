// Opening files for reading: a regular file reads whole; anything else is refused at once with
// the reason, never waited on.

#include <gtest/gtest.h>

#include <fstream>

#include "common/MappedFile.h"
#include "common/WholeFile.h"
#include "support/GuardedFifo.h"
#include "support/ScratchFolder.h"

namespace varnello {
namespace {

using testing_support::GuardedFifo;
using testing_support::ScratchFolder;

// Writes a small file into a scratch folder and reads it with both readWholeFile and MappedFile.
// Each reader reports Done through the status it is given, and regularFileProblem gives an empty
// reason.
TEST(FileOpening, ARegularFileReadsWhole) {
    ScratchFolder folder("varnello-open");
    std::ofstream(folder / "table.xml", std::ios::binary) << "<DATAPACKET/>";
    FileRead status;
    EXPECT_EQ(readWholeFile(folder / "table.xml", status).text(), "<DATAPACKET/>");
    EXPECT_EQ(status, FileRead::Done);
    const MappedFile mapped(folder / "table.xml", status);
    EXPECT_EQ(mapped.text(), "<DATAPACKET/>");
    EXPECT_EQ(status, FileRead::Done);
    EXPECT_EQ(regularFileProblem(folder / "table.xml"), "");
}

// Covers a named pipe, a folder, a device and a missing path. Both readers must refuse each one
// with CannotOpen. The reason names the kind of file, or for a missing path is the system's
// message.
TEST(FileOpening, AnythingButARegularFileIsRefusedAtOnceWithTheReason) {
    ScratchFolder folder("varnello-open");
    GuardedFifo fifo(folder / "pipe.xml");
    std::filesystem::create_directory(folder / "folder.xml");
    const struct {
        std::filesystem::path path;
        const char* problem;
    } cases[] = {
        {fifo.path(), "it is a named pipe"},
        {folder / "folder.xml", "it is a folder"},
        {"/dev/null", "it is a device"},
        {folder / "missing.xml", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        // The status starts as Done, so the check proves that each reader overwrote it.
        FileRead status = FileRead::Done;
        EXPECT_EQ(readWholeFile(c.path, status).size(), 0u);
        EXPECT_EQ(status, FileRead::CannotOpen);
        status = FileRead::Done;
        const MappedFile mapped(c.path, status);
        EXPECT_EQ(status, FileRead::CannotOpen);
        EXPECT_EQ(regularFileProblem(c.path), c.problem);
    }
    // The guarded pipe notes whether any open blocked waiting for a writer; none may have done so.
    EXPECT_FALSE(fifo.readerWaited());
}

}  // namespace
}  // namespace varnello
