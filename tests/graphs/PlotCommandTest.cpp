#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliTestSupport.h"
#include "datastore/BuiltinContents.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "support/ScratchFolder.h"

namespace varnello::cli {
namespace {

class PlotCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        Table table("GainData", gainDataFields());
        table.assign(builtinGainData());
        TableFiles().write(table, gain);
    }
    testing_support::ScratchFolder folder{"varnello-plot"};
    const std::string gain = (folder / "GainData.xml").string();
};

struct BadInput {
    const char* name;
    std::vector<std::string> args;  // after "plot FILE"
    const char* message;
};

TEST_F(PlotCommand, BadInputPrintsItsMessageAndExitsWithOne) {
    const BadInput cases[] = {
        {"amplifier text", {"--amplifier", "one"}, "'one' is not a valid integer value\n"},
        {"empty amplifier", {"--amplifier", ""}, "'' is not a valid integer value\n"},
        {"amplifier beyond 32 bits",
         {"--amplifier", "2147483648"},
         "'2147483648' is not a valid integer value\n"},
        {"size without height", {"--size", "640"}, "Invalid picture size '640'"},
        {"zero size", {"--size", "0x480"}, "Invalid picture size '0x480'"},
        {"size with text", {"--size", "64ax48"}, "Invalid picture size '64ax48'"},
        {"drag coordinate",
         {"--drag", "left", "1", "2", "three", "4"},
         "'three' is not a valid integer value\n"},
        {"wheel steps", {"--wheel", "1.5"}, "'1.5' is not a valid integer value\n"},
    };
    for (const BadInput& c : cases) {
        std::vector<std::string> args = {"plot", gain};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_EQ(r.err.substr(0, std::string(c.message).size()), c.message) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name;
    }
}

TEST_F(PlotCommand, UnreadableFileIsAnErrorAndMissingArgumentsShowTheUsage) {
    const CliRun missing = run({"plot", (folder / "none.xml").string(), "--layout"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("Cannot open file"), std::string::npos);

    for (const std::vector<std::string>& args : {std::vector<std::string>{"plot"},
                                                 {"plot", gain, "--drag", "up", "1", "2", "3", "4"},
                                                 {"plot", gain, "--size"},
                                                 {"plot", gain, "--colour", "red"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 2) << args.back();
        EXPECT_EQ(r.err.rfind("usage: varnello-cli plot FILE", 0), 0u) << args.back();
    }
}

}  // namespace
}  // namespace varnello::cli
