// The page stack that takes its size from its current page: the hidden pages are never asked for
// their sizes, the stack's hints follow the page that comes to the front, and the layout around
// it measures again when that happens.
#include "presentation/UI/CurrentPageStack.h"

#include "private/MelkoApplication.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A page of a fixed size hint that counts how often it is asked for it.
class MeasuredPage : public QWidget {
public:
    MeasuredPage(QSize hint, QSize minimum) : mHint(hint), mMinimum(minimum) {}
    QSize sizeHint() const override
    {
        ++asked;
        return mHint;
    }
    QSize minimumSizeHint() const override
    {
        ++asked;
        return mMinimum;
    }
    mutable int asked = 0;

private:
    QSize mHint, mMinimum;
};

// The test's own application, made and ended with it as the client's other fixtures make
// theirs: one kept beyond the test would stand beside the next test's, which Qt does not allow.
struct TestApplication {
    TestApplication() { hx::MelkoApplication::GetDynamicSingletonPtr("current_page_stack_test"); }
    ~TestApplication() { hx::MelkoApplication::ReleaseSingleton(); }
};

class CurrentPageStackTest : public ::testing::Test {
protected:
    CurrentPageStackTest()
    {
        stack = new CurrentPageStack(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        stack->addWidget(small);
        stack->addWidget(large);
    }

    TestApplication application;
    QWidget window;
    CurrentPageStack* stack = nullptr;
    MeasuredPage* small = new MeasuredPage(QSize(120, 40), QSize(60, 20));
    MeasuredPage* large = new MeasuredPage(QSize(300, 200), QSize(200, 150));
};

TEST_F(CurrentPageStackTest, TheHiddenPageIsNotMeasuredWhenTheWindowIsShownAndLaidOut)
{
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(stack->sizeHint(), QSize(120, 40));
    EXPECT_EQ(stack->minimumSizeHint(), QSize(60, 20));
    EXPECT_GT(small->asked, 0);
    EXPECT_EQ(large->asked, 0);
}

TEST_F(CurrentPageStackTest, ThePageThatComesToTheFrontSetsTheHintsAndTheLayoutAroundFollows)
{
    window.show();
    QApplication::processEvents();
    stack->setCurrentWidget(large);
    QApplication::processEvents();
    EXPECT_EQ(stack->sizeHint(), QSize(300, 200));
    EXPECT_EQ(stack->minimumSizeHint(), QSize(200, 150));
    EXPECT_EQ(window.layout()->minimumSize(), QSize(200, 150));
    EXPECT_GE(window.width(), 200);
    EXPECT_GE(window.height(), 150);
}

TEST_F(CurrentPageStackTest, MarginsAndIgnoredDirectionsCountAsInAPlainStack)
{
    stack->setContentsMargins(3, 4, 5, 6);
    EXPECT_EQ(stack->sizeHint(), QSize(128, 50));
    EXPECT_EQ(stack->minimumSizeHint(), QSize(68, 30));
    small->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    EXPECT_EQ(stack->sizeHint(), QSize(8, 50));

    CurrentPageStack empty;
    empty.setContentsMargins(1, 2, 3, 4);
    EXPECT_EQ(empty.sizeHint(), QSize(4, 6));
    EXPECT_FALSE(empty.hasHeightForWidth());
    EXPECT_EQ(empty.heightForWidth(100), -1);
}

// A wrapping text is as high as its lines at the width it gets, with the margins around it.
TEST_F(CurrentPageStackTest, TheHeightForAWidthIsThatOfTheCurrentPage)
{
    auto* text = new QLabel(QString("word ").repeated(60));
    text->setWordWrap(true);
    stack->insertWidget(0, text);
    stack->setCurrentWidget(text);
    stack->setContentsMargins(0, 2, 0, 3);
    ASSERT_TRUE(stack->hasHeightForWidth());
    EXPECT_EQ(stack->heightForWidth(200), text->heightForWidth(200) + 5);
    EXPECT_GT(stack->heightForWidth(100), stack->heightForWidth(400));
    stack->setCurrentWidget(small);
    EXPECT_FALSE(stack->hasHeightForWidth());
}

} // namespace
