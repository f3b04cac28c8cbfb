// The chat panel showing a record of 1,000 and of 10,000 postings after binding, and appending
// one posting to it, beside a QTextBrowser that appends the same message HTML into one document
// (the goal: within three times the reference's time); one posting stamped a little before the
// last shown one arriving (the goal: within a few times an appended one, however long the
// chat). The unread count over 5,000 postings beside one pass with a hash set. Offscreen;
// postings alternate between two authors every three postings and change minute with every
// posting, as a lively chat does. On a shown panel: a posting of 2,000,000 characters without a
// break arriving (the goal: well under a second), and a flood of 1,000 and 3,000 postings of
// another author within one minute arriving one by one into one entry (the goal: the time per
// posting stays flat as the entry grows). A long word and as many characters of words pasted
// into the input with a key behind them. Keys typed into a text field holding 100,000 and
// 1,000,000 characters of short lines, with the field's wrap by runs and without it.
#include "domainmodel/user/LoggedOnUser.h"
#include "presentation/UI/MultiLineInput.h"
#include "presentation/UI/UnbrokenRuns.h"
#include "presentation/chat/ChatCounter.h"
#include "presentation/chat/ChatDisplayText.h"
#include "presentation/chat/SingleChatView.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/ChatWithRecord.h"
#include "support/InquiryRdModelProjectionDouble.h"
#include "tools/HtmlSnippets.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBrowser>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>

