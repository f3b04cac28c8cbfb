// Local paths converted to the SFTP paths a server offers them under, with a drive-like path
// map beside the server's own root map.
#include "ftp/FtpPathConversion.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

TEST(FtpPathConversion, PathsMapUnderTheirEntryAndNeverLeaveIt)
{
    const std::map<std::string, std::string> map{{"/", "/"}, {"C", "C:\\"}, {"data", "DATA/"}};
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/Users/anna/Desktop", "///Users/anna/Desktop"},
        {"c:\\Users\\anna", "/C/Users/anna"},
        {"C:/Users/anna", "/C/Users/anna"}, // found again with "\" separators
        {"data/a\\b", ""},                  // the first "\" ends the prefix
        {"Data/x y/", "/data/x y/"},
        {"C:", ""},
        {"/tmp/../etc/shadow", ""},
        {"C:\\Users\\..\\..", ""},
        {"/tmp/..x/a..", "///tmp/..x/a.."},
        {std::string("/tmp/a\0/etc", 11), ""},
        {"", ""},
    };
    for (const auto& [local, ftp] : cases)
        EXPECT_EQ(ftp, service::ftp::ftpPathOf(local, map)) << local;
}
