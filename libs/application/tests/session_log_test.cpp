// The XML session log and the index of session logs, written by the log writer from two chat
// doubles whose records the test fills: the worked example read back by Python's xml.etree
// element by element, the edges of the entry writers, late postings with earlier keys, and the
// index file created, appended to, cut, left alone and held by another process, and the log
// changed at its name between two batches. After every batch the file must hold exactly the
// indented print of the whole document, however the writer got it there.

#include "support/ChatWithRecord.h"
#include "support/ConsoleLog.h"
#include "support/FilesUpTo.h"
#include "support/LocalTime.h"
#include "support/LoopDisk.h"
#include "support/MessageTestSupport.h"
#include "support/Nobody.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"
#include "support/XmlByPython.h"
#include "support/Worker.h"

#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/log/SessionLogFile.h"
#include "domainmodel/log/SessionLogIndexFile.h"
#include "domainmodel/session/LogEvent.h"
#include "domainmodel/session/Session.h"
#include "log/PrintableText.h"
#include "service/DO_Repository.h"
#include "service/DomainModelBuilder.h"
#include "service/LocalDO_Repository.h"
#include "time/TestClock.h"
#include "xml/Document.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include <boost/make_shared.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/file.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace application::dm;

namespace {

using test_support::localTime;
using test_support::readByPython;

class LoggedSession : public Session {
public:
    LoggedSession(const DateTime& created, const std::string& number) : mCreated(created), mNumber(number) {}
    void serialize(sl::Message&) const override {}
    SessionNameIdentity sessionNameIdentity() const override { return mNumber; }
    DateTime creationTime() const override { return mCreated; }
    int64_t durationSec() const override { return duration; }

