// A support case from end to end, run as the command of the test connection server, in three
// processes besides the test: the client executable as an unattended remote host (started by
// the service, with an X display of its own), and the supporter's and the customer's process
// (this program run again, support_case_parties.cpp). The test asks the parties for one step
// after the other and goes on only once the step has passed on every side it touches, printing
// each step as it passes. What the processes leave in files and in the server's store is read
// here: the host's computer record, the session's XML log and the log index (by Python's
// xml.etree), the customer's per-user store, and the company archive's entry (by a Python
// decoder that shares no code with the client).
#include "ClientProcess.h"
#include "PartyProcess.h"
#include "SupportCaseSteps.h"
#include "HostDisplayTest.h"
#include "XDisplayTools.h"
#include "e2e/ClientRunHome.h"
#include "e2e/ConnectionServerAccess.h"
#include "e2e/TestProgramChild.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QColor>
#include <QString>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace support_case;
using test_support::ClientHome;
using test_support::ClientProcess;

// The whole record of the server's store under the key, read through its control socket.
rapidjson::Document storedRecord(const std::string& key)
{
    return test_support::control(R"({"op":"kvs_record","key":")" + key + "\"}");
}

// What a Python script printed, parsed.
rapidjson::Document pythonSays(const std::string& script, const Values& arguments)
{
    std::string command = "python3 " + script;
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    return test_support::commandOutput(command);
}

std::string text(const rapidjson::Value& value)
{
    return value.IsString() ? value.GetString() : std::string();
}

