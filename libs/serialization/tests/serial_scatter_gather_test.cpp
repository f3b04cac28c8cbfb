#include "presentation/SerialScatterGather.h"
#include "support/ExitWhileCalling.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/uio.h>
#include <vector>

using sl::SerialScatterGather;
using sl::TransportProperties;

namespace {

std::string contents(const hx::mem::MemoryAtomList& list)
{
    std::string s;
    list.peek(s);
    return s;
}

const void* firstByte(const hx::mem::MemoryAtomList& list)
{
    std::vector<iovec> segments;
    list.get_data_segments(segments, 1);
    return segments.empty() ? nullptr : segments[0].iov_base;
}

} // namespace

TEST(SerialScatterGather, NewPackageAndPriorities)
{
    SmartPtr<SerialScatterGather> package(new SerialScatterGather(true, false));
    EXPECT_TRUE(package->textPart().empty());
    EXPECT_TRUE(package->binaryPart().empty());
    EXPECT_EQ(package->priority(), 0);
    EXPECT_EQ(package->sourceChannel(), -2);
    EXPECT_EQ(package->creationTime(), 0u);

    package->SetStackProperties(SmartPtr<TransportProperties>(new TransportProperties(5)));
    EXPECT_EQ(package->priority(), 5);
    package->SetApplicationProperties(SmartPtr<TransportProperties>(new TransportProperties(8)));
    EXPECT_EQ(package->priority(), 5);
    package->SetStackProperties(SmartPtr<TransportProperties>());
    EXPECT_EQ(package->priority(), 0);
}

// A package's priority is read from its transport properties under their lock, also on a
// network thread that sends while exit destroys the statics: the process ends as it should
// instead of aborting on the destroyed lock.
TEST(SerialScatterGather, APriorityReadDuringExitLetsTheProcessEnd)
{
    EXPECT_TRUE(test_support::exitsWhileCalling([] {
        SmartPtr<SerialScatterGather> package(new SerialScatterGather(true, false));
        package->SetStackProperties(SmartPtr<TransportProperties>(new TransportProperties(5)));
    }));
}

TEST(SerialScatterGather, CopiesShareTheirBytes)
{
    SmartPtr<SerialScatterGather> package(new SerialScatterGather);
    package->textPart().write("<call name=\"x\"/>");
    *package << std::string("binary value");
    package->setSourceChannel(17);
    package->setCreationTime(123456);
    package->SetStackProperties(SmartPtr<TransportProperties>(new TransportProperties(3)));

    SmartPtr<SerialScatterGather> copy(new SerialScatterGather(*package));
    EXPECT_EQ(copy->textPart().length(), package->textPart().length());
    EXPECT_EQ(copy->binaryPart().length(), package->binaryPart().length());
    EXPECT_EQ(firstByte(copy->textPart()), firstByte(package->textPart()));
    EXPECT_EQ(firstByte(copy->binaryPart()), firstByte(package->binaryPart()));
    EXPECT_EQ(copy->priority(), 3);
    EXPECT_EQ(copy->sourceChannel(), 17);
    EXPECT_EQ(copy->creationTime(), 123456u);
    EXPECT_EQ(copy->stackProperties(), package->stackProperties());

    std::string read;
    *copy >> read;
    copy->textPart().pop_front(copy->textPart().length());
    EXPECT_EQ(read, "binary value");
    EXPECT_TRUE(copy->binaryPart().empty());
    EXPECT_EQ(contents(package->textPart()), "<call name=\"x\"/>");
    EXPECT_EQ(package->binaryPart().length(), 4u + 12u);
}

TEST(SerialScatterGather, StreamOperatorsRoundTrip)
{
    SerialScatterGather package;
    package << std::string("abc");
    EXPECT_EQ(package.length(), 7u);
    const char raw[] = {1, 0, 2};
    hx::mem::MemoryAtomList list("shared", 6);
    package << std::pair<const void*, unsigned>(raw, 3) << list << 0x0102030405060708ul;

    std::string s;
    char out[3] = {};
    hx::mem::MemoryAtomList into("x", 1);
    unsigned long number = 0;
    package >> s >> std::pair<void*, unsigned>(out, 3) >> into >> number;
    EXPECT_EQ(package.readError(), hx::NoError);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(std::string(out, 3), std::string(raw, 3));
    EXPECT_EQ(contents(into), "xshared");
    EXPECT_EQ(number, 0x0102030405060708ul);
    EXPECT_TRUE(package.empty());
}

TEST(SerialScatterGather, ShortReadsFailAndStayFailed)
{
    SerialScatterGather package;
    package.push_back_le32(1000); // a prefix that claims more than follows
    package.push_back("tiny", 4);
    hx::mem::MemoryAtomList into;
    package >> into;
    EXPECT_EQ(package.readError(), hx::sl_DataContentError);
    EXPECT_TRUE(into.empty());
    EXPECT_EQ(package.length(), 8u);

    char out[4] = {};
    package >> std::pair<void*, unsigned>(out, 4); // would fit, but the package is out of step
    EXPECT_EQ(package.length(), 8u);
    std::string s = "kept";
    unsigned long number = 9;
    package >> s >> number;
    EXPECT_EQ(s, "kept");
    EXPECT_EQ(number, 9u);
}