    int64_t duration = 0;

private:
    DateTime mCreated;
    std::string mNumber;
};


SmartPtr<Posting> posting(PostType type, const std::string& sender, const char* at, std::vector<std::string> tokens,
                          const std::string& text = {})
{
    SmartPtr<Posting> made(new Posting);
    made->postType = type;
    made->senderName = sender;
    made->time = localTime(at);
    made->tokens = std::move(tokens);
    made->text = text;
    return made;
}

SmartPtr<Posting> logPosting(const char* at, std::vector<std::string> tokens)
{
    return posting(LOG, "System", at, std::move(tokens));
}

std::string activity(LogID id, const std::vector<std::string>& tokens)
{
    return mergeTextWithTokens(getLogTextByID(id), tokens);
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A new entry with one attribute at the end of the log's growing element.
void appendEntry(xml::Document& document, const char* attribute, const char* value)
{
    xml::Node entry = document.allocateNode(xml::NodeType::Element, "Entry");
    entry.append(document.allocateAttribute(attribute, value));
    document.locate("Log/Session").append(entry);
}

// The whole document as the log writes it.
std::string printed(const xml::Document& document)
{
    std::ostringstream whole;
    document.print(whole, true);
    return whole.str();
}

// A base folder's name as the company's settings may give it, with a line break and a record of
// its own behind it.
const std::string cForgingBase = "Protokolle\n2015-03-02 forged record";

// A session with its number, owner, log paths and two chats, and its log writer once started.
struct SessionLogRig {
    explicit SessionLogRig(const DateTime& created = localTime("2015-03-02T10:11:12"),
                           const std::string& baseName = "Protokolle")
        : baseName(baseName)
    {
        session = new LoggedSession(created, "12345678");
        owner = OwnerOfInquiryDescription::createByRegisteredSupporter("S", "s", {});
        paths = boost::make_shared<LogPaths>(base(), SmartPtr<Session>(session.get()));
        paths->createLogDirectory();
    }
    ~SessionLogRig()
    {
        worker.run([this] {
            if (writer)
                writer->onShutdownBegin();
            writer.reset();
        });
    }

    std::string base() const { return temp / baseName; }
    std::string logFile() const { return paths->logFile().GetCanonicalPath(); }
    std::string indexFile() const { return paths->indexFile().GetCanonicalPath(); }

    void start()
    {
        worker.run([this] {
            writer = new ChatToFileService;
            writer->set(paths);
            writer->set(ChatToFileService::Chats(inquiryChat.get(), sessionChat.get()));
            writer->set(SmartPtr<Session>(session.get()));
            writer->set(owner);
            writer->onCreationDone();
        });
        settle();
    }
    // One batch: the postings arrive in the chat's record and the chat announces its change.
    void arrive(const SmartPtr<test_support::ChatWithRecord>& chat, std::vector<SmartPtr<Posting>> postings)
    {
        worker.run([&] {
            for (const SmartPtr<Posting>& one : postings)
                chat->add(one);
            chat->notifyChange();
        });
        settle();
        expectFileIsTheDocument();
    }
    void settle()
    {
        for (int turn = 0; turn < 4; ++turn)
            worker.run([] {});
    }
    void expectFileIsTheDocument()
    {
        std::ostringstream printed;
        worker.run([&] { writer->logDocument().print(printed, true); });
        EXPECT_EQ(fileText(logFile()), printed.str());
    }
    std::vector<std::string> sessionEntries() { return readByPython(logFile()); }

    std::string baseName;
    test_support::TempFolder temp;
    test_support::Worker worker{"session"};
    SmartPtr<LoggedSession> session;
    OwnerOfInquiryDescription::Ptr owner;
    boost::shared_ptr<LogPaths> paths;
    SmartPtr<test_support::ChatWithRecord> inquiryChat{new test_support::ChatWithRecord};
    SmartPtr<test_support::ChatWithRecord> sessionChat{new test_support::ChatWithRecord};
    SmartPtr<ChatToFileService> writer;
};

TEST(SessionLog, TheWorkedExampleIsReadBackElementByElementAfterEveryPosting)
{
    SessionLogRig log;
    log.start();
    const std::string F = "bericht.pdf";
    log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"})});
    log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:14", {"C", "ROLE_CLIENT", "6"})});
    log.arrive(log.sessionChat, {posting(CHAT, "C", "2015-03-02T10:11:15", {"-1"}, "geheimer Text")});
    log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:16", {F, "C", "0"})});
    log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:17", {F, "C", "2"})});
    log.session->duration = 300;
    log.arrive(log.sessionChat, {logPosting("2015-03-02T10:16:13", {"S", "ROLE_SUPPORTER", "5"})});

    const std::string head = fileText(log.logFile()).substr(0, 39);
    EXPECT_EQ(head, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    const std::vector<std::string> expected = {
        "SessionLog lang=de-DE",
        "Session HostName=S StartTime=2015-03-02T10:11:12 SessionID=12345678 Duration=300",
        "Participant Name=S Role=ROLE_SUPPORTER",
        "UserActivity Name=S Activity=" + activity(LOG_SESSION_START, {"S", "ROLE_SUPPORTER", "4"}) +
            " Type=SupportAndPresentationMode DateTime=2015-03-02T10:11:13",
        "Participant Name=C Role=ROLE_CLIENT",
        "UserActivity Name=S Activity=" + activity(LOG_SESSION_PARTICIPANT_ADDED, {"C", "ROLE_CLIENT", "6"}) +
            " Type=SessionAndUsers DateTime=2015-03-02T10:11:14",
        "UserActivity Name=C Activity=Nachricht gesendet Type=SupportMessage DateTime=2015-03-02T10:11:15",
        "UserActivity Name=S Activity=" + activity(LOG_FILE_TRANSFER_UPLOAD_START, {F, "C", "0"}) +
            " Type=FileTransfer DateTime=2015-03-02T10:11:16",
        "SentFile Sender=S Receiver=C Name=" + F + " DateTime=2015-03-02T10:11:17",
        "UserActivity Name=S Activity=" + activity(LOG_FILE_TRANSFER_FINISHED, {F, "C", "2"}) +
            " Type=FileTransfer DateTime=2015-03-02T10:11:17",
        "UserActivity Name=S Activity=" + activity(LOG_SESSION_CLOSE, {"S", "ROLE_SUPPORTER", "5"}) +
            " Type=SupportAndPresentationMode DateTime=2015-03-02T10:16:13",
    };
    EXPECT_EQ(log.sessionEntries(), expected);
    EXPECT_EQ(fileText(log.logFile()).find("geheimer Text"), std::string::npos);

    const std::string offset = std::to_string(log.session->creationTime().localOffset());
    const std::string link = "2015-03-02-101112_12345678\\2015-03-02-101112_12345678.xml";
    EXPECT_EQ(readByPython(log.indexFile()),
              (std::vector<std::string>{"SessionLog lang=de-DE",
                                        "SessionRef HostName=S StartTime=2015-03-02T10:11:12 SessionID=12345678 "
                                        "StartTimeZoneOffset=" + offset + " SessionLink=" + link}));
    EXPECT_EQ(fileText(log.indexFile()).substr(0, 39), head);
}

// Readers of the index take StartTime minus StartTimeZoneOffset as the session's creation in UTC,
// also when the process has run across a daylight-saving change since its start.
TEST(SessionLog, TheIndexEntryGivesTheCreationsLocalTimeWithItsOwnZoneOffset)
{
    test_support::ZoneScope zone("Europe/Berlin");
    for (const int64_t created : {int64_t(1799966400), int64_t(1814481600)}) { // 22:40Z on 14 January, 1 July 2027
        SessionLogRig log{DateTime(created, 0)};
        log.start();
        log.arrive(log.sessionChat, {logPosting("2027-01-01T10:00:00", {"S", "ROLE_SUPPORTER", "4"})});
        const QDateTime local = QDateTime::fromSecsSinceEpoch(created);
        // The log's digits are ASCII; Qt 5 writes a date with the digits of the system's locale
        // (Persian or Arabic ones under fa_IR or ar_EG).
        const std::string expected = "SessionRef HostName=S StartTime=" +
                                     QLocale::c().toString(local, "yyyy-MM-dd'T'HH:mm:ss").toStdString() +
                                     " SessionID=12345678 StartTimeZoneOffset=" +
                                     std::to_string(local.offsetFromUtc()) +
                                     " SessionLink=" + log.paths->relativeLogFilePath();
        EXPECT_EQ(readByPython(log.indexFile()), (std::vector<std::string>{"SessionLog lang=de-DE", expected}));
    }
}

TEST(SessionLog, PostingsHeldBeforeCreationAreFiledOnALaterTurnNotInsideIt)
{
    SessionLogRig log;
    log.sessionChat->add(logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"}));
    log.inquiryChat->add(posting(CHAT, "C", "2015-03-02T10:11:14", {"-1"}, "Drucker druckt nicht"));
    log.worker.run([&] {
        log.writer = new ChatToFileService;
        log.writer->set(log.paths);
        log.writer->set(ChatToFileService::Chats(log.inquiryChat.get(), log.sessionChat.get()));
        log.writer->set(SmartPtr<Session>(log.session.get()));
        log.writer->set(log.owner);
        log.writer->onCreationDone();
        EXPECT_FALSE(log.writer->logDocument().child("SessionLog").child("Session").isValid());
    });
    log.settle();
    log.expectFileIsTheDocument();
    const auto entries = log.sessionEntries();
    // The support-case chat announced its change first.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[2], "UserActivity Name=C Activity=Drucker druckt nicht Type=InquiryNote "
                          "DateTime=2015-03-02T10:11:14");
}

// Each case: the session chat's postings, then the lines of the elements below "Session" that
// the case is about (elements of other tags are left out of the comparison).
struct EntryCase {
    const char* name;
    std::vector<SmartPtr<Posting>> postings;
    std::string tag;
    std::vector<std::string> expected;
};

TEST(SessionLog, EntryWritersFollowTheirEdges)
{
    const std::vector<EntryCase> cases = {
        {"a second session start touches nothing",
         {logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"}),
          logPosting("2015-03-02T10:11:20", {"X", "ROLE_SUPPORTER", "4"})},
         "Session",
         {"Session HostName=S StartTime=2015-03-02T10:11:12 SessionID=12345678"}},
        {"a participant already named, the owner included, is not added again",
         {logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"}),
          logPosting("2015-03-02T10:11:14", {"S", "ROLE_CLIENT", "6"}),
          logPosting("2015-03-02T10:11:15", {"C", "ROLE_CLIENT", "6"}),
          logPosting("2015-03-02T10:11:16", {"C", "ROLE_SUPPORTER", "6"})},
         "Participant",
         {"Participant Name=S Role=ROLE_SUPPORTER", "Participant Name=C Role=ROLE_CLIENT"}},
        {"a transfer ended with an error stays open",
         {logPosting("2015-03-02T10:11:13", {"F", "C", "0"}), logPosting("2015-03-02T10:11:14", {"F", "3"}),
          logPosting("2015-03-02T10:11:15", {"F", "C", "2"})},
         "SentFile",
         {"SentFile Sender=S Receiver=C Name=F DateTime=2015-03-02T10:11:15"}},
        {"a name uploaded twice and finished once stays open once; one in both lists is an upload",
         {logPosting("2015-03-02T10:11:13", {"F", "C", "0"}), logPosting("2015-03-02T10:11:14", {"F", "C", "1"}),
          logPosting("2015-03-02T10:11:15", {"F", "C", "0"}), logPosting("2015-03-02T10:11:16", {"F", "C", "2"}),
          logPosting("2015-03-02T10:11:17", {"F", "C", "2"}), logPosting("2015-03-02T10:11:18", {"F", "D", "2"}),
          logPosting("2015-03-02T10:11:19", {"F", "E", "2"})},
         "",
         {"SentFile Sender=S Receiver=C Name=F DateTime=2015-03-02T10:11:16",
          "SentFile Sender=S Receiver=C Name=F DateTime=2015-03-02T10:11:17",
          "ReceivedFile Sender=D Receiver=S Name=F DateTime=2015-03-02T10:11:18"}},
        {"a tool result of 3 tokens is an empty element, of 4 a full one, and nothing else",
         {logPosting("2015-03-02T10:11:13", {"T", "L", "54"}),
          logPosting("2015-03-02T10:11:14", {"T", "L", "Lieferant", "54"})},
         "",
         {"Tool", "Tool Name=T Supplier=Lieferant Link=L"}},
        {"a recording of 3 tokens has no link and movie",
         {logPosting("2015-03-02T10:11:13", {"12", "3400", "40"}),
          logPosting("2015-03-02T10:11:14", {"30", "9000", "m.swf", "m.html", "41"})},
         "SessionRecording",
         {"SessionRecording DateTime=2015-03-02T10:11:13 Duration=12 Size=3400",
          "SessionRecording Link=m.html Movie=m.swf DateTime=2015-03-02T10:11:14 Duration=30 Size=9000"}},
        {"a recording of 4 tokens names no event number as its link",
         {logPosting("2015-03-02T10:11:13", {"12", "3400", "m.swf", "40"})},
         "SessionRecording",
         {"SessionRecording Movie=m.swf DateTime=2015-03-02T10:11:13 Duration=12 Size=3400"}},
        {"comments and system information take their tokens by position",
         {posting(COMMENT, "S", "2015-03-02T10:11:13", {"Grund", "1", "Drucker", "-1"}),
          logPosting("2015-03-02T10:11:14", {"S", "info.nfo", "C", "29"})},
         "",
         {"SessionDescription Name=Grund Description=Drucker Index=1", "SysInfo SysInfoLink=info.nfo UserName=C"}},
        {"postings too short for their event leave their attributes out",
         {logPosting("2015-03-02T10:11:13", {"6"}), logPosting("2015-03-02T10:11:14", {"2"}),
          logPosting("2015-03-02T10:11:15", {"40"}), posting(COMMENT, "S", "2015-03-02T10:11:16", {"Grund", "-1"}),
          logPosting("2015-03-02T10:11:17", {"4"})},
         "",
         {"SessionRecording DateTime=2015-03-02T10:11:15", "SessionDescription Name=Grund"}},
    };
    for (const EntryCase& entryCase : cases) {
        SCOPED_TRACE(entryCase.name);
        SessionLogRig log;
        log.start();
        log.arrive(log.sessionChat, entryCase.postings);
        std::vector<std::string> found;
        for (const std::string& line : log.sessionEntries()) {
            const std::string tag = line.substr(0, line.find(' '));
            const bool fileOrTool = tag == "SentFile" || tag == "ReceivedFile" || tag == "Tool" ||
                                    tag == "SessionDescription" || tag == "SysInfo" || tag == "SessionRecording";
            if (entryCase.tag.empty() ? fileOrTool : tag == entryCase.tag)
                found.push_back(line);
        }
        EXPECT_EQ(found, entryCase.expected);
    }
}

TEST(SessionLog, TheSupportCaseChatGivesNotesForChatLinesAndNothingForLogPostings)
{
    SessionLogRig log;
    log.start();
    log.arrive(log.inquiryChat, {logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"}),
                         posting(CHAT, "C", "2015-03-02T10:11:14", {"-1"}, "Der Drucker ist <aus> & \"kalt\"")});
    EXPECT_EQ(log.sessionEntries(),
              (std::vector<std::string>{"SessionLog lang=de-DE", "Session",
                                        "UserActivity Name=C Activity=Der Drucker ist <aus> & \"kalt\" "
                                        "Type=InquiryNote DateTime=2015-03-02T10:11:14"}));
}

// Names come from other users' records and texts from any session client; one byte that XML
// cannot carry made both files unreadable to Python's reader.
TEST(SessionLog, BytesThatXmlCannotCarryAreReplacedInTheLogAndTheIndex)
{
    const std::string R = "\xEF\xBF\xBD";
    SessionLogRig log;
    log.start();
    log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:13", {"pc-J\xfcrgen", "ROLE_SUPPORTER", "4"}),
                                 logPosting("2015-03-02T10:11:14", {"Anna\x01\x1b[31m", "ROLE_CLIENT", "6"})});
    log.arrive(log.inquiryChat, {posting(CHAT, "C\x7f", "2015-03-02T10:11:15", {"-1"}, "Drucker\xE2\x82 aus\x1f")});
    std::vector<std::string> found;
    for (const std::string& line : log.sessionEntries())
        if (line.compare(0, 8, "Session ") == 0 || line.compare(0, 12, "Participant ") == 0 ||
            line.find("Type=InquiryNote") != std::string::npos)
            found.push_back(line);
    EXPECT_EQ(found, (std::vector<std::string>{
                         "Session HostName=pc-J" + R + "rgen StartTime=2015-03-02T10:11:12 SessionID=12345678",
                         "Participant Name=S Role=ROLE_SUPPORTER",
                         "Participant Name=Anna" + R + R + "[31m Role=ROLE_CLIENT",
                         "UserActivity Name=C" + R + " Activity=Drucker" + R + R + " aus" + R +
                             " Type=InquiryNote DateTime=2015-03-02T10:11:15"}));
    const std::vector<std::string> index = readByPython(log.indexFile());
    ASSERT_EQ(index.size(), 2u);
    const std::string host = "SessionRef HostName=pc-J" + R + "rgen ";
    EXPECT_EQ(index[1].substr(0, host.size()), host);
}

TEST(SessionLog, ALatePostingWithAnEarlierKeyIsFiledOnceAndNoneIsSkipped)
{
    // From a chat that gives what came since the writer's last read, and from one that gives
    // its whole record on every read.
    for (const bool countsArrivals : {true, false}) {
        SCOPED_TRACE(countsArrivals ? "chat counting its arrivals" : "chat giving its whole record");
        SessionLogRig log;
        log.sessionChat->countsArrivals = countsArrivals;
        log.start();
        log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:13", {"C", "ROLE_CLIENT", "6"}),
                                     logPosting("2015-03-02T10:11:15", {"D", "ROLE_CLIENT", "6"})});
        log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:14", {"E", "ROLE_CLIENT", "6"})});
        log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:16", {"G", "ROLE_CLIENT", "6"})});
        log.worker.run([&] { log.sessionChat->notifyChange(); });
        log.settle();
        std::vector<std::string> participants;
        for (const std::string& line : log.sessionEntries())
            if (line.rfind("Participant", 0) == 0)
                participants.push_back(line.substr(17, 1));
        EXPECT_EQ(participants, (std::vector<std::string>{"C", "D", "E", "G"}));
        EXPECT_EQ(log.sessionEntries().size(), 2u + 8u);
    }
}

