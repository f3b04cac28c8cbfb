/*
 * Checks how received JSON text becomes a typed call. The text goes through a decoder made for the
 * target's signature: OnRpcSuccess serves answers, while DecodeArgsAndInvokeOnRpc with
 * decodeAndInvokeOnRpc serves calls and adds a success and a failure continuation. The values of
 * the array fill the target's unbound parameters in order. Errors from decoding or from the target
 * are read back from a captured log, by their text and by the place they are logged at.
 */
#include "presentation/ArgCoder.h"
#include "presentation/RefuseUndecodable.h"

#include "log/FullLog.h"
#include "support/ConsoleLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using sl::ArgDecoder;

namespace {

// Derives from CallBack so that a signal can connect to its method.
struct Recorder : hx::delegate::CallBack {
    void onValues(int number, const std::string& text) { calls.push_back(std::to_string(number) + "/" + text); }
    std::vector<std::string> calls;
};

// The search resumes one character after each hit, so overlapping matches would count too.
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A received call: decoded values, then the two continuations.
struct CallOutcome {
    std::vector<std::string> results;
    std::vector<hx::ErrorID> failures;
    // Both continuations capture this object by pointer, so the outcome has to outlive the call it
    // is passed to.
    ArgDecoder::SuccessCallback success() { return [this](const std::string& text) { results.push_back(text); }; }
    ArgDecoder::FailureCallback failure() { return [this](hx::ErrorID code) { failures.push_back(code); }; }
};

} // namespace

TEST(ArgDecoder, AnswerDecoderCallsASignalWithTheValuesInOrder)
{
    Recorder recorder;
    hx::delegate::signal<void(int, const std::string&)> target;
    target.connect(&recorder, &Recorder::onValues);
    auto onAnswer = sl::OnRpcSuccess(target);
    onAnswer(std::string(R"([7,"seven"])"));
    onAnswer(std::string(R"([-1,""])"));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"7/seven", "-1/"}));
}

TEST(ArgDecoder, OnlyTheUnboundParametersOfABinderAreDecoded)
{
    std::vector<std::string> calls;
    boost::function<void(int, const std::string&, double)> function = [&](int n, const std::string& s, double d) {
        calls.push_back(std::to_string(n) + s + std::to_string(static_cast<int>(d)));
    };
    // The binder fixes the last two parameters, which leaves the int for the text to supply: 1
    // from "[1]", then "b" and 2.0 give "1b2".
    auto onAnswer = sl::OnRpcSuccess(hx::delegate::makeABind(function, std::string("b"), 2.0));
    onAnswer(std::string("[1]"));
    EXPECT_EQ(calls, (std::vector<std::string>{"1b2"}));

    // No unbound parameter: called once the text has been read, whatever it holds.
    int bare = 0;
    boost::function<void(int)> counter = [&](int n) { bare += n; };
    // With everything bound there is nothing to decode, so even text that is not JSON triggers the
    // call: 5 is added twice, which makes 10.
    auto onAnyAnswer = sl::OnRpcSuccess(hx::delegate::makeABind(counter, 5));
    onAnyAnswer(std::string(R"({"whatever":[1,2]})"));
    onAnyAnswer(std::string("not json at all"));
    EXPECT_EQ(bare, 10);
}

TEST(ArgDecoder, CallDecoderPassesTheContinuationsToTheTarget)
{
    // The target of a call takes its decoded values first and the two continuations last. It
    // answers by calling one of them, here with "42" for 2 and 40.
    boost::function<void(int, int, const ArgDecoder::SuccessCallback&, const ArgDecoder::FailureCallback&)> add =
        [](int a, int b, const ArgDecoder::SuccessCallback& done, const ArgDecoder::FailureCallback&) {
            done(std::to_string(a + b));
        };
    SmartPtr<ArgDecoder> decoder(new sl::DecodeArgsAndInvokeOnRpc<decltype(add)>(add));
    CallOutcome outcome;
    ArgDecoder::decodeAndInvokeOnRpc("[2,40]", outcome.success(), outcome.failure(), decoder);
    EXPECT_EQ(outcome.results, (std::vector<std::string>{"42"}));
    EXPECT_TRUE(outcome.failures.empty());
}

