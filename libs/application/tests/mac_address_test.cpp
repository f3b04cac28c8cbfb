// The computer's MAC address as the Linux OS service reads it from a folder of interfaces laid
// out like /sys/class/net: the first interface in name order that is neither the loopback nor
// an address of zeros.
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Interface {
    std::string name;
    std::string type;
    std::string address;
};

struct Case {
    const char* title;
    std::vector<Interface> interfaces;
    std::string expected;
};

void layOut(const std::string& root, const std::vector<Interface>& interfaces)
{
    for (const Interface& interface : interfaces) {
        const std::filesystem::path folder = std::filesystem::path(root) / interface.name;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "type") << interface.type << "\n";
        std::ofstream(folder / "address") << interface.address << "\n";
    }
}

TEST(MacAddress, TheFirstHardwareInterfaceInNameOrderIsTaken)
{
    const std::vector<Case> cases = {
        {"the card after the loopback", {{"lo", "772", "00:00:00:00:00:00"}, {"eth0", "1", "02:fc:00:00:00:01"}},
         "02:fc:00:00:00:01"},
        {"name order, not creation order", {{"wlan0", "1", "aa:00:00:00:00:02"}, {"eth1", "1", "aa:00:00:00:00:01"}},
         "aa:00:00:00:00:01"},
        {"a loopback under another name", {{"a-loop", "772", "11:22:33:44:55:66"}, {"b", "1", "aa:bb:cc:dd:ee:ff"}},
         "aa:bb:cc:dd:ee:ff"},
        {"zeros are no address", {{"dummy0", "1", "00:00:00:00:00:00"}, {"eth0", "1", "aa:bb:cc:dd:ee:ff"}},
         "aa:bb:cc:dd:ee:ff"},
        {"only the loopback", {{"lo", "772", "00:00:00:00:00:00"}}, ""},
        {"no interfaces", {}, ""},
    };
    for (const Case& c : cases) {
        test_support::TempFolder root;
        layOut(root.path(), c.interfaces);
        EXPECT_EQ(service::OS_AbstractionServiceImpl::macAddressUnder(root.path()), c.expected) << c.title;
    }
}

TEST(MacAddress, AFolderThatCannotBeReadGivesNoAddress)
{
    EXPECT_EQ(service::OS_AbstractionServiceImpl::macAddressUnder("/no/such/folder/of/interfaces"), "");
}

} // namespace
