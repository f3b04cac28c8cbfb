// The support-case summary: its stored record read by version, texts that hold none, the
// summary made from a read model when the lookups of the time meter and the company fail, and
// the postings that reach the case's chat after the summary was made.
#include "domainmodel/chat/Posting.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "support/ChatWithRecord.h"
#include "support/InquiryRdModelProjectionDouble.h"
#include "support/LocalComputerDouble.h"
#include "support/Worker.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace application::dm;
using test_support::InquiryRdModelProjectionDouble;
using test_support::LocalComputerDouble;

namespace {

SmartPtr<Posting> posting(const std::string& sender, const std::string& text, const DateTime& time)
{
    SmartPtr<Posting> made(new Posting);
    made->senderName = sender;
    made->postType = CHAT;
    made->time = time;
    made->tokens = {"-1"};
    made->text = text;
    return made;
}

ChatRecord recordOf(const std::vector<SmartPtr<Posting>>& postings)
{
    ChatRecord record;
    for (const SmartPtr<Posting>& made : postings)
        record.emplace(std::make_pair(made->time, made->senderName), made);
    return record;
}

SmartPtr<InquiryAbstractValue> filledSummary()
{
    SmartPtr<InquiryAbstractValue> summary(new InquiryAbstractValue);
    summary->clientDisplayName = "Jürgen (pc-7)";
    summary->supporterDisplayName = "Ann";
    summary->supporterEmail = "ann@acme.example";
    summary->supporterPhone = "+41 1";
    summary->supporterAvatarId = "acme#ann@acme.example";
    summary->companyEmail = "desk@acme.example";
    summary->companyName = "ACME \"Support\"";
    summary->companyId = "acme";
    summary->guestModulColor = "#393a42";
    summary->guestModulTextColor = "#ffffff";
    summary->endSplashScreen = SplashScreenUrlValue(Url(sl::Url(std::string("https://acme.example/end.png"))), hx::Point{3, 4}, 2);
    summary->chatRecord = recordOf({posting("Ann", "Hallo&#xA;Welt", DateTime(1700000000, 250)),
                                    posting("Jürgen", "Danke", DateTime(1700000060, 0))});
    summary->historyRecord = recordOf({posting("System", "opened", DateTime(1699999990, 5))});
    summary->elapsedSeconds = 4000000000u;
    summary->supporterPropertiesSet = true;
    summary->companyPropertiesSet = true;
    summary->reasonOfCreation = ClientCreatedSupportCase;
    summary->creationTime = DateTime(1700000000, 789);
    summary->lastSessionEndTime = DateTime(1700003600, 1);
    return summary;
}

std::vector<std::string> textsOf(const ChatRecord& record)
{
    std::vector<std::string> texts;
    for (const auto& [key, made] : record)
        texts.push_back(key.second + ": " + made->postingText() + " @" + std::to_string(key.first.totalMs()));
    return texts;
}

// The stored record with its version text replaced and, when given, one item changed.
std::string storedAs(const std::string& version, int item = -1, const QJsonValue& value = QJsonValue())
{
    const std::string text = filledSummary()->asJsonString();
    QJsonArray message = QJsonDocument::fromJson(QByteArray::fromStdString(text)).array();
    QJsonArray record = message[0].toArray();
    record[0] = QString::fromStdString(version);
    if (item == record.size())
        record.append(value);
    else if (item >= 0)
        record[item] = value;
    message[0] = record;
    return QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString();
}

TEST(InquiryAbstractValueRecord, ReadingBackAWrittenSummaryKeepsEveryFieldAndTheTimesToTheSecond)
{
    const SmartPtr<InquiryAbstractValue> written = filledSummary();
    const std::string text = written->asJsonString();
    EXPECT_EQ(text.rfind(R"x([["1.5","Jürgen (pc-7)","Ann",)x", 0), 0u) << text;
    // The message carries an unsigned number as the signed one with the same bits.
    EXPECT_NE(text.find(R"(-294967296,true,true,"ClientCreatedSupportCase",)"), std::string::npos) << text;
    const std::string last = R"("acme#ann@acme.example","acme"]])";
    EXPECT_EQ(text.rfind(last), text.size() - last.size()) << "the avatar and the company id come last: " << text;

    const SmartPtr<InquiryAbstractValue> read = InquiryAbstractValue::createFromJson(text);
    EXPECT_EQ(read->getType(), "InquiryAbstractValue");
    EXPECT_EQ(read->getVersion(), "1.5");
    EXPECT_EQ(read->getBehaviour(), DomainObjectBehaviour(1));
    for (const auto& [got, expected] : std::vector<std::pair<std::string, std::string>>{
             {read->clientDisplayName, written->clientDisplayName},
             {read->supporterDisplayName, written->supporterDisplayName},
             {read->supporterEmail, written->supporterEmail},
             {read->supporterPhone, written->supporterPhone},
             {read->supporterAvatarId, written->supporterAvatarId},
             {read->companyEmail, written->companyEmail},
             {read->companyName, written->companyName},
             {read->companyId, written->companyId},
             {read->guestModulColor, written->guestModulColor},
             {read->guestModulTextColor, written->guestModulTextColor}})
        EXPECT_EQ(got, expected);
    EXPECT_TRUE(read->endSplashScreen.equals(written->endSplashScreen));
    EXPECT_EQ(textsOf(read->chatRecord), textsOf(written->chatRecord));
    EXPECT_EQ(textsOf(read->historyRecord), textsOf(written->historyRecord));
    EXPECT_EQ(read->elapsedSeconds, 4000000000u);
    EXPECT_TRUE(read->supporterPropertiesSet);
    EXPECT_TRUE(read->companyPropertiesSet);
    EXPECT_EQ(read->reasonOfCreation, ClientCreatedSupportCase);
    EXPECT_EQ(read->creationTime, DateTime(1700000000, 0)) << "milliseconds are not stored";
    EXPECT_EQ(read->lastSessionEndTime, DateTime(1700003600, 0));
}

TEST(InquiryAbstractValueRecord, ItemsAreReadFromTheVersionThatAddedThem)
{
    struct Case {
        std::string text;
        ReasonOfInquiryCreation reason;
        int64_t creationSeconds, endSeconds;
        std::string avatar, companyId;
    };
    const std::vector<Case> cases{
        {storedAs("1.0"), Unknown_Reason, 0, 0, "", ""},
        {storedAs("1.1"), ClientCreatedSupportCase, 0, 0, "", ""},
        {storedAs("1.3"), ClientCreatedSupportCase, 1700000000, 1700003600, "", ""},
        {storedAs("1.4"), ClientCreatedSupportCase, 1700000000, 1700003600, "acme#ann@acme.example", ""},
        {storedAs("*"), ClientCreatedSupportCase, 1700000000, 1700003600, "acme#ann@acme.example", "acme"},
        {storedAs("1.6", 20, "appended"), ClientCreatedSupportCase, 1700000000, 1700003600,
         "acme#ann@acme.example", "acme"},
        {storedAs("1.5", 15, "NoSuchReason"), Unknown_Reason, 1700000000, 1700003600, "acme#ann@acme.example",
         "acme"},
        {storedAs("1.5", 15, ""), Unknown_Reason, 1700000000, 1700003600, "acme#ann@acme.example", "acme"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SmartPtr<InquiryAbstractValue> read = InquiryAbstractValue::createFromJson(c.text);
        EXPECT_EQ(read->reasonOfCreation, c.reason);
        EXPECT_EQ(read->creationTime.seconds, c.creationSeconds);
        EXPECT_EQ(read->lastSessionEndTime.seconds, c.endSeconds);
        EXPECT_EQ(read->supporterAvatarId, c.avatar);
        EXPECT_EQ(read->companyId, c.companyId);
        EXPECT_EQ(read->guestModulTextColor, "#ffffff") << "items of every version";
        EXPECT_EQ(read->chatRecord.size(), 2u);
        EXPECT_TRUE(read->companyPropertiesSet);
    }
}

TEST(InquiryAbstractValueRecord, ATextThatHoldsNoSummaryGivesTheConstructionValues)
{
    const std::string full = filledSummary()->asJsonString();
    const std::string construction = SmartPtr<InquiryAbstractValue>(new InquiryAbstractValue)->asJsonString();
    for (const std::string& text :
         {std::string(), std::string("{}"), std::string("\"Ann\""), std::string("[[1,2,3]]"),
          std::string("<Inquiry/>"), full.substr(0, full.size() / 2), full.substr(0, full.size() - 3),
          storedAs("1.5", 14, "many"), storedAs("1.5", 11, "no chat record")}) {
        SCOPED_TRACE(text);
        const SmartPtr<InquiryAbstractValue> read = InquiryAbstractValue::createFromJson(text);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->asJsonString(), construction);
    }
}

// The computer with the user logged on here.
// Made by the repository's creator, so its user is shared by the test.
class LocalComputerWithUser : public LocalComputerDouble {
public:
    SmartPtr<LoggedOnUser> loggedOnUserPtr() const override { return user; }
    static SmartPtr<LoggedOnUser> user;
};
SmartPtr<LoggedOnUser> LocalComputerWithUser::user;

// An object made from its record with the given items replaced; the indices address the
// record's nested arrays.
template <class T> SmartPtr<T> fromRecord(const std::vector<std::pair<std::vector<int>, QJsonValue>>& items)
{
    SmartPtr<T> made(new T);
    QJsonArray message = QJsonDocument::fromJson(QByteArray::fromStdString(made->asJsonString())).array();
    const std::function<QJsonArray(QJsonArray, const std::vector<int>&, size_t, const QJsonValue&)> replace =
        [&](QJsonArray array, const std::vector<int>& path, size_t depth, const QJsonValue& value) {
            const int at = path[depth];
            array[at] = depth + 1 == path.size() ? value : QJsonValue(replace(array[at].toArray(), path, depth + 1, value));
            return array;
        };
    for (const auto& [path, value] : items) {
        std::vector<int> full{0};
        full.insert(full.end(), path.begin(), path.end());
        message = replace(message, full, 0, value);
    }
    made->fromJsonString(QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString(), made->getVersion());
    return made;
}

SmartPtr<Supporter> supporterWithRole(int32_t role)
{
    // The user's alias, then company name identity, e-mail, phone and role of the supporter.
    return fromRecord<Supporter>({{{0, 1}, "Ann"},
                                  {{2}, "CompanyAccountName~acme"},
                                  {{3}, "ann@acme.example"},
                                  {{4}, "+41 1"},
                                  {{7}, role}});
}

// A session with an end splash screen and no time meter.
class ValueSessionDouble : public Session {
public:
    void serialize(sl::Message&) const override {}
    SplashScreenUrlValue guestEndSplashScreenUrl() const override
    {
        return SplashScreenUrlValue(Url(sl::Url(std::string("https://acme.example/end.png"))), hx::Point{1, 2}, 7);
    }
};

class SummaryChanges : public hx::delegate::CallBack {
public:
    ~SummaryChanges() override { disconnect_all(); }
    void count() { ++heard; }
    int heard = 0;
};

// Summaries made on a worker with an isolated repository, whose lookups all fail.
class SummaryFromReadModel : public ::testing::Test {
protected:
    SummaryFromReadModel()
    {
        worker.run([this] {
            objects.reset(application::service::DO_Repository::createIsolated_Repository(nullptr));
            objects->localRepository().creator().registerType<LocalComputerWithUser>();
            model = new InquiryRdModelProjectionDouble;
            model->answers.reason = SupporterCreatedSupportCase;
            model->answers.creationTime = DateTime(1700000000, 5);
            model->answers.lastAssignedSessionEndTime = DateTime(1700000900, 0);
            model->answers.chatRecords = recordOf({posting("Ann", "Hallo", DateTime(1700000001, 0))});
            model->answers.historyRecords = recordOf({posting("System", "assigned", DateTime(1700000002, 0))});
            model->answers.company = CompanyAccountNameIdentity("CompanyAccountName~acme");
        });
    }
    ~SummaryFromReadModel() override
    {
        worker.run([this] {
            LocalComputerWithUser::user.reset();
            model.reset();
            objects.reset();
        });
    }