TEST(SessionLog, ALogFileThatCannotBeOpenedIsWrittenInFullByTheNextChange)
{
    SessionLogRig log;
    log.start();
    log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"})});
    const std::string folder = log.paths->logFolder().GetCanonicalPath();
    ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
    log.worker.run([&] {
        log.sessionChat->add(logPosting("2015-03-02T10:11:14", {"C", "ROLE_CLIENT", "6"}));
        log.sessionChat->notifyChange();
    });
    log.settle();
    EXPECT_FALSE(std::ifstream(log.logFile()).good());
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:15", {"D", "ROLE_CLIENT", "6"})});
    EXPECT_EQ(log.sessionEntries().size(), 2u + 3u * 2u);
}

// A log that another program made longer than the next text is cut to that text.
TEST(SessionLog, ALogFileMadeLongerByAnotherProgramIsCutToTheNextText)
{
    // Appended to, or written over from its start: the next batch writes the whole text.
    for (const auto mode : {std::ios::app, std::ios::trunc}) {
        SCOPED_TRACE(mode == std::ios::app ? "appended to" : "written over");
        SessionLogRig log;
        log.start();
        log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"})});
        std::ofstream(log.logFile(), std::ios::out | mode) << std::string(4000, '#') << "\n";
        log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:14", {"C", "ROLE_CLIENT", "6"})});
        const std::string text = fileText(log.logFile());
        EXPECT_EQ(text.find("####"), std::string::npos);
        EXPECT_EQ(log.sessionEntries().size(), 2u + 2u * 2u);
    }
}