namespace {

using application::dm::ChatRecord;
using application::dm::Posting;

QApplication& chatBenchApplication()
{
    static int argc = 1;
    static char name[] = "chat panels bench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication application(argc, argv);
    return application;
}

SmartPtr<Posting> benchPosting(int number)
{
    SmartPtr<Posting> made(new Posting);
    made->senderName = (number / 3) % 2 ? "Bo Berater" : "Kim Kunde";
    made->senderIdentity = application::dm::UserIdentity("User~" + made->senderName);
    made->time = application::dm::DateTime(1394014500 + 60 * number, 0);
    made->postType = application::dm::CHAT;
    made->text = "Nachricht " + std::to_string(number) + " mit etwas Text (coffee) :-)";
    made->tokens = {"-1"};
    return made;
}

ChatRecord benchRecord(int postings)
{
    ChatRecord record;
    for (int number = 0; number < postings; ++number) {
        const SmartPtr<Posting> one = benchPosting(number);
        record[{one->time, one->senderName}] = one;
    }
    return record;
}

// A panel, its case and the store, as the in-session view binds them.
struct BoundPanel {
    BoundPanel()
    {
        objects.reset(application::service::DO_Repository::createIsolated_Repository(&services));
        me->alias("Kim Kunde");
        panel.resize(420, 560);
    }
    void bind()
    {
        panel.bindDataForClientWithInput(*objects, SmartPtr<application::dm::InquiryRdModelProjection>(model.get()),
                                         SmartPtr<application::dm::User>(me.get()));
    }
    // Bound over a record of that many postings.
    void bindOver(int postings)
    {
        model->answers.chatRecords = benchRecord(postings);
        bind();
    }
    // The posting joins the chat's record, and the panel hears of it.
    void arrive(const SmartPtr<Posting>& posting)
    {
        model->answers.chatRecords[{posting->time, posting->senderName}] = posting;
        panel.updateView();
    }
    QApplication& application = chatBenchApplication(); // before the panel
    service::ServiceRepository services;
    std::unique_ptr<application::service::DO_Repository> objects;
    SmartPtr<application::dm::LoggedOnUser> me{new application::dm::LoggedOnUser};
    SmartPtr<test_support::InquiryRdModelProjectionDouble> model{new test_support::InquiryRdModelProjectionDouble};
    SingleChatView panel;
};

// Bound and shown, as a panel whose postings are laid out at once.
std::unique_ptr<BoundPanel> shownBoundPanel()
{
    auto bound = std::make_unique<BoundPanel>();
    bound->bind();
    bound->panel.show();
    return bound;
}

// Lets the panel go outside the timing, its deferred deletions with it.
void releaseUntimed(benchmark::State& state, std::unique_ptr<BoundPanel>& bound)
{
    state.PauseTiming();
    bound.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
}

QString benchHtml(const Posting& posting)
{
    return QString::fromStdString(tools::color(0x4f4e52, chat_display::messageHtml(posting.postingText(), true).toStdString()));
}

void BM_PanelShowsRecordAfterBinding(benchmark::State& state)
{
    const ChatRecord record = benchRecord(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto bound = std::make_unique<BoundPanel>();
        bound->model->answers.chatRecords = record;
        state.ResumeTiming();
        bound->bind();
        releaseUntimed(state, bound);
    }
}
BENCHMARK(BM_PanelShowsRecordAfterBinding)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TextBrowserShowsRecord(benchmark::State& state)
{
    chatBenchApplication();
    const ChatRecord record = benchRecord(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QTextBrowser browser;
        browser.resize(420, 560);
        for (const auto& entry : record)
            browser.insertHtml("<br/>" + benchHtml(*entry.second));
    }
}
BENCHMARK(BM_TextBrowserShowsRecord)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PanelAppendsOnePosting(benchmark::State& state)
{
    const int postings = static_cast<int>(state.range(0));
    BoundPanel bound;
    bound.bindOver(postings);
    int next = postings;
    for (auto _ : state) {
        bound.arrive(benchPosting(next++));
    }
}
BENCHMARK(BM_PanelAppendsOnePosting)->Arg(1000)->Arg(10000)->Iterations(50)->Unit(benchmark::kMicrosecond);

// The other side's clock runs a fraction of a second behind: after each posting appended
// (untimed), the other author's answer arrives stamped 400 ms before it.
void BM_PanelPlacesOnePostingBeforeTheLast(benchmark::State& state)
{
    const int postings = static_cast<int>(state.range(0));
    BoundPanel bound;
    bound.bindOver(postings);
    int next = postings;
    for (auto _ : state) {
        state.PauseTiming();
        const SmartPtr<Posting> appended = benchPosting(next);
        bound.arrive(appended);
        const SmartPtr<Posting> late = benchPosting(next + 3); // by the other author
        next += 6;
        late->time = appended->time;
        late->time.substractMs(400);
        state.ResumeTiming();
        bound.arrive(late);
    }
}
BENCHMARK(BM_PanelPlacesOnePostingBeforeTheLast)->Arg(1000)->Arg(10000)->Iterations(50)->Unit(benchmark::kMicrosecond);

void BM_TextBrowserAppendsOnePosting(benchmark::State& state)
{
    chatBenchApplication();
    const int postings = static_cast<int>(state.range(0));
    QTextBrowser browser;
    browser.resize(420, 560);
    for (const auto& entry : benchRecord(postings))
        browser.insertHtml("<br/>" + benchHtml(*entry.second));
    int next = postings;
    for (auto _ : state)
        browser.insertHtml("<br/>" + benchHtml(*benchPosting(next++)));
}
BENCHMARK(BM_TextBrowserAppendsOnePosting)->Arg(1000)->Arg(10000)->Iterations(50)->Unit(benchmark::kMicrosecond);

void BM_PanelShowsOverlongPosting(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto bound = shownBoundPanel();
        SmartPtr<Posting> overlong = benchPosting(3);
        overlong->text = std::string(static_cast<size_t>(state.range(0)), 'B');
        state.ResumeTiming();
        bound->arrive(overlong);
        releaseUntimed(state, bound);
    }
}
BENCHMARK(BM_PanelShowsOverlongPosting)->Arg(2000000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PanelShowsFloodInOneMinute(benchmark::State& state)
{
    const int postings = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto bound = shownBoundPanel();
        state.ResumeTiming();
        for (int number = 0; number < postings; ++number) {
            SmartPtr<Posting> one = benchPosting(3);
            one->time = application::dm::DateTime(1394014500 + number / 100, static_cast<uint32_t>(number % 100) * 10);
            bound->arrive(one);
        }
        releaseUntimed(state, bound);
    }
}
BENCHMARK(BM_PanelShowsFloodInOneMinute)->Arg(1000)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A text pasted into the input of a shown panel, and a key typed behind it: a word of that many
// characters without a break, and as many characters of short words (the goal: the word costs
// about what the words do, the time per character flat as the text grows).
void BM_InputTakesPasteAndKey(benchmark::State& state)
{
    const bool unbroken = state.range(1) != 0;
    const QString text = unbroken ? QString(static_cast<int>(state.range(0)), 'W')
                                  : QString("ab ").repeated(static_cast<int>(state.range(0)) / 3);
    for (auto _ : state) {
        state.PauseTiming();
        auto bound = shownBoundPanel();
        MultiLineInput* input = bound->panel.chatInput();
        input->setFocus();
        state.ResumeTiming();
        input->insertPlainText(text);
        input->insertPlainText("a");
        QCoreApplication::processEvents();
        releaseUntimed(state, bound);
    }
}
BENCHMARK(BM_InputTakesPasteAndKey)
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One key typed into the middle of a shown field holding that many characters of short lines,
// with the field's wrap by runs (range 1) and as Qt alone lays it out (the goal: the wrap by runs
// adds little to Qt's own time per key, and that little does not grow with the text).
void BM_FieldTakesKeyAmongManyLines(benchmark::State& state)
{
    chatBenchApplication();
    const QString line = "Zeile mit etwas Text\n";
    QPlainTextEdit field;
    field.resize(420, 300);
    if (state.range(1) != 0)
        text_runs::wrapAnywhereWhileRunsAreLong(field);
    field.setPlainText(line.repeated(static_cast<int>(state.range(0)) / line.size()));
    field.show();
    QTextCursor middle(field.document()->findBlockByNumber(field.document()->blockCount() / 2));
    field.setTextCursor(middle);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        field.insertPlainText("a");
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_FieldTakesKeyAmongManyLines)
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