    // The summaries delivered once the queue has turned a few times.
    std::vector<SmartPtr<InquiryAbstractValue>> make()
    {
        std::vector<SmartPtr<InquiryAbstractValue>> delivered;
        bool insideTheCall = false;
        worker.run([&] {
            InquiryAbstractValue::createFrom([&](const SmartPtr<InquiryAbstractValue>& made) { delivered.push_back(made); },
                                             objects.get(), model);
            insideTheCall = !delivered.empty();
        });
        for (int turn = 0; turn < 5; ++turn)
            worker.run([] {});
        EXPECT_FALSE(insideTheCall) << "never delivered inside createFrom";
        return delivered;
    }

    test_support::Worker worker{"summary"};
    std::unique_ptr<application::service::DO_Repository> objects;
    SmartPtr<InquiryRdModelProjectionDouble> model;
};

TEST_F(SummaryFromReadModel, FailedLookupsStillDeliverOnceWhatTheModelAndTheComputerKnow)
{
    worker.run([this] {
        LocalComputerWithUser::user = fromRecord<LoggedOnUser>({{{1}, "Jürgen"}});
        model->mAssignedSession = new ValueSessionDouble;
    });
    const auto delivered = make();
    ASSERT_EQ(delivered.size(), 1u);
    worker.run([&] {
        const InquiryAbstractValue& summary = *delivered.front();
        EXPECT_EQ(summary.clientDisplayName, "Jürgen");
        EXPECT_EQ(summary.reasonOfCreation, SupporterCreatedSupportCase);
        EXPECT_EQ(summary.creationTime, DateTime(1700000000, 5));
        EXPECT_EQ(summary.lastSessionEndTime, DateTime(1700000900, 0));
        EXPECT_EQ(textsOf(summary.chatRecord), textsOf(model->answers.chatRecords));
        EXPECT_EQ(textsOf(summary.historyRecord), textsOf(model->answers.historyRecords));
        EXPECT_EQ(summary.endSplashScreen.number, 7);
        EXPECT_EQ(summary.elapsedSeconds, 0u) << "the session has no time meter";
        EXPECT_FALSE(summary.companyPropertiesSet);
        EXPECT_EQ(summary.companyName, "");
        EXPECT_EQ(summary.companyId, "");
        EXPECT_FALSE(summary.supporterPropertiesSet) << "no supporter assigned";
    });
}

// The summary made after the case let its session go tells that session's end page.
TEST_F(SummaryFromReadModel, ASessionTheCaseHasLetGoStillGivesItsEndPage)
{
    worker.run([this] { model->mLastAssignedSession = new ValueSessionDouble; });
    const auto delivered = make();
    ASSERT_EQ(delivered.size(), 1u);
    worker.run([&] {
        EXPECT_FALSE(model->hasAssignedSession());
        EXPECT_EQ(delivered.front()->endSplashScreen.number, 7);
    });
}

TEST_F(SummaryFromReadModel, SupporterFieldsNameOnlyAnAssignedSupporterAndTheAvatarFollowsTheRole)
{
    struct Case {
        const char* name;
        int32_t role;
        bool assigned;
        const char* avatar;
    };
    for (const Case& c : {Case{"supporter", 2, true, "ann@acme.example"},
                          Case{"supporter admin", 6, true, "ann@acme.example"},
                          Case{"local admin", 1, true, "acme#ann@acme.example"},
                          Case{"local admin among others", 5, true, "acme#ann@acme.example"},
                          Case{"left the case", 1, false, ""}}) {
        SCOPED_TRACE(c.name);
        worker.run([&] {
            model->mAssignedSupporter = c.assigned ? supporterWithRole(c.role) : SmartPtr<Supporter>();
            model->mLastAssignedSupporter = supporterWithRole(c.role);
            model->answers.hasAssignedSupporter = c.assigned;
        });
        const auto delivered = make();
        ASSERT_EQ(delivered.size(), 1u);
        worker.run([&] {
            const InquiryAbstractValue& summary = *delivered.front();
            EXPECT_EQ(summary.supporterPropertiesSet, c.assigned);
            EXPECT_EQ(summary.supporterDisplayName, c.assigned ? "Ann" : "");
            EXPECT_EQ(summary.supporterEmail, c.assigned ? "ann@acme.example" : "");
            EXPECT_EQ(summary.supporterPhone, c.assigned ? "+41 1" : "");
            EXPECT_EQ(summary.supporterAvatarId, c.avatar);
            EXPECT_EQ(summary.clientDisplayName, "") << "nobody logged on here";
            EXPECT_EQ(summary.endSplashScreen.number, 0) << "no session";
        });
    }
}

// The case ends while the supporter's last postings are still on their way: the client's chat
// holds the first two when the summary is made, the rest of the server's record arrives in two
// changes afterwards (with a posting under a key the summary holds already). The summary takes
// them all in order, announces its growth, and keeps nothing that comes after it let the chat go;
// a chat that gives its whole record at every change is read the same way.
TEST_F(SummaryFromReadModel, PostingsArrivingAfterTheCaseEndedReachTheSummaryUntilItLetsTheChatGo)
{
    for (const bool countsArrivals : {true, false}) {
        SCOPED_TRACE(countsArrivals ? "a chat that counts its arrivals" : "a chat that gives its whole record");
        const SmartPtr<test_support::ChatWithRecord> chat(new test_support::ChatWithRecord);
        std::vector<SmartPtr<Posting>> server{posting("Ann", "Anfang", DateTime(1700000001, 0))};
        for (int line = 1; line <= 30; ++line)
            server.push_back(posting("Ann", "Zeile " + std::to_string(line), DateTime(1700000002, line * 51)));
        server.push_back(posting("Ann", "LETZTE", DateTime(1700000004, 0)));
        const auto arrive = [&](std::size_t from, std::size_t to) {
            worker.run([&] {
                for (std::size_t next = from; next < to; ++next)
                    chat->add(server[next]);
                chat->notifyChange();
            });
            for (int turn = 0; turn < 3; ++turn)
                worker.run([] {});
        };
        worker.run([&] {
            chat->countsArrivals = countsArrivals;
            model->mAssignedChat = chat;
        });
        arrive(0, 2);
        worker.run([&] { model->answers.chatRecords = chat->record; });
        const auto delivered = make();
        ASSERT_EQ(delivered.size(), 1u);
        const SmartPtr<InquiryAbstractValue> summary = delivered.front();
        SummaryChanges announced;
        worker.run([&] {
            EXPECT_EQ(summary->chatRecord.size(), 2u);
            summary->getChangeEvent().connect(&announced, &SummaryChanges::count);
        });

        arrive(2, 12);
        worker.run([&] { chat->add(posting("Ann", "anders", server[1]->time)); });
        arrive(12, server.size());
        worker.run([&] {
            EXPECT_EQ(textsOf(summary->chatRecord), textsOf(recordOf(server)));
            EXPECT_EQ(announced.heard, 2);
            summary->stopFollowingChat();
        });
        arrive(0, 0);
        worker.run([&] { chat->add(posting("Ann", "zu spät", DateTime(1700000009, 0))); });
        arrive(0, 0);
        worker.run([&] {
            EXPECT_EQ(summary->chatRecord.size(), server.size());
            EXPECT_EQ(announced.heard, 2);
            model->mAssignedChat.reset();
        });
    }
}

} // namespace
