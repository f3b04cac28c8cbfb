// Texts a peer chose, in the refusal lines of the program log: whatever line breaks and
// terminal controls they hold, each refusal stays one line and shows them escaped.
#include "support/ConsoleLog.h"
#include "support/RemotableTestClasses.h"
#include "support/TempFolder.h"

#include "domainmodel/chat/Posting.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/Session.h"
#include "middleware/common/RpcReceiver.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <functional>
#include <string>

using namespace application::dm;

namespace {

class PeersSession : public Session {
public:
    void serialize(sl::Message&) const override {}
    SessionNameIdentity sessionNameIdentity() const override { return std::string("12345678"); }
    DateTime creationTime() const override { return DateTime(1425291072, 0); }
};

// A static call from a network channel to a target no type answers.
void callUnknownStaticTarget()
{
    test_support::RecordingServer server("peer");
    test_support::deliver(server.channel(), "<Msg><Cmd ref=\"app/none&#10;forged&#27;[2J\" isStatic=\"true\" "
                                            "foo=\"add&#13;forged\"><Val val=\"1\"/></Cmd></Msg>");
}

// The session chat's "transfer finished" for a name no transfer started.
void finishUnknownTransfer()
{
    const test_support::TempFolder base;
    const SmartPtr<Session> session(new PeersSession);
    const auto paths = boost::make_shared<LogPaths>(base.path(), session);
    paths->createLogDirectory();
    SmartPtr<ChatToFileService> writer(new ChatToFileService);
    writer->set(paths);
    writer->set(ChatToFileService::Chats());
    writer->set(session);
    writer->set(OwnerOfInquiryDescription::createByRegisteredSupporter("S", "s", {}));
    writer->onCreationDone();
    Posting posting;
    posting.postType = LOG;
    posting.senderName = "S";
    posting.time = DateTime(1425291073, 0);
    posting.tokens = {"report.pdf\nforged\x1b[2J", "S", "2"};
    writer->logPosting(posting);
    writer->onShutdownBegin();
}

// A call whose handler admits no caller of the sender's name.
void callFromRefusedSender()
{
    service::middleware::RpcReceiver receiver;
    receiver.registerHandler(
        "app::run", [](const std::string&, const auto&, const auto&) {}, [](const std::string&) { return false; });
    receiver.invoke(
        "app::run", "[]", [](const std::string&) {}, [](hx::ErrorID) {}, "peer\nforged\x1b[2J");
}

struct Refusal {
    const char* what;
    std::function<void()> provoke;
    const char* line;
};

const Refusal cRefusals[] = {
    {"static call to an unknown target", callUnknownStaticTarget,
     "could not find entry point for: app/none\\nforged\\x1b[2J::add\\rforged"},
    {"unknown transfer finished", finishUnknownTransfer,
     "Unbekannter Transfer abgeschlossen!! report.pdf\\nforged\\x1b[2J"},
    {"refused sender", callFromRefusedSender, "refused call of app::run from 'peer\\nforged\\x1b[2J'"},
};

TEST(PeerTextsLogged, EachRefusalIsOneLineWithThePeersTextEscaped)
{
    for (const Refusal& refusal : cRefusals) {
        SCOPED_TRACE(refusal.what);
        test_support::ConsoleLog log(hx::LogWarning);
        refusal.provoke();
        const std::string logged = log.stop();
        const size_t at = logged.find(refusal.line);
        EXPECT_NE(at, std::string::npos) << logged;
        if (at != std::string::npos) {
            EXPECT_EQ(logged.find('\n', at), at + std::string(refusal.line).size()) << logged;
        }
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\x1b'), 0) << logged;
        EXPECT_EQ(logged.find("\nforged"), std::string::npos) << logged;
    }
}

} // namespace
