// The files varnello-cli reads and writes: an output that is one of the inputs, under whatever
// name, is refused with the input untouched; an input that is no regular file is refused at
// once, naming the file and why.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "cli/CliTestSupport.h"
#include "datastore/BuiltinContents.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "support/GuardedFifo.h"
#include "support/ScratchFolder.h"
#include "support/WorkbookWriter.h"

namespace varnello::cli {
namespace {

namespace fs = std::filesystem;

// Reads a file's bytes whole, so an input can be compared before and after a run.
std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CommandFiles : public testing::Test {
  protected:
    // Writes the three inputs into the scratch folder: a gain graph table, the built-in amplifier
    // definitions, and a one-sheet workbook with numbers in row 1, columns 0 and 2.
    void SetUp() override {
        Table graphTable("cdsGainDataGraph", gainDataGraphFields());
        graphTable.assign(builtinGainDataGraph());
        TableFiles().write(graphTable, table);
        Table logDetails("cdsLogDetails", logDetailsFields());
        logDetails.assign(builtinLogDetails());
        TableFiles().write(logDetails, definitions);
        xls::WorkbookStreamWriter writer;
        writer.addSheet("Gains");
        writer.number(1, 0, 39448);
        writer.number(1, 2, 0.97);
        // The sheet stream is wrapped into the workbook file's bytes before being written.
        const std::vector<uint8_t> bytes = xls::compoundFile(writer.stream());
        std::ofstream(workbook, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // sub serves both as the folder input and as the detour in the roundabout name
        // scratch/sub/../file.
        fs::create_directory(scratch / "sub");
    }

    // `import` of row 2 with the built-in definitions.
    std::vector<std::string> importTo(const fs::path& workbookFile, const fs::path& out) const {
        return {"import", workbookFile.string(), "--instrument", "NEP", "--from", "2", "--to", "2",
                "--out",  out.string()};
    }

    // Declared before the paths below, since members are initialised in declaration order and each
    // path is built from scratch.
    testing_support::ScratchFolder scratch{"varnello-cli-files"};
    const fs::path table = scratch / "GainDataGraph.xml";
    const fs::path workbook = scratch / "gains.xls";
    const fs::path definitions = scratch / "LogDetails.xml";
};

TEST_F(CommandFiles, AnOutputThatIsAnInputIsRefusedAndTheInputStaysAsItWas) {
    // The other names of a file: itself, a symbolic link, a hard link, a roundabout path.
    const std::function<fs::path(const fs::path&)> names[] = {
        [](const fs::path& file) { return file; },
        [&](const fs::path& file) {
            const fs::path link = scratch / ("symlink-" + file.filename().string());
            fs::create_symlink(file, link);
            return link;
        },
        [&](const fs::path& file) {
            // A hard link is a second name of the same file, so no comparison of the path strings
            // could tell it from a new file.
            const fs::path link = scratch / ("hardlink-" + file.filename().string());
            fs::create_hard_link(file, link);
            return link;
        },
        [&](const fs::path& file) { return scratch / "sub" / ".." / file.filename(); },
    };
    using Args = std::function<std::vector<std::string>(const fs::path& out)>;
    const struct {
        const char* name;
        fs::path input;
        Args args;
    } commands[] = {
        {"import --out", workbook, [&](const fs::path& out) { return importTo(workbook, out); }},
        {"import --definitions", definitions,
         [&](const fs::path& out) {
             std::vector<std::string> args = importTo(workbook, out);
             args.insert(args.end(), {"--definitions", definitions.string()});
             return args;
         }},
        {"plot --picture", table,
         [&](const fs::path& out) {
             return std::vector<std::string>{"plot", table.string(), "--picture", out.string()};
         }},
        {"plot --out", table,
         [&](const fs::path& out) {
             return std::vector<std::string>{"plot", table.string(), "--out", out.string()};
         }},
        {"convert-table", table,
         [&](const fs::path& out) {
             return std::vector<std::string>{"convert-table", table.string(), out.string()};
         }},
    };
    for (const auto& command : commands) {
        for (size_t n = 0; n < std::size(names); ++n) {
            SCOPED_TRACE(std::string(command.name) + ", name " + std::to_string(n));
            // Taken before the run so a refused write can be shown to leave the input byte for
            // byte as it was.
            const std::string before = bytesOf(command.input);
            const fs::path out = names[n](command.input);
            const CliRun r = run(command.args(out));
            EXPECT_EQ(r.code, 1);
            // The message names the output as given and the input as given, whichever name the
            // output used.
            EXPECT_EQ(r.err, "Refusing to write " + out.string() + ": it is the input file " +
                                 command.input.string() + "\n");
            EXPECT_EQ(bytesOf(command.input), before);
            // The link names are removed so the next command, which may reuse the same input, can
            // create them again; creating an existing link fails.
            if (n == 1 || n == 2) fs::remove(out);
        }
    }
    // A new file beside the inputs is written.
    EXPECT_EQ(run({"convert-table", table.string(), (scratch / "copy.xml").string()}).code, 0);
}

TEST_F(CommandFiles, AFifoOrAFolderAsInputIsRefusedAtOnceNamingIt) {
    // A named pipe inside the scratch folder; its guard records whether a reader ever waited at
    // it.
    testing_support::GuardedFifo fifo(scratch / "pipe");
    const fs::path folder = scratch / "sub";
    const fs::path out = scratch / "out.xml";
    for (const fs::path& input : {fifo.path(), folder}) {
        const std::string name = input.string();
        // The reason differs only by the kind of non-regular file.
        const std::string why = input == folder ? "it is a folder" : "it is a named pipe";
        const struct {
            std::vector<std::string> args;
            std::string message;
        } cases[] = {
            {{"dump-table", name}, "Cannot open file " + name + ": " + why},
            {{"convert-table", name, out.string()}, "Cannot open file " + name + ": " + why},
            {{"plot", name, "--layout"}, "Cannot open file " + name + ": " + why},
            {{"read-workbook", name}, "Cannot read workbook " + name + ": " + why},
            {importTo(input, out), "Cannot read workbook " + name + ": " + why},
            {{"import", workbook.string(), "--instrument", "NEP", "--from", "2", "--to", "2",
              "--definitions", name, "--out", out.string()},
             "Cannot open file " + name + ": " + why},
        };
        // Each of the six commands is run on the pipe and on the folder.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.args[0] + " " + name);
            const CliRun r = run(c.args);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, c.message + "\n");
        }
    }
    // No refused run may leave an output file behind.
    EXPECT_FALSE(fs::exists(out));
    // No command opened the pipe and waited on it before refusing.
    EXPECT_FALSE(fifo.readerWaited());
}

}  // namespace
}  // namespace varnello::cli