void BM_CounterCountsRecord(benchmark::State& state)
{
    chatBenchApplication();
    service::ServiceRepository services;
    std::unique_ptr<application::service::DO_Repository> objects(
        application::service::DO_Repository::createIsolated_Repository(&services));
    SmartPtr<test_support::ChatWithRecord> chat(new test_support::ChatWithRecord);
    chat->record = benchRecord(static_cast<int>(state.range(0)));
    SmartPtr<application::dm::LoggedOnUser> me(new application::dm::LoggedOnUser);
    for (auto _ : state) {
        auto counter = ChatCounter::create(*objects, SmartPtr<application::dm::Chat>(chat.get()),
                                           SmartPtr<application::dm::User>(me.get()));
        counter->updateModel();
        benchmark::DoNotOptimize(counter->size());
    }
}
BENCHMARK(BM_CounterCountsRecord)->Arg(5000)->Iterations(3)->Unit(benchmark::kMillisecond);

// A counter following a chat into which 1,000 and 3,000 postings arrive one by one, a counting
// run after each, as a flood of short lines brings them. The goal: a run judges the new posting
// alone, so that the 3,000 take far less than nine times the 1,000; what stays is the copy of
// the record that each run reads.
void BM_CounterFollowsFloodOneByOne(benchmark::State& state)
{
    chatBenchApplication();
    service::ServiceRepository services;
    std::unique_ptr<application::service::DO_Repository> objects(
        application::service::DO_Repository::createIsolated_Repository(&services));
    const ChatRecord flood = benchRecord(static_cast<int>(state.range(0)));
    SmartPtr<application::dm::LoggedOnUser> me(new application::dm::LoggedOnUser);
    for (auto _ : state) {
        state.PauseTiming();
        SmartPtr<test_support::ChatWithRecord> chat(new test_support::ChatWithRecord);
        auto counter = ChatCounter::create(*objects, SmartPtr<application::dm::Chat>(chat.get()),
                                           SmartPtr<application::dm::User>(me.get()));
        state.ResumeTiming();
        for (const auto& entry : flood) {
            chat->add(entry.second);
            counter->updateModel();
        }
        benchmark::DoNotOptimize(counter->size());
    }
}
BENCHMARK(BM_CounterFollowsFloodOneByOne)->Arg(1000)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HashSetCountsRecord(benchmark::State& state)
{
    const ChatRecord record = benchRecord(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unordered_set<std::string> unread;
        for (const auto& entry : record)
            if (entry.second->senderName != "Kim Kunde")
                unread.insert(entry.second->time.toISO8601_w_MS() + entry.second->senderName +
                              entry.second->postingText());
        benchmark::DoNotOptimize(unread.size());
    }
}
BENCHMARK(BM_HashSetCountsRecord)->Arg(5000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