TEST(ArgDecoder, UndecodableTextsAreLoggedByLengthAndACallIsRefused)
{
    test_support::ConsoleLog log(hx::LogError);
    int targetCalls = 0;
    boost::function<void(int, const std::string&, const ArgDecoder::SuccessCallback&,
                         const ArgDecoder::FailureCallback&)>
        target = [&](int, const std::string&, const ArgDecoder::SuccessCallback&,
                     const ArgDecoder::FailureCallback&) { ++targetCalls; };
    SmartPtr<ArgDecoder> decoder(new sl::DecodeArgsAndInvokeOnRpc<decltype(target)>(target));

    const std::string secret = R"(["user","hunter2")"; // not valid JSON, and it holds a password
    // Four ways to fail: a missing closing bracket, a wrong type for the first value, too few
    // values and an empty text. In each the failure continuation runs exactly once and the target
    // not at all.
    const struct {
        std::string text;
    } cases[] = {{secret}, {R"(["seven","x"])"}, {"[1]"}, {""}};
    for (const auto& c : cases) {
        CallOutcome outcome;
        ArgDecoder::decodeAndInvokeOnRpc(c.text, outcome.success(), outcome.failure(), decoder);
        EXPECT_EQ(outcome.failures, std::vector<hx::ErrorID>{hx::sl_DataContentError}) << c.text;
        EXPECT_TRUE(outcome.results.empty()) << c.text;
    }
    EXPECT_EQ(targetCalls, 0);

    hx::delegate::signal<void(int, const std::string&)> answerTarget;
    Recorder recorder;
    answerTarget.connect(&recorder, &Recorder::onValues);
    // An answer has no failure continuation, so the undecodable text is logged and dropped.
    sl::OnRpcSuccess(answerTarget)(secret);
    EXPECT_TRUE(recorder.calls.empty());

    // A binder over a signal without slots and an empty function are skipped quietly.
    hx::delegate::signal<void(int, const std::string&)> unconnected;
    sl::OnRpcSuccess(hx::delegate::makeABind(unconnected, std::string("x")))(std::string("[3]"));
    sl::OnRpcSuccess(boost::function<void(int)>())(std::string("[3]"));

    const std::string written = log.take();
    EXPECT_EQ(written.find("failed"), std::string::npos) << written;
    // Four refused calls and one dropped answer make 5; the two skipped targets add nothing. Two
    // of the five had the same 17-byte text, so its length appears twice while its content must
    // stay out of the log.
    EXPECT_EQ(occurrences(written, "could not decode a text of "), 5u) << written;
    EXPECT_EQ(occurrences(written, "could not decode a text of " + std::to_string(secret.size()) + " bytes"), 2u);
    EXPECT_EQ(written.find("hunter2"), std::string::npos) << written;
    // Stops at the opening parenthesis, because what follows is the reason, which this test leaves
    // open.
    const std::string first = "could not decode a text of " + std::to_string(secret.size()) + " bytes (";
    EXPECT_EQ(test_support::recordAt(written, "libs/serialization/src/presentation/ArgCoder(19)").substr(0, first.size()),
              first)
        << written;
}