// The index written by another tool with more white space: the writer's shorter text must end
// the file, and the earlier entries keep their order and attributes.
TEST(SessionLog, TheIndexGetsOneEntryAfterTheEarlierOnesAndIsCutToTheNewText)
{
    SessionLogRig log;
    std::ofstream(log.indexFile()) << "<SessionLog lang=\"de-DE\">\n    <SessionRef HostName=\"A\" SessionID=\"1\"/>\n"
                                  "    <SessionRef HostName=\"B\" SessionID=\"2\"/>\n</SessionLog>\n"
                               << std::string(4000, ' ') << "\n";
    log.start();
    log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"})});
    const auto entries = readByPython(log.indexFile());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1], "SessionRef HostName=A SessionID=1");
    EXPECT_EQ(entries[2], "SessionRef HostName=B SessionID=2");
    EXPECT_EQ(entries[3].substr(0, 30), "SessionRef HostName=S StartTim");
    const std::string text = fileText(log.indexFile());
    EXPECT_EQ(text.rfind("<SessionLog", 0), 0u);
    EXPECT_EQ(text.substr(text.find_last_not_of('\n') - 12), "</SessionLog>\n\n");
}

// Earlier versions wrote the names into the index as they came, so an index one of them wrote
// with a control byte or a byte outside UTF-8 stayed unreadable to other readers at every later
// rewrite: its entries' values get the replacement the new entry's get.
TEST(SessionLog, AnEarlierVersionsIndexWithBytesXmlCannotCarryBecomesReadable)
{
    const std::string R = "\xEF\xBF\xBD";
    SessionLogRig log;
    std::ofstream(log.indexFile()) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SessionLog lang=\"de-DE\">\n"
                                      "    <SessionRef HostName=\"pc-J\xfcrgen\" SessionID=\"1\"/>\n"
                                      "    <SessionRef HostName=\"Anna\x01\x1b[31m\" SessionID=\"2\tx\x02\"/>\n"
                                      "</SessionLog>\n";
    log.start();
    log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"})});
    const auto entries = readByPython(log.indexFile());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1], "SessionRef HostName=pc-J" + R + "rgen SessionID=1");
    EXPECT_EQ(entries[2], "SessionRef HostName=Anna" + R + R + "[31m SessionID=2 x" + R);
    EXPECT_EQ(entries[3].substr(0, 30), "SessionRef HostName=S StartTim");
}

