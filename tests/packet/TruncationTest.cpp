// Every prefix of a good file, placed at the very end of its own allocation so that the
// sanitizers catch a read past it, must fail with the reader's error and nothing worse.
#include <gtest/gtest.h>

#include <memory>

#include "PacketTestSupport.h"
#include "common/Error.h"
#include "datastore/packet/DataPacket.h"

namespace varnello {
namespace {

using Builder = packet_testing::BinaryPacketBuilder;

void expectEveryPrefixFails(const std::string& file, size_t complete) {
    for (size_t length = 0; length <= file.size(); ++length) {
        auto buffer = std::make_unique<char[]>(length);
        std::copy_n(file.data(), length, buffer.get());
        const std::string_view prefix(buffer.get(), length);
        if (length < complete) {
            EXPECT_THROW(readDataPacket(prefix, "prefix"), Error) << length;
        } else {
            EXPECT_NO_THROW(readDataPacket(prefix, "prefix")) << length;
        }
    }
}

TEST(Truncation, EveryPrefixOfAnXmlPacketFails) {
    const std::string xml = packet_testing::testData("GainData.indented.xml");
    expectEveryPrefixFails(xml, xml.rfind('>') + 1);  // then only the last line break is missing
}

TEST(Truncation, EveryPrefixOfABinaryPacketFails) {
    const std::string bin = Builder()
                                .field("MachineID", Builder::kString, 1, 20)
                                .field("GainDateTime", Builder::kDateTime, 8)
                                .field("Amplifier", Builder::kInteger, 4)
                                .field("GainValue", Builder::kFloat, 8)
                                .changeLog({1, 0, 4, 2, 0, 4})
                                .record(4, {std::string("TRI"), 6.3e13, 1, 0.97})
                                .record(4, {{}, {}, 2, 1.5})
                                .build();
    expectEveryPrefixFails(bin, bin.size());
}

}  // namespace
}  // namespace varnello