std::string jsonText(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// The attribute values of the elements of the tag in an XML file as the script read it.
std::vector<std::map<std::string, std::string>> elements(const rapidjson::Value& file, const std::string& tag)
{
    std::vector<std::map<std::string, std::string>> found;
    if (!file.IsObject() || !file.HasMember("elements"))
        return found;
    for (const auto& element : file["elements"].GetArray()) {
        if (text(element["tag"]) != tag)
            continue;
        std::map<std::string, std::string> attributes;
        for (const auto& attribute : element["attributes"].GetObject())
            attributes[attribute.name.GetString()] = text(attribute.value);
        found.push_back(attributes);
    }
    return found;
}

class SupportCaseE2E : public test_support::HostDisplayTest {
protected:
    static void passed(int step, const std::string& what)
    {
        std::cout << "step " << step << " passed: " << what << std::endl;
    }
    // The host's computer record carries the running version and the host's two users.
    static bool registered(const std::string& computer)
    {
        const rapidjson::Document answer = storedRecord(computer);
        if (!answer.HasMember("record") || !answer["record"].IsObject())
            return false;
        size_t users = 0;
        bool version = false;
        for (const auto& field : answer["record"].GetObject()) {
            const std::string name = field.name.GetString();
            version = version || (name == "CurrentVersion" && !text(field.value).empty());
            users += name.rfind("TemporaryUserDescription", 0) == 0;
        }
        return version && users == 2;
    }

};

TEST_F(SupportCaseE2E, ACaseRunsFromTheHostsRegistrationToTheArchiveEntryOfItsCompany)
{
    // 1. The unattended remote host registers its local computer.
    const auto home = std::make_shared<ClientHome>();
    ClientProcess host({"--startPrivilege", "STARTED_BY_SERVICE_AS_NON_INTERACTIVE"}, home,
                       {{"DISPLAY", display.name()}});
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(host.showsLine("ONLINE")) << host.shown();
    const std::string computer = "Computer~" + test_support::thisHostName();
    ASSERT_TRUE(eventually([&] { return registered(computer); }, std::chrono::seconds(60)));
    passed(1, "the remote host registered its computer " + computer + " with its version and its two users");

    PartyProcess supporter(cSupporter), customer(cCustomer);
    ASSERT_TRUE(supporter.ready());
    ASSERT_TRUE(customer.ready());

    // 2. The supporter makes a case with a session; his list read model shows both.
    Values made;
    ASSERT_TRUE(supporter.does(cCreateCase, {}, &made));
    ASSERT_EQ(made.size(), 3u);
    const std::string caseIdentity = made[0], number = made[1], caseNumber = made[2];
    ASSERT_TRUE(std::regex_match(number, std::regex("[0-9]{8}"))) << number;
    passed(2, "the supporter made case " + caseIdentity + " (number " + caseNumber + ") with session " + number);

    // 3. The customer enters the number and joins the case; his computer takes it.
    Values joined;
    ASSERT_TRUE(customer.does(cJoin, {number}, &joined));
    ASSERT_EQ(joined, Values{caseIdentity});
    passed(3, "the customer found session " + number + " and its case, joined it, and his computer took it");

    // 4. The owner sees the customer; each one's chat line reaches both.
    ASSERT_TRUE(supporter.does(cGreet, {customer.address}));
    ASSERT_TRUE(customer.does(cChat, {supporter.address}));
    ASSERT_TRUE(supporter.does(cReadChat, {customer.address}));
    passed(4, "the supporter sees the customer in the session, and both chat lines reached both chats");

    // 5. The supporter's request for the screen waits for the customer, who agrees.
    ASSERT_TRUE(supporter.does(cScreenAsked, {customer.address}));
    ASSERT_TRUE(customer.does(cAnswerScreen, {supporter.address}));
    ASSERT_TRUE(supporter.does(cPresenter, {customer.address}));
    passed(5, "the customer agreed: he presents, the supporter controls, both chats of both logged it");

    // 6. The supporter answers the session-end comment and closes the session; its log and
    // the log index name it.
    Values logs;
    ASSERT_TRUE(supporter.does(cCloseSession, {}, &logs));
    ASSERT_EQ(logs.size(), 2u);
    ASSERT_TRUE(customer.does(cSessionClosed));
    const rapidjson::Document xml = pythonSays(MELKO_SESSION_LOG_ELEMENTS_PY, logs);
    ASSERT_TRUE(xml.IsObject() && xml.HasMember(logs[0].c_str()) && xml.HasMember(logs[1].c_str()))
        << "the XML files could not be read";
    const rapidjson::Value& log = xml[logs[0].c_str()];
    EXPECT_EQ(text(log["root"]), "SessionLog");
    const auto sessions = elements(log, "Session");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].at("SessionID"), number);
    bool answered = false;
    for (const auto& description : elements(log, "SessionDescription"))
        answered = answered || description.at("Description") == cEndCommentAnswer;
    EXPECT_TRUE(answered) << "the answer of the session-end comment";
    const auto references = elements(xml[logs[1].c_str()], "SessionRef");
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references[0].at("SessionID"), number);
    const std::string logName = std::filesystem::path(logs[0]).filename().string();
    EXPECT_NE(references[0].at("SessionLink").find(logName), std::string::npos) << references[0].at("SessionLink");
    ASSERT_FALSE(::testing::Test::HasFailure());
    passed(6, "the supporter answered the session-end comment and closed the session; " + logName +
                  " and sessions10.xml hold it");

    // 7. The customer keeps the case's summary in his per-user store until he confirms it.
    Values kept;
    ASSERT_TRUE(customer.does(cSummary, {}, &kept));
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_TRUE(customer.does(cConfirm, kept));
    passed(7, "the customer kept the summary " + kept[0] + " in \"supportCaseAbstracts\" until he confirmed it");

    // 8. The supporter closes the case and archives it; the company archive's entry holds the
    // case's number and chat.
    Values archive;
    ASSERT_TRUE(supporter.does(cCloseCase, {}, &archive));
    ASSERT_EQ(archive.size(), 1u);
    const rapidjson::Document decoded = pythonSays(MELKO_ARCHIVE_VALUES_PY, archive);
    ASSERT_TRUE(decoded.IsObject() && decoded.HasMember("entries")) << "the decoder failed";
    std::string key = caseIdentity;
    key.replace(key.find('~'), 1, "{TILDE}");
    ASSERT_TRUE(decoded["entries"].HasMember(key.c_str())) << key;
    const rapidjson::Value& record = decoded["entries"][key.c_str()]["record"];
    ASSERT_TRUE(record.IsArray() && record.Size() == 18u);
    EXPECT_EQ(text(record[1]), caseIdentity);
    EXPECT_EQ(std::to_string(record[6].GetUint()), caseNumber);
    const std::string chat = jsonText(record[12]);
    EXPECT_NE(chat.find(cSupporterLine), std::string::npos) << chat;
    EXPECT_NE(chat.find(cCustomerLine), std::string::npos) << chat;
    ASSERT_FALSE(::testing::Test::HasFailure());
    passed(8, "the supporter closed the case; the archiving run stored it in " + archive[0] + " with number " +
                  caseNumber + " and its chat");

    EXPECT_EQ(host.exitStatus(SIGTERM), 0) << host.shown();
}

} // namespace