TEST(SessionLog, AnEmptyIndexIsStartedAfreshAndOneThatIsNoXmlIsLeftAlone)
{
    SessionLogRig log;
    std::ofstream(log.indexFile()).flush();
    log.start();
    log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"})});
    EXPECT_EQ(fileText(log.indexFile()).rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SessionLog", 0), 0u);
    EXPECT_EQ(readByPython(log.indexFile()).size(), 2u);

    // The line that says so names the index on its one line (a base folder's name may hold a
    // line break).
    const std::string broken = "<SessionLog><SessionRef></SessionLog>";
    SessionLogRig next(localTime("2015-03-02T10:11:12"), cForgingBase);
    std::ofstream(next.indexFile()) << broken;
    std::string written;
    {
        test_support::ConsoleLog console;
        next.start();
        next.arrive(next.sessionChat, {logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"})});
        written = console.stop();
    }
    EXPECT_EQ(fileText(next.indexFile()), broken);
    EXPECT_EQ(next.sessionEntries().size(), 4u);
    EXPECT_NE(written.find("Der Index " + hx::printableLine(next.indexFile()) + " ist kein Sitzungsindex"),
              std::string::npos)
        << written;
    EXPECT_EQ(written.find("\n2015-03-02 forged record"), std::string::npos) << written;
}

using test_support::FilesUpTo;

// A disk without room for the longer index: the rewrite fails before it overwrites a byte, so
// the index keeps its entries and its closing tag.
TEST(SessionLog, AnIndexWithoutRoomForTheNewEntryIsLeftAsItWas)
{
    test_support::TempFolder temp;
    const std::string path = temp / "sessions10.xml";
    const std::string before =
        "<SessionLog lang=\"de-DE\">\n    <SessionRef HostName=\"A\" SessionID=\"1\"/>\n</SessionLog>\n";
    std::ofstream(path) << before;
    std::string longer = before;
    longer.insert(longer.find("</SessionLog>"), "    <SessionRef HostName=\"S\" SessionID=\"2\"/>\n");
    {
        SessionLogIndexFile index(path);
        ASSERT_EQ(index.open(), hx::NoError);
        const FilesUpTo full(before.size());
        EXPECT_FALSE(index.replace(longer));
    }
    EXPECT_EQ(fileText(path), before);
    EXPECT_EQ(readByPython(path).size(), 2u);
}

// A disk that fills during the session: the batch that finds no room fails before it writes
// over the old closing tags, so the log stays a whole document as far as it went, and the
// next batch once there is room writes both.
TEST(SessionLog, ALogWithoutRoomForTheNextBatchKeepsItsClosingTags)
{
    test_support::TempFolder temp;
    const std::string path = temp / "session.xml";
    xml::Document document;
    const std::string first = "<Log lang=\"de-DE\"><Session><Entry n=\"1\"/></Session></Log>";
    ASSERT_EQ(document.parse(first.data(), first.size()), xml::Document::Ok);
    SessionLogFile file(path, "Log/Session");
    ASSERT_TRUE(file.write(document));
    const std::string written = fileText(path);
    appendEntry(document, "n", "2");
    {
        const FilesUpTo full(written.size());
        EXPECT_FALSE(file.write(document));
    }
    EXPECT_EQ(fileText(path), written);
    appendEntry(document, "n", "3");
    ASSERT_TRUE(file.write(document));
    EXPECT_EQ(readByPython(path),
              (std::vector<std::string>{"Log lang=de-DE", "Session", "Entry n=1", "Entry n=2", "Entry n=3"}));
}

// The growing element may have no entries yet: the log is written as it is and grows from
// there. Asking such an element for its last child tripped the XML library's own check.
TEST(SessionLog, ALogWhoseGrowingElementIsStillEmptyIsWrittenAndThenGrows)
{
    test_support::TempFolder temp;
    const std::string path = temp / "session.xml";
    xml::Document document;
    const std::string first = "<Log><Session/></Log>";
    ASSERT_EQ(document.parse(first.data(), first.size()), xml::Document::Ok);
    SessionLogFile file(path, "Log/Session");
    ASSERT_TRUE(file.write(document));
    EXPECT_EQ(fileText(path), printed(document));
    document.locate("Log/Session").append(document.allocateNode(xml::NodeType::Element, "Entry"));
    ASSERT_TRUE(file.write(document));
    EXPECT_EQ(fileText(path), printed(document));
}

// A real disk that fills while the log grows: the batches inside the room the log got ahead
// of its end are written, so are those the disk still has room for, and the first it has none
// for fails before it writes, the log then the whole document as far as it went.
TEST(SessionLog, ALogOnADiskThatFillsIsAWholeDocumentAfterEveryBatch)
{
    test_support::TempFolder temp;
    const test_support::LoopDisk disk(temp / "disk", temp / "disk.img", 8);
    if (!disk.mounted())
        GTEST_SKIP() << "no ext4 disk of its own could be mounted here (root and mkfs.ext4 needed)";
    const std::string path = disk.root() + "/session.xml";
    xml::Document document;
    const std::string first = "<Log><Session><Entry/></Session></Log>";
    ASSERT_EQ(document.parse(first.data(), first.size()), xml::Document::Ok);
    SessionLogFile file(path, "Log/Session");
    ASSERT_TRUE(file.write(document));
    ASSERT_TRUE(test_support::fillDiskLeaving(disk.root() + "/filler", 16 * 1024));
    const std::string text(1000, 'x');
    std::string written = fileText(path);
    int batches = 0;
    for (; batches < 1000; ++batches) {
        appendEntry(document, "text", text.c_str());
        if (!file.write(document))
            break;
        written = printed(document);
        ASSERT_EQ(fileText(path), written);
    }
    EXPECT_GT(batches, 64) << "the room ahead and what the disk had left";
    EXPECT_LT(batches, 1000) << "the disk filled";
    EXPECT_EQ(fileText(path), written);
}

// The log's room is reserved ahead of its end as it grows; a log that has ended keeps only the
// blocks its text takes, and its text is the whole document.
TEST(SessionLog, ALogThatEndedKeepsNoRoomBeyondItsText)
{
    test_support::TempFolder temp;
    const std::string path = temp / "session.xml";
    xml::Document document;
    const std::string first = "<Log><Session/></Log>";
    ASSERT_EQ(document.parse(first.data(), first.size()), xml::Document::Ok);
    {
        SessionLogFile file(path, "Log/Session");
        for (const char* number : {"1", "2", "3"}) {
            appendEntry(document, "n", number);
            ASSERT_TRUE(file.write(document));
        }
    }
    EXPECT_EQ(fileText(path), printed(document));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_LE(info.st_blocks * 512, 2 * 4096) << "the blocks of its text, give or take one of the file system's own";
}

// The log stays open from batch to batch, but only while its name still leads to the file
// held: whatever took its place at the name between two batches gets the whole document there
// (not the new entries alone, nor a file no longer at the name), and a link planted there is
// not written through.
TEST(SessionLog, ALogChangedAtItsNameBetweenBatchesIsWrittenAtItsNameAgain)
{
    test_support::TempFolder temp;
    const std::string folder = temp / "logs";
    const std::string path = folder + "/session.xml";
    const std::string victim = temp / "notes.txt";
    const struct {
        const char* what;
        std::function<void()> change;
        bool written;
    } changes[] = {
        {"another file put in its place",
         [&] {
             test_support::writeFile(temp / "other.xml", "<Other/>\n");
             ASSERT_EQ(::rename((temp / "other.xml").c_str(), path.c_str()), 0);
         },
         true},
        // As long as the log, so that its length tells nothing: an older log put back, say.
        {"another file of the same length put in its place",
         [&] {
             test_support::writeFile(temp / "other.xml", std::string(fileText(path).size(), '#'));
             ASSERT_EQ(::rename((temp / "other.xml").c_str(), path.c_str()), 0);
         },
         true},
        {"the file removed", [&] { ASSERT_EQ(::unlink(path.c_str()), 0); }, true},
        {"its folder renamed and made anew",
         [&] {
             ASSERT_EQ(::rename(folder.c_str(), (temp / "moved").c_str()), 0);
             ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
         },
         true},
        {"a link to another file in its place",
         [&] {
             ASSERT_EQ(::unlink(path.c_str()), 0);
             ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
         },
         false},
        {"the file moved and a link to it in its place",
         [&] {
             ASSERT_EQ(::rename(path.c_str(), (temp / "kept.xml").c_str()), 0);
             ASSERT_EQ(::symlink((temp / "kept.xml").c_str(), path.c_str()), 0);
         },
         false},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        ASSERT_EQ(std::system(("rm -rf '" + folder + "' '" + (temp / "moved") + "'").c_str()), 0);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        test_support::writeFile(victim, "my private notes\n");
        xml::Document document;
        const std::string first = "<Log><Session><Entry n=\"1\"/></Session></Log>";
        ASSERT_EQ(document.parse(first.data(), first.size()), xml::Document::Ok);
        SessionLogFile file(path, "Log/Session");
        ASSERT_TRUE(file.write(document));
        change.change();
        appendEntry(document, "n", "2");
        EXPECT_EQ(file.write(document), change.written);
        if (change.written) {
            EXPECT_EQ(fileText(path), printed(document));
        }
        EXPECT_EQ(fileText(victim), "my private notes\n");
    }
}

// A log that can no longer be written through a session (its disk full, its folder gone) had
// every later batch put the same line into the program's log: it is said once, and again only
// after a batch was written in between. (The program's log is captured in a file, which a
// file-size limit standing in for the full disk would cut as well.)
TEST(SessionLog, ALogThatCannotBeWrittenIsNamedOnceUntilABatchIsWrittenAgain)
{
    SessionLogRig log;
    log.start();
    log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"})});
    const std::string folder = log.paths->logFolder().GetCanonicalPath();
    const auto refusedBatches = [&](int first) {
        ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
        for (int second = first; second < first + 5; ++second) {
            log.worker.run([&] {
                const std::string at = "2015-03-02T10:11:" + std::to_string(second);
                log.sessionChat->add(logPosting(at.c_str(), {"C", "ROLE_CLIENT", "6"}));
                log.sessionChat->notifyChange();
            });
            log.settle();
        }
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    };
    test_support::ConsoleLog console;
    refusedBatches(20);
    log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:30", {"D", "ROLE_CLIENT", "6"})});
    refusedBatches(40);
    const std::string written = console.stop();
    std::size_t lines = 0;
    for (std::size_t at = written.find("des Sitzungsprotokolls"); at != std::string::npos;
         at = written.find("des Sitzungsprotokolls", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << written;
}

// A disk without room for the longer index leaves it as it was, and the line that says so
// names it on its one line.
TEST(SessionLog, AnIndexThatCannotBeRewrittenIsNamedOnItsOneLine)
{
    SessionLogRig log(localTime("2015-03-02T10:11:12"), cForgingBase);
    std::string index = "<SessionLog lang=\"de-DE\">\n";
    for (int entry = 0; entry < 1000; ++entry)
        index += "\t<SessionRef HostName=\"A\" SessionID=\"" + std::to_string(entry) + "\"/>\n";
    index += "</SessionLog>\n";
    std::ofstream(log.indexFile()) << index;
    std::string written;
    {
        test_support::ConsoleLog console;
        const FilesUpTo full(index.size());
        log.start();
        log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"})});
        written = console.stop();
    }
    EXPECT_EQ(fileText(log.indexFile()), index);
    EXPECT_NE(written.find("Kann " + hx::printableLine(log.indexFile()) + " nicht schreiben!"), std::string::npos)
        << written;
    EXPECT_EQ(written.find("\n2015-03-02 forged record"), std::string::npos) << written;
}

// An index path that cannot be opened as a file (here a folder of that name).
TEST(SessionLog, AnIndexThatCannotBeOpenedLeavesTheSessionLogWritten)
{
    SessionLogRig log;
    ASSERT_EQ(mkdir(log.indexFile().c_str(), 0755), 0);
    log.start();
    log.arrive(log.sessionChat, {logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"})});
    EXPECT_EQ(log.sessionEntries().size(), 4u);
}

// The base folder may come from the company's settings, and a name there may hold a line break:
// the lines that name the log or the index it could not write keep it within their one line,
// so that the rest of the name cannot pass for a record of its own.
TEST(SessionLog, AFolderNameWithALineBreakStaysInsideTheLineThatNamesIt)
{
    SessionLogRig log(localTime("2015-03-02T10:11:12"), cForgingBase);
    ASSERT_EQ(mkdir(log.indexFile().c_str(), 0755), 0);
    log.start();
    ASSERT_EQ(std::system(("rm -rf '" + log.paths->logFolder().GetCanonicalPath() + "'").c_str()), 0);
    std::string written;
    {
        test_support::ConsoleLog console;
        log.worker.run([&] {
            log.sessionChat->add(logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"}));
            log.sessionChat->notifyChange();
        });
        log.settle();
        written = console.stop();
    }
    EXPECT_NE(written.find("Kann " + hx::printableLine(log.logFile()) + " nicht zum schreiben"), std::string::npos)
        << written;
    EXPECT_NE(written.find("Kann " + hx::printableLine(log.indexFile()) + " nicht"), std::string::npos) << written;
    EXPECT_EQ(written.find("\n2015-03-02 forged record"), std::string::npos) << written;
}

// The index as another process holds it: the exclusive lock on an open file of its own.
class IndexHeldElsewhere {
public:
    explicit IndexHeldElsewhere(const std::string& path) : mFd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        EXPECT_EQ(flock(mFd, LOCK_EX), 0);
    }
    ~IndexHeldElsewhere() { release(); }
    IndexHeldElsewhere(const IndexHeldElsewhere&) = delete;
    IndexHeldElsewhere& operator=(const IndexHeldElsewhere&) = delete;

    // Writes the holder's own text into the index and lets go.
    void release(const std::string& theirs = {})
    {
        if (mFd < 0)
            return;
        EXPECT_EQ(write(mFd, theirs.data(), theirs.size()), static_cast<ssize_t>(theirs.size()));
        close(mFd);
        mFd = -1;
    }

private:
    int mFd;
};

// Whether the batch is filed within a second while the index stays held. A writer that waits
// for the lock gets it after that second, so that the test fails instead of hanging.
bool arrivesWhileHeld(SessionLogRig& log, IndexHeldElsewhere& held, const std::vector<SmartPtr<Posting>>& postings)
{
    auto arriving = std::async(std::launch::async, [&] { log.arrive(log.sessionChat, postings); });
    const bool inTime = arriving.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    if (!inTime)
        held.release();
    arriving.wait();
    return inTime;
}

// Whether the condition comes true within five seconds.
bool eventually(const std::function<bool()>& condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Another process holds the index while the session starts (it rewrites it, or stopped while
// it did): the session log is written at once, and once the other lets go the writer reads
// what it wrote and adds its entry after it, so neither entry is lost.
TEST(SessionLog, AHeldIndexGetsTheEntryOnceFreedWhileTheSessionGoesOn)
{
    SessionLogRig log;
    log.start();
    IndexHeldElsewhere held(log.indexFile());
    EXPECT_TRUE(arrivesWhileHeld(log, held, {logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"})}))
        << "the session start waited for the index";
    EXPECT_EQ(log.sessionEntries().size(), 4u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(fileText(log.indexFile()), "") << "written while held";

    held.release("<SessionLog lang=\"de-DE\"><SessionRef HostName=\"A\"/></SessionLog>");
    EXPECT_TRUE(eventually([&] { return fileText(log.indexFile()).find("HostName=\"S\"") != std::string::npos; }));
    const auto entries = readByPython(log.indexFile());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1], "SessionRef HostName=A");
    EXPECT_EQ(entries[2].substr(0, 30), "SessionRef HostName=S StartTim");
}

// An index held for longer than the writer waits, or until the session ends: the log says
// that the index stays without the entry, and it does so also once the holder lets go.
TEST(SessionLog, AnIndexHeldTooLongStaysWithoutTheEntryAndTheLogSaysSo)
{
    struct Ending {
        const char* name;
        std::function<void(SessionLogRig&)> end;
    };
    const std::vector<Ending> endings = {
        {"the wait runs out", [](SessionLogRig&) { hx::time::test_clock::advance(10'000'000); }},
        {"the session ends", [](SessionLogRig& log) {
             log.worker.run([&] {
                 log.writer->onShutdownBegin();
                 log.writer.reset();
             });
         }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        SessionLogRig log(localTime("2015-03-02T10:11:12"), cForgingBase);
        log.start();
        IndexHeldElsewhere held(log.indexFile());
        EXPECT_TRUE(arrivesWhileHeld(log, held, {logPosting("2015-03-02T10:11:13", {"S", "ROLE_SUPPORTER", "4"})}));
        // The line names the index on its one line, although its folder's name holds a line break.
        const auto saysHeld = [&](const std::string& written) {
            const std::size_t line = written.find("Der Index " + hx::printableLine(log.indexFile()));
            return line != std::string::npos && written.find("gesperrt", line) != std::string::npos;
        };
        std::string written;
        {
            test_support::ConsoleLog console;
            ending.end(log);
            eventually([&] { return saysHeld(written += console.take()); });
            written += console.stop();
        }
        EXPECT_TRUE(saysHeld(written)) << written;

        held.release();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        log.settle();
        EXPECT_EQ(fileText(log.indexFile()), "");
    }
}

// The base folder may be one other users write to, who may put a link or a pipe at the name of
// a session's log or of the index: neither is written through, neither holds the writer, and
// what is refused is no file.
TEST(SessionLog, TheLogAndTheIndexAreNeitherHeldNorWrittenThroughByWhatOthersPlant)
{
    test_support::TempFolder temp;
    const std::string victim = temp / "notes.txt";
    const std::string dangling = temp / "created-by-link";
    const std::string planted = temp / "planted.xml";
    const struct {
        const char* what;
        std::function<void()> plant;
    } plants[] = {
        {"a link to a file", [&] { ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0); }},
        {"a link to nothing", [&] { ASSERT_EQ(symlink(dangling.c_str(), planted.c_str()), 0); }},
        {"a pipe nobody reads", [&] { ASSERT_EQ(mkfifo(planted.c_str(), 0622), 0); }},
    };
    xml::Document document;
    const std::string log = "<Log><Session><Entry n=\"1\"/></Session></Log>";
    ASSERT_EQ(document.parse(log.data(), log.size()), xml::Document::Ok);
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.what);
        test_support::writeFile(victim, "my private notes\n");
        ::unlink(dangling.c_str());
        plant.plant();
        auto written = std::async(std::launch::async, [&] {
            SessionLogFile file(planted, "Log/Session");
            EXPECT_FALSE(file.write(document));
            SessionLogIndexFile index(planted);
            EXPECT_NE(index.open(), hx::NoError);
        });
        const bool returned = written.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
        EXPECT_TRUE(returned) << "the writer waits on the pipe";
        // A reader lets a held writer go on.
        const int release = returned ? -1 : ::open(planted.c_str(), O_RDONLY | O_NONBLOCK);
        written.wait();
        if (release >= 0)
            ::close(release);
        EXPECT_EQ(fileText(victim), "my private notes\n");
        EXPECT_FALSE(test_support::existsNoFollow(dangling));
        ASSERT_EQ(::unlink(planted.c_str()), 0);
    }
}

// The log is opened again for every batch and the index for every session: under a umask that
// takes the owner's own bits both were made 0400 or 0000, and a user who is no root lost the
// log's second batch and every later session's entry, in the start that made them and after it.
// An index an earlier start left so gets its owner's bits back.
TEST(SessionLogAsAnotherUser, TheLogAndTheIndexStayTheOwnersToWriteWhateverTheUmask)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    test_support::TempFolder temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    const struct {
        const char* umask;
        unsigned made;
    } umasks[] = {{"022", 0644}, {"277", 0600}, {"777", 0600}};
    for (const auto& u : umasks) {
        SCOPED_TRACE(u.umask);
        const std::string logs = temp / u.umask;
        ASSERT_EQ(::mkdir(logs.c_str(), 0700), 0);
        ASSERT_TRUE(test_support::handFolderTo(logs, test_support::cNobody, 0700));
        test_support::writeFile(logs + "/left.xml", "");
        ASSERT_EQ(::chown((logs + "/left.xml").c_str(), test_support::cNobody, test_support::cNobody), 0);
        ASSERT_EQ(::chmod((logs + "/left.xml").c_str(), 0400), 0);
        EXPECT_EQ(test_support::rerunTestProgram("SessionLogAsNobody.WritesTheLogAndTheIndexTwice",
                                                 {{"MELKO_CHILD_LOGS", logs}, {"MELKO_CHILD_UMASK", u.umask}}),
                  0);
        EXPECT_EQ(test_support::modeOf(logs + "/log.xml"), u.made);
        EXPECT_EQ(test_support::modeOf(logs + "/index.xml"), u.made);
        EXPECT_EQ(test_support::modeOf(logs + "/left.xml"), 0600u);
        EXPECT_EQ(fileText(logs + "/index.xml"), "<SessionLog/>\n");
    }
}

// The child of the test above, as nobody under the umask it is given: two batches of one log,
// the index of two sessions and the index an earlier start left read-only.
TEST(SessionLogAsNobody, WritesTheLogAndTheIndexTwice)
{
    const char* logs = std::getenv("MELKO_CHILD_LOGS");
    if (!logs)
        GTEST_SKIP() << "played by a second process of SessionLogAsAnotherUser";
    ASSERT_TRUE(test_support::becomeNobody());
    ::umask(static_cast<mode_t>(std::strtoul(std::getenv("MELKO_CHILD_UMASK"), nullptr, 8)));
    const std::string folder = logs;
    SessionLogFile file(folder + "/log.xml", "Log/Session");
    for (const char* batch : {"<Log><Session><Entry n=\"1\"/></Session></Log>",
                              "<Log><Session><Entry n=\"1\"/><Entry n=\"2\"/></Session></Log>"}) {
        xml::Document document;
        ASSERT_EQ(document.parse(batch, std::strlen(batch)), xml::Document::Ok);
        EXPECT_TRUE(file.write(document)) << batch;
    }
    for (const char* index : {"/index.xml", "/index.xml", "/left.xml"}) {
        SessionLogIndexFile opened(folder + index);
        ASSERT_EQ(opened.open(), hx::NoError) << index;
        EXPECT_TRUE(opened.replace("<SessionLog/>\n")) << index;
    }
}

TEST(SessionLog, TheModelBuilderMakesTheLogWriter)
{
    test_support::Worker worker("main");
    worker.run([] {
        std::unique_ptr<DM_Builder> builder(buildForClientModule(nullptr, quvenal::STARTED_AS_SERVICE));
        EXPECT_TRUE(
            dynamic_cast<ChatToFileService*>(builder->objects()->localRepository().resolve("ChatToFileService").get()));
        builder->demolish({});
    });
}

} // namespace