// A target that throws, for an answer or for a call, is logged at the decoding's fixed place, and
// the exception goes no further.
TEST(ArgDecoder, AThrowingTargetIsLoggedAtTheDecodingsSite)
{
    const std::function<void()> throwStd = [] { throw std::runtime_error("kaputt"); };
    // An int carries no message, so the records for this thrower end without a colon and detail.
    const std::function<void()> throwOther = [] { throw 7; };
    const struct {
        const char* name;
        bool call;
        std::function<void()> thrower;
        std::string record;
    } cases[] = {
        {"answer, std::exception", false, throwStd, "the target of a decoded answer failed: kaputt"},
        {"answer, other", false, throwOther, "the target of a decoded answer failed"},
        {"call, std::exception", true, throwStd, "the target of a decoded call failed: kaputt"},
        {"call, other", true, throwOther, "the target of a decoded call failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ConsoleLog log(hx::LogError);
        if (c.call) {
            boost::function<void(int, const ArgDecoder::SuccessCallback&, const ArgDecoder::FailureCallback&)> target =
                [&](int, const ArgDecoder::SuccessCallback&, const ArgDecoder::FailureCallback&) { c.thrower(); };
            SmartPtr<ArgDecoder> decoder(new sl::DecodeArgsAndInvokeOnRpc<decltype(target)>(target));
            CallOutcome outcome;
            ArgDecoder::decodeAndInvokeOnRpc("[1]", outcome.success(), outcome.failure(), decoder);
            // The target failed after decoding had succeeded, so neither continuation runs and the
            // log record is the one trace of it.
            EXPECT_TRUE(outcome.results.empty() && outcome.failures.empty());
        } else {
            boost::function<void(int)> target = [&](int) { c.thrower(); };
            sl::OnRpcSuccess(target)(std::string("[1]"));
        }
        EXPECT_EQ(test_support::recordAt(log.stop(), "libs/serialization/src/presentation/ArgCoder(19)"), c.record);
    }
}

TEST(ArgDecoder, AnAnswerThatMustBeReadRefusesAnUndecodableTextInsteadOfDroppingIt)
{
    test_support::ConsoleLog log(hx::LogError);
    const struct {
        std::string text;
        std::vector<int> values;
        std::vector<hx::ErrorID> failures;
    } cases[] = {{"[4]", {4}, {}},
                 {R"(["four"])", {}, {hx::sl_DataContentError}},
                 {"[4", {}, {hx::sl_DataContentError}},
                 {"{}", {}, {hx::sl_DataContentError}}};
    for (const auto& c : cases) {
        std::vector<int> values;
        std::vector<hx::ErrorID> failures;
        const boost::function<void(int)> target = [&](int value) { values.push_back(value); };
        const boost::function<void(hx::ErrorID)> refused = [&](hx::ErrorID error) { failures.push_back(error); };
        // Pairs the target with a refusal handler, and one of the two runs per text. "{}" is valid
        // JSON but no array, so it is refused as well.
        sl::OnRpcSuccess(sl::refuseUndecodable(target, refused))(c.text);
        EXPECT_EQ(values, c.values) << c.text;
        EXPECT_EQ(failures, c.failures) << c.text;
    }
    // An answer without values must still be an array.
    std::vector<std::string> seen;
    const boost::function<void()> agreed = [&] { seen.push_back("agreed"); };
    const boost::function<void(hx::ErrorID)> refused = [&](hx::ErrorID error) { seen.push_back(std::to_string(error)); };
    // The last text opens 100000 arrays and closes none: reading it must end in a refusal and not
    // exhaust the stack.
    for (const std::string& text : std::vector<std::string>{"[]", "[\"yes", "yes", std::string(100000, '[')})
        sl::OnRpcSuccess(sl::refuseUndecodable(agreed, refused))(text);
    EXPECT_EQ(seen, (std::vector<std::string>{"agreed", "100002", "100002", "100002"}));
    // Three refused texts from the table above and three from this loop; "[4]" and "[]" leave no
    // record.
    EXPECT_EQ(occurrences(log.take(), "could not decode a text of "), 6u);
    // A text that is no array is recorded at the place of every other decoding.
    sl::OnRpcSuccess(sl::refuseUndecodable(agreed, refused))(std::string("yes"));
    EXPECT_EQ(test_support::recordAt(log.stop(), "libs/serialization/src/presentation/ArgCoder(19)"),
              "could not decode a text of 3 bytes (no array)");
}
