// Every test of the client's program ends without a Qt application. The client makes one
// application per run, and its fixtures make and end one per test: one kept beyond its test
// stands beside the next test's, which Qt does not allow. Qt then keeps the first one's private
// data as its own, and the gesture manager that a later test's scroll area makes is stored there
// but owned by that test's application; once that application ends, every later widget's end reads
// the freed manager, and a run of the whole program crashes far from the test that kept it.
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class NoApplicationOutlivesItsTest : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& test) override
    {
        if (QCoreApplication::instance())
            ADD_FAILURE() << test.test_suite_name() << "." << test.name() << " left its Qt application alive";
    }
};

[[maybe_unused]] const bool cListening = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new NoApplicationOutlivesItsTest);
    return true;
}();

} // namespace
