// The main window and the terms dialog offscreen: the content area holds one view the window
// never owns, company branding with its fall-backs, the greyed content while the connection has
// failed, closing, the window height events, the settings flow with the growing pause after
// wrong settings passwords, the confirmation hook per logged-on user, and the terms dialog's
// text, links and closing. The current-events strip: its pages per event, the connection line
// while not online and the five-second hold after it, on the stepped test clock. Screenshots of
// all of them under Xvfb with openbox.
#include "app_elements/SharedAppElements.h"
#include "doubles/ConfigurationDouble.h"
#include "domainmodel/values/ProductRole.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/online/DesiredConnection.h"
#include "presentation/UI/AGBs.h"
#include "presentation/UI/AGBsForm.h"
#include "presentation/UI/ConnectionStateView.h"
#include "presentation/UI/CurrentEventsView.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/WrongPasswordPause.h"
#include "private/MelkoApplication.h"
#include "private/PerformSleep.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "startup/Applet/AppEvent.h"
#include "support/ClientViewDoubles.h"
#include "support/LocalComputerDouble.h"
#include "support/UserDoubles.h"
#include "support/ClientObjectsTest.h"
#include "support/FocusEdge.h"
#include "support/InterfaceFonts.h"
#include "support/ViewTurns.h"
#include "support/SettledGrab.h"
#include "support/SteppedTimer.h"
#include "support/TitleBarOnScreen.h"
#include "support/WindowManagerRerun.h"
#include "time/TestClock.h"
#include "time/TimeOutTimer.h"
#include "LibraryLifetime.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using application::AppEvent;
using application::dm::CompanyAccount;

// Two process-wide switches pair the tests that need a real X display. A parent test hands the
// variable's name and a child test's name to rerunUnderWindowManager. With the variable set, the
// parent test skips itself, so the child run cannot start another one. Without it the child test
// skips, so an ordinary offscreen run passes over it.
const char* const cClientViewsScreenshotChild = "MELKO_CLIENT_VIEWS_SCREENSHOT_CHILD";
const char* const cClientViewsSmallScreenChild = "MELKO_CLIENT_VIEWS_SMALL_SCREEN_CHILD";

using test_support::ConnectionDouble;
using test_support::serveTurns;
using test_support::serveUntil;

// Tests drive the window from two sides: by posting application events on the bus, and by changing
// the doubles the base fixture keeps in the object repository. Both need turns of the event loop
// before the window shows the effect, so a change made directly on a double is followed by
// serveTurns().
class ClientViewsTest : public test_support::ClientObjectsTest {
protected:
    ClientViewsTest() : ClientObjectsTest("client views test") {}

    std::unique_ptr<MainView> makeWindow()
    {
        // The window gets references to the repository and the bus, so both must outlive it.
        // Windows are locals of the test bodies and therefore go before the fixture's members do.
        std::unique_ptr<MainView> window(new MainView(*objects, bus, nullptr));
        // Work queued while the window was being built runs here, so a test's first expectation
        // sees a settled window.
        serveTurns();
        return window;
    }

    // Looks through the whole tree below the window by object name and yields null when the name
    // or the type W does not match. Most callers use the result without a check, so renaming a
    // widget in the form crashes these tests rather than failing them politely.
    template <class W> W* child(MainView& window, const char* name) { return window.findChild<W*>(name); }
    // Without blanks, as the style-sheet tools may write a value with or without one.
    QString sheetOf(MainView& window, const char* name)
    {
        // Expected fragments have to be written without blanks too, as in
        // "hover{color:rgb(240,170,0)". A widget without a style sheet gives an empty string,
        // which contains none of them.
        return child<QWidget>(window, name)->styleSheet().remove(' ');
    }

    void post(const application::AppEventPtr& event)
    {
        // The event reaches the window through the event loop, not within this call. Serving turns
        // here lets a test check the result on its next line.
        poster.post2EventBus(event);
        serveTurns();
    }

    // The bus is declared before the endpoint that points to it: members are destroyed in reverse
    // order, so the endpoint goes while its bus still exists.
    application::EventBus bus{50};
    application::EventBusEndpoint poster{&bus, 20};
};

// ---- main window ----

TEST_F(ClientViewsTest, TheWindowIsBuiltAsItsFormSays)
{
    auto window = makeWindow();
    EXPECT_EQ(window->windowTitle(), "quvenal 15.0 Varnisk");
    EXPECT_EQ(window->size(), QSize(340, 580));
    EXPECT_EQ(child<QFrame>(*window, "HeaderFrame")->maximumHeight(), 52);
    EXPECT_EQ(child<QWidget>(*window, "widgetCurrentEvents")->maximumHeight(), 42);
    EXPECT_EQ(child<QFrame>(*window, "FooterFrame")->maximumHeight(), 20);
    EXPECT_EQ(child<QLabel>(*window, "labelProductName")->text(), "quvenal Support 15.0");
    EXPECT_EQ(child<QPushButton>(*window, "pushButtonHelp")->text(), "Hilfe");
    EXPECT_EQ(child<QPushButton>(*window, "pushButtonHelp")->toolTip(), "Öffnet die Hilfe im Browser");
    EXPECT_EQ(child<QPushButton>(*window, "pushButtonSettings")->toolTip(), "Öffnet das Einstellungsmenü");
    // An empty stacked widget has the index -1: a fresh window shows no view until one is added.
    EXPECT_EQ(child<QStackedWidget>(*window, "MainStackedWidget")->currentIndex(), -1);
    // The mask leaves just the two button hints to compare: the minimise hint must be set and the
    // maximise hint must not. Other window flags do not matter here.
    EXPECT_EQ(window->windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint),
              Qt::WindowMinimizeButtonHint);
    // The 114 pixels are the fixed rows around the content: 52 for the header, 42 for the current
    // events and 20 for the footer. Whoever changes one of these heights has to change this sum as
    // well.
    EXPECT_EQ(window->sizeHint().height(), child<QStackedWidget>(*window, "MainStackedWidget")->sizeHint().height() + 114);
}

// Views are passed as raw pointers while a unique_ptr of the test keeps owning them, as the states
// do in the program. The test covers the three ways a view can leave: replaced by another one,
// destroyed by its owner, and outliving the window.
TEST_F(ClientViewsTest, TheContentAreaHoldsOnlyTheNewestViewAndNeverOwnsOne)
{
    auto window = makeWindow();
    auto* stack = child<QStackedWidget>(*window, "MainStackedWidget");
    std::unique_ptr<QWidget> first(new QWidget);
    window->addContentWidget(first.get());
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->currentWidget(), first.get());

    std::unique_ptr<QWidget> second(new QWidget);
    window->addContentWidget(second.get());
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->currentWidget(), second.get());
    // Without a parent the view is deleted by its owner alone. Had it stayed a child of the stack,
    // Qt would delete it a second time together with the window.
    EXPECT_EQ(first->parent(), nullptr) << "the replaced view is its state's again";

    second.reset(); // its owner destroys it: it leaves the stack by itself
    EXPECT_EQ(stack->count(), 0);
    std::unique_ptr<QWidget> third(new QWidget);
    window->addContentWidget(third.get());
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->currentWidget(), third.get());
    // Destroying a widget deletes its children, so the window has to release the shown view first.
    // If it did not, the unique_ptr would free the view again at the end of the test.
    window.reset();
    EXPECT_EQ(third->parent(), nullptr) << "the shown view outlives the window: its state destroys it";
}

TEST_F(ClientViewsTest, HidingTheSettingsButtonHidesItsLineButNotTheHelp)
{
    auto window = makeWindow();
    // A child of a hidden window reports isVisible() as false whatever its own state is. Without
    // showing the window, the two checks for hidden widgets would pass without proving anything.
    window->show();
    window->hideSettingsButton();
    EXPECT_FALSE(child<QPushButton>(*window, "pushButtonSettings")->isVisible());
    EXPECT_FALSE(child<QFrame>(*window, "lineBeforeSettings")->isVisible());
    EXPECT_TRUE(child<QPushButton>(*window, "pushButtonHelp")->isVisible());
    window->showSettingsButton();
    EXPECT_TRUE(child<QPushButton>(*window, "pushButtonSettings")->isVisible());
}

// One company account and the colours the window must show for it. The text colour is read only
// when a background is given.
struct BrandingCase {
    const char* name;
    // Null stands for an event that carries a null account, which is different from an account
    // with unusable colours.
    const char* background; // null: no company account
    const char* text;
    const char* shownBackground;
    const char* shownText;
};

// The two colours are accepted or refused as a pair. In the case with the style rule the text
// colour #ffffff is well formed, yet the text also falls back to #eaeaea, because light text on an
// unknown background might not be readable. A colour has to be # and six digits, so #fff is
// refused as well.
TEST_F(ClientViewsTest, HeaderAndFooterTakeTheCompanysColoursOnlyWhenTheyAreTwoDistinctHexColours)
{
    const BrandingCase cases[] = {
        {"no account", nullptr, nullptr, "#393a42", "#eaeaea"},
        {"own colours", "#102030", "#fafbfc", "#102030", "#fafbfc"},
        {"equal colours", "#ffffff", "#ffffff", "#393a42", "#eaeaea"},
        {"a style rule as colour", "red; image: url(/etc/x)", "#ffffff", "#393a42", "#eaeaea"},
        {"short form", "#fff", "#000000", "#393a42", "#eaeaea"},
    };
    for (const BrandingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case starts from the default colours, so a fall-back cannot be
        // mistaken for colours left over from the case before.
        auto window = makeWindow();
        // Stays null when the case has no background, and is posted that way.
        SmartPtr<CompanyAccount> account;
        if (c.background) {
            account = new CompanyAccount;
            account->guestModulColor(c.background);
            account->guestModulTextColor(c.text);
        }
        post(AppEvent<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<CompanyAccount>>::create(account));
        const QString background = QString("background-color:%1").arg(c.shownBackground);
        EXPECT_TRUE(sheetOf(*window, "HeaderFrame").contains(background)) << sheetOf(*window, "HeaderFrame").toStdString();
        EXPECT_TRUE(sheetOf(*window, "FooterFrame").contains(background));
        // "color:" is also the end of "background-color:", so this search tells text from
        // background only while the two shown colours of a case differ. Keep them different when
        // adding cases.
        for (const char* name : {"labelCompanyName", "pushButtonHelp", "lineBeforeSettings", "labelVersion",
                                 "labelProductName"})
            EXPECT_TRUE(sheetOf(*window, name).contains(QString("color:%1").arg(c.shownText))) << name;
        EXPECT_TRUE(sheetOf(*window, "pushButtonHelp").contains("hover{color:rgb(240,170,0)"))
            << "the help button keeps its accent on hover";
    }
}

// The label holds either a text or a picture, since a QLabel drops the one when it is given the
// other. Three steps are checked: no account yet, an account with a name, and a null account that
// brings the picture back.
TEST_F(ClientViewsTest, TheCompanyNameShowsWhileAnAccountIsHeldAndTheProductLineOtherwise)
{
    auto window = makeWindow();
    auto* name = child<QLabel>(*window, "labelCompanyName");
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_FALSE(name->pixmap(Qt::ReturnByValue).isNull()) << "the product line in place of a name";

    SmartPtr<CompanyAccount> account(new CompanyAccount);
    // The explicit length keeps the NUL inside the string: 18 characters up to and including
    // "</b>", the NUL itself, and 6 for "hidden" make 25. Without the length the string would end
    // at the NUL by itself and the test would not reach the window's own cut.
    account->namedByUser(std::string("Muster <b>GmbH</b>\0hidden", 25));
    post(AppEvent<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<CompanyAccount>>::create(account));
    EXPECT_EQ(name->text(), "Muster <b>GmbH</b>") << "up to the first NUL";
    EXPECT_EQ(name->textFormat(), Qt::PlainText) << "a company's name is never rich text";

    post(AppEvent<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<CompanyAccount>>::create(account));
    EXPECT_EQ(name->text(), "Muster <b>GmbH</b>") << "the same account again changes nothing";

    // A null account is how the bus says that no company is known any more. The event is still
    // sent, only its payload is empty.
    post(AppEvent<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<CompanyAccount>>::create(SmartPtr<CompanyAccount>()));
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_FALSE(name->pixmap(Qt::ReturnByValue).isNull());
}

// A name longer than the header is shortened to the room beside the logo and the buttons: the
// window's page stays 340 wide, with the help and settings buttons and the page's content
// inside it, whether the settings button shows or not.
TEST_F(ClientViewsTest, ALongCompanyNameIsShortenedAndTheWindowsPageKeepsItsWidth)
{
    const test_support::InterfaceFonts fonts;
    auto window = makeWindow();
    // Declared after the window and so destroyed before it; the view then leaves the stack on its
    // own while the window still exists.
    QWidget content;
    window->addContentWidget(&content);
    // Widths are compared below, and these are reliable only once the window has been shown and
    // its layout has run.
    window->show();
    SmartPtr<CompanyAccount> account(new CompanyAccount);
    account->namedByUser("Müller & Söhne Gebäudetechnik und Fernwartung GmbH");
    post(AppEvent<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<CompanyAccount>>::create(account));
    auto* name = child<QLabel>(*window, "labelCompanyName");
    // The precondition of the test: a name that fitted would never be shortened. It also shows
    // that text() still returns the whole name, so the shortening has to be looked for in the
    // label's width.
    ASSERT_GT(name->fontMetrics().horizontalAdvance(name->text()), 340) << "longer than the window is wide";
    for (bool settingsShown : {true, false}) {
        SCOPED_TRACE(settingsShown ? "with the settings button" : "without it");
        settingsShown ? window->showSettingsButton() : window->hideSettingsButton();
        serveTurns();
        EXPECT_EQ(child<QWidget>(*window, "page")->width(), 340);
        EXPECT_EQ(content.width(), 340);
        // The rightmost button of the header is the settings button, or the help button when the
        // settings button is hidden. Its right edge must lie at 340 - 15 = 325 in either case; a
        // label that claimed its full text width would push it outwards.
        const QWidget* last = settingsShown ? child<QWidget>(*window, "pushButtonSettings")
                                            : child<QWidget>(*window, "pushButtonHelp");
        EXPECT_EQ(last->mapTo(window.get(), QPoint(last->width(), 0)).x(), 340 - 15) << "the header's right margin";
        EXPECT_LT(name->width(), name->fontMetrics().horizontalAdvance(name->text()));
    }
}

// Greying needs an error together with a state that is not online, and only being online without
// an error lifts it again in this sequence. Connecting without an error in between leaves the
// content disabled, so it does not flicker between two attempts.
TEST_F(ClientViewsTest, TheContentIsGreyedOutWhileTheConnectionHasAnErrorUntilItIsOnline)
{
    auto window = makeWindow();
    auto* stack = child<QStackedWidget>(*window, "MainStackedWidget");
    EXPECT_TRUE(stack->isEnabled());

    connection->set(application::dm::CONNECTING, hx::ErrorID(100210));
    serveTurns();
    EXPECT_FALSE(stack->isEnabled());
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(stack->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.6);
    // Every retry with an error keeps the one dimming: a new effect each time made it blink.
    connection->set(application::dm::OFFLINE, hx::ErrorID(100210));
    serveTurns();
    // Compares the pointers: the effect must be the same object, not merely one with the same
    // opacity.
    EXPECT_EQ(stack->graphicsEffect(), effect);

    connection->set(application::dm::CONNECTING, hx::NoError);
    serveTurns();
    EXPECT_FALSE(stack->isEnabled()) << "connecting without an error changes nothing";

    connection->set(application::dm::ONLINE, hx::NoError);
    serveTurns();
    EXPECT_TRUE(stack->isEnabled());
    EXPECT_EQ(stack->graphicsEffect(), nullptr);
}

// The greyed content cannot hold the keyboard; once the connection is back, the field the person
// was typing into has it again, so that his next keys do not go nowhere.
TEST_F(ClientViewsTest, TheFocusGoesBackIntoTheContentOnceTheConnectionIsOnlineAgain)
{
    auto window = makeWindow();
    QWidget view;
    // A first field that is not the one typed into. If the window simply focused the first field
    // of the view, the focus would land here and the test would fail.
    new QLineEdit(&view);
    auto* typedInto = new QLineEdit(&view);
    window->addContentWidget(&view);
    window->show();
    // QApplication::focusWidget() is null unless one of the application's windows is active, and
    // offscreen there is no window manager that would activate one. The other focus tests need
    // this call for the same reason.
    QApplication::setActiveWindow(window.get());
    typedInto->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), typedInto);

    connection->set(application::dm::OFFLINE, hx::ErrorID(100210));
    serveTurns();
    // The field is disabled through its parent, the stack. Qt takes the keyboard focus from a
    // widget that becomes disabled, which is why the window has to remember the field itself.
    ASSERT_FALSE(typedInto->isEnabled());
    connection->set(application::dm::ONLINE, hx::NoError);
    serveTurns();
    EXPECT_EQ(QApplication::focusWidget(), typedInto);
    // The window goes first and hands the view back without a parent; the view is a local object,
    // so it must not be deleted as a child of the window.
    window.reset();
}

// The focus goes back only to the field the person left when the content was greyed: not to one
// of an earlier grey-out when he had left none, nor over a field outside the content that he
// went to meanwhile, nor to a field hidden meanwhile.
TEST_F(ClientViewsTest, TheFocusGoesBackOnlyWhereThePersonLeftItWhenTheContentWasGreyed)
{
    auto window = makeWindow();
    QWidget view;
    auto* typedInto = new QLineEdit(&view);
    window->addContentWidget(&view);
    // A child of the window itself and not of the content, so it stays enabled during a grey-out
    // and can take the focus.
    auto* outside = new QLineEdit(window.get());
    window->show();
    QApplication::setActiveWindow(window.get());
    // One round of losing the connection and getting it back. The callback runs while the content
    // is greyed, which is where the cases below differ.
    const auto greyedAndBack = [&](const std::function<void()>& meanwhile) {
        connection->set(application::dm::OFFLINE, hx::ErrorID(100210));
        serveTurns();
        meanwhile();
        connection->set(application::dm::ONLINE, hx::NoError);
        serveTurns();
    };
    typedInto->setFocus(Qt::TabFocusReason);
    greyedAndBack([] {});
    // The window has now remembered a field once. The next step depends on this: it shows that the
    // memory does not survive into a later grey-out.
    ASSERT_EQ(QApplication::focusWidget(), typedInto);

    typedInto->clearFocus();
    greyedAndBack([] {});
    EXPECT_EQ(QApplication::focusWidget(), nullptr) << "no field was left at the second grey-out";

    typedInto->setFocus(Qt::TabFocusReason);
    greyedAndBack([&] { outside->setFocus(Qt::MouseFocusReason); });
    EXPECT_EQ(QApplication::focusWidget(), outside);

    // A view may hide the field while the content is greyed: the field does not take the keys,
    // neither then nor when the view shows it again later, when the person may be typing elsewhere.
    typedInto->setFocus(Qt::TabFocusReason);
    // Once the field is hidden, it must not be given the focus when the connection returns, not
    // even as a request that waits.
    greyedAndBack([&] { typedInto->hide(); });
    EXPECT_NE(QApplication::focusWidget(), typedInto);
    // Qt keeps a setFocus() on a hidden widget and carries it out when the widget is shown. A
    // wrong restore would therefore stay unnoticed until this line, which is why the check is
    // repeated after it.
    typedInto->show();
    QApplication::processEvents();
    EXPECT_NE(QApplication::focusWidget(), typedInto) << "the field hidden while greyed took the focus once shown";
    window.reset();
}

// A view that takes the greyed content's place, as the end of a case does, gets the first focus
// it chose once the connection is back.
TEST_F(ClientViewsTest, AViewThatCameWhileTheContentWasGreyedGetsItsFirstFocusOnceOnline)
{
    auto window = makeWindow();
    QWidget before;
    auto* typedInto = new QLineEdit(&before);
    window->addContentWidget(&before);
    window->show();
    QApplication::setActiveWindow(window.get());
    typedInto->setFocus(Qt::TabFocusReason);
    connection->set(application::dm::OFFLINE, hx::ErrorID(100210));
    serveTurns();

    QWidget next;
    new QLineEdit(&next);
    auto* chosen = new QLineEdit(&next);
    // The new view is not on screen yet, so Qt merely records this field as the view's focus
    // widget. The window has to pick that up later, because the disabled stack cannot give it the
    // focus when the view is added. The empty field created before it shows that the choice
    // counts, not the order.
    chosen->setFocus();
    window->addContentWidget(&next);
    connection->set(application::dm::ONLINE, hx::NoError);
    serveTurns();
    EXPECT_EQ(QApplication::focusWidget(), chosen);
    window.reset();
}

// Counts how often it is asked to close and leaves the rest to QWidget, which accepts the event
// and lets the view be hidden.
class ClosingView : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        QWidget::closeEvent(event);
    }
};

// Closing has two outcomes. With a view in the content area the request goes on to that view and
// the window stays; with an empty content area the window itself closes. The geometry is stored
// under "ClientMainView" in both.
TEST_F(ClientViewsTest, ClosingClosesTheShownViewAndKeepsTheWindowOrClosesAnEmptyWindowStoringTheGeometryEitherWay)
{
    auto window = makeWindow();
    window->show();
    ClosingView view;
    window->addContentWidget(&view);
    window->close();
    EXPECT_EQ(view.closes, 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(config->hasGeometry("ClientMainView"));

    // Forgets what the first closing stored, so that the last check proves the second closing
    // stored the geometry itself.
    config->geometries.clear();
    window->addContentWidget(new QWidget(window.get())); // a view that is taken out and then gone
    // The stack is empty from here on. The earlier view had already been taken out when this one
    // was added, so nothing is left to pass the closing on to.
    delete child<QStackedWidget>(*window, "MainStackedWidget")->currentWidget();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(config->hasGeometry("ClientMainView"));
}

// A key press that a line edit does not use travels up through its parents and reaches the window,
// where a dialog's usual answer to Escape is to close. The missing geometry entry shows that no
// closing was started at all, because closing would have stored it.
TEST_F(ClientViewsTest, EscapeNeitherHidesTheWindowNorClosesItsView)
{
    auto window = makeWindow();
    window->show();
    ClosingView view;
    auto* field = new QLineEdit(&view);
    window->addContentWidget(&view);
    QApplication::setActiveWindow(window.get());
    field->setFocus();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(field, &escape);
    serveTurns();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(view.closes, 0);
    EXPECT_FALSE(config->hasGeometry("ClientMainView"));
}

TEST_F(ClientViewsTest, TheStoredGeometryIsTakenAtConstruction)
{
    QRect saved;
    {
        auto window = makeWindow();
        // A position the window would hardly get by default, so that equal geometries in the end
        // mean the stored one was read back.
        window->move(33, 44);
        window->show();
        window->saveGeometryToConfiguration();
        // Taken after the window was shown and moved, as this is the geometry that was just
        // stored. The first window is destroyed at the end of the block, and the second one knows
        // it only through the configuration double.
        saved = window->geometry();
    }
    auto again = makeWindow();
    EXPECT_EQ(again->geometry(), saved);
}

// The offscreen screen is 800x600: a height above 600 is the page's, and the window, one
// scroll bar wider, keeps to the screen.
TEST_F(ClientViewsTest, HeightEventsFixTheHeightAndKeepTheWidth)
{
    auto window = makeWindow();
    auto* page = child<QScrollArea>(*window, "pageScrollArea")->widget();
    post(AppEvent<application::CHANGE_MAIN_WINDOW_HEIGHT, int>::create(590));
    EXPECT_EQ(window->size(), QSize(340, 590));
    EXPECT_EQ(window->minimumHeight(), 590);
    EXPECT_EQ(window->maximumHeight(), 590);
    EXPECT_EQ(page->height(), 590);
    post(AppEvent<application::CHANGE_MAIN_WINDOW_HEIGHT, int>::create(700));
    EXPECT_EQ(window->height(), 600);
    EXPECT_GT(window->width(), 340);
    EXPECT_EQ(page->height(), 700);
    // Returns to the designed size of 340 x 580 from the scrolled state, so the extra width for
    // the scroll bar has to go as well.
    post(AppEvent<application::CHANGE_WINDOW_SIZE_TO_BIGGEST>::create());
    EXPECT_EQ(window->size(), QSize(340, 580));
}

TEST_F(ClientViewsTest, BusEventsHideRestoreAndMinimiseTheWindow)
{
    auto window = makeWindow();
    window->show();
    post(AppEvent<application::UI_HIDE_TO_TRAY>::create());
    EXPECT_FALSE(window->isVisible());
    post(AppEvent<application::UI_RESTORE>::create());
    EXPECT_TRUE(window->isVisible());
    post(AppEvent<application::UI_MINIMIZE>::create());
    EXPECT_TRUE(window->isMinimized());
    // A minimised window still counts as visible to Qt, so the first call answers true although
    // nothing is to be seen on the screen.
    EXPECT_TRUE(window->hide());
    EXPECT_FALSE(window->hide()) << "answers whether it was visible";
}

TEST_F(ClientViewsTest, TheCancelAndSwitchOperationsPostTheirEventsWithTheirPayload)
{
    auto window = makeWindow();
    window->cancelEvent();
    window->onSwitchToDone(hx::NoError, 0);
    serveTurns();
    ASSERT_NE(poster.findNewestOf(application::CLOSE_VIEW_EVENT), nullptr);
    // The cast checks the payload's type along with the event: an event of the same name without a
    // string in it would give null. Receivers that read the payload depend on its being there even
    // when it is empty.
    auto* switched = dynamic_cast<AppEvent<application::SWITCH_PRODUCT_GENERATION, std::string>*>(
        poster.findNewestOf(application::SWITCH_PRODUCT_GENERATION));
    ASSERT_NE(switched, nullptr) << "an empty session identity, never no payload";
    EXPECT_EQ(switched->get<0>(), "");
    EXPECT_TRUE(config->hasGeometry("ClientMainView"));
}

// One role and configuration, with what a click on the settings button must lead to.
struct SettingsCase {
    const char* name;
    melko::COMPONENT_ROLE role;
    bool passwordRequested;
    // True when a password prompt has to come before the settings open.
    bool asks;
    client_views::SettingsKind kind;
};

// Each case runs the same click. Without a prompt the opener must have been called once with the
// right kind; with one, nothing may open before the right password was entered. The customer
// module case has the requirement switched on and must still not ask, since the role decides
// first.
TEST_F(ClientViewsTest, SettingsAskForThePasswordOnlyOnARemoteHostThatRequiresOne)
{
    const SettingsCase cases[] = {
        {"customer module", melko::guest, true, false, client_views::SettingsKind::AdHoc},
        {"remote host without the requirement", melko::remoteHost, false, false, client_views::SettingsKind::RemoteHost},
        {"remote host with the requirement", melko::remoteHost, true, true, client_views::SettingsKind::RemoteHost},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new repository for each case, so that the role of one case does not reach the next. It
        // starts empty, hence the doubles are put in again before the window is built. The former
        // window was a local of the loop body and is already gone when its repository is replaced.
        objects.reset(application::service::DO_Repository::createIsolated_Repository(nullptr));
        put(config);
        put(computer);
        put(connection);
        setRole(c.role);
        config->settingsPasswordRequested = c.passwordRequested;
        auto window = makeWindow();
        std::vector<client_views::SettingsKind> opened;
        // Stands in for opening the real settings and records the kind, so that both the number of
        // openings and their order can be compared.
        window->setSettingsOpener([&](client_views::SettingsKind kind, QWidget*) { opened.push_back(kind); });
        // The prompt is a top-level window of its own that the test gets no pointer to. It is
        // found as the visible window that was not there before the click and has a field named
        // "input".
        const QWidgetList before = QApplication::topLevelWidgets();
        window->onOpenSettingsRequest();
        serveTurns();
        if (!c.asks) {
            EXPECT_EQ(opened, std::vector<client_views::SettingsKind>{c.kind});
            continue;
        }
        EXPECT_TRUE(opened.empty());
        QWidget* prompt = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (!before.contains(widget) && widget->isVisible() && widget->findChild<QLineEdit*>("input"))
                prompt = widget;
        ASSERT_NE(prompt, nullptr) << "the password prompt is shown";
        QPushButton* ok = nullptr;
        for (QPushButton* button : prompt->findChildren<QPushButton*>())
            if (button->text() == "OK")
                ok = button;
        ASSERT_NE(ok, nullptr);
        // Types a password and confirms it as a person would. A click on a disabled button does
        // nothing in Qt, so during the pause this would not submit an entry.
        const auto enter = [&](const char* password) {
            prompt->findChild<QLineEdit*>("input")->setText(password);
            ok->click();
            serveTurns(50);
        };
        config->rightSettingsPassword = "geheim";
        // The pause is measured on the test clock, which stands still from here on, so a slow
        // machine cannot let it run out early. No ASSERT stands between this line and the one that
        // lets the clock run again; a failure therefore cannot leave it frozen for later tests.
        hx::time::test_clock::freeze(true);
        enter("falsch");
        EXPECT_TRUE(opened.empty());
        EXPECT_FALSE(ok->isEnabled()) << "within the pause after a wrong entry no entry can be confirmed";
        // The clock is advanced in microseconds: 1000 * 1000 is one second, the length of the
        // pause after the first wrong entry.
        hx::time::test_clock::advance(1000 * 1000);
        // The button is not enabled by the clock alone, as the prompt has to notice in the event
        // loop that the time has passed. Hence the waiting, with a limit, instead of a check right
        // away.
        EXPECT_TRUE(test_support::serveUntil([&] { return ok->isEnabled(); }, 5000)) << "freed once the pause has passed";
        enter("geheim");
        hx::time::test_clock::freeze(false);
        EXPECT_EQ(opened, std::vector<client_views::SettingsKind>{c.kind}) << "the right password opens them";
    }
}

// Each round makes one wrong entry at the moment the former pause ends, then tries the right
// password one millisecond before the new pause ends. That try is refused without being checked
// and does not prolong the pause, or the next round's entry would still fall within it and the
// expected value would not be reached.
TEST(WrongPasswordPauseTest, EachWrongEntryDoublesThePauseInWhichTriesAreRefusedUncheckedUpTo30s)
{
    hx::time::test_clock::freeze(true);
    int checks = 0;
    // The check itself is passed in as a function, so counting its calls tells a refused try from
    // one that was checked and found wrong.
    WrongPasswordPause pause([&](const std::string& password) {
        ++checks;
        return password == "geheim";
    });
    // Doubling stops at the upper limit: after 16000 the next value would be 32000 and is cut to
    // 30000, where it stays.
    const uint64_t expected[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
    for (uint64_t pauseMs : expected) {
        EXPECT_FALSE(pause.verify("falsch"));
        EXPECT_EQ(pause.currentPauseMs(), pauseMs);
        const int before = checks;
        // Up to one millisecond before the end, converted from milliseconds to the clock's
        // microseconds. The last millisecond follows after the refused try, so a round advances
        // the clock by exactly its own pause.
        hx::time::test_clock::advance((pauseMs - 1) * 1000);
        EXPECT_FALSE(pause.verify("geheim")) << "refused within the pause";
        EXPECT_EQ(checks, before) << "and not even checked";
        hx::time::test_clock::advance(1000);
    }
    EXPECT_TRUE(pause.verify("geheim"));
    EXPECT_EQ(pause.currentPauseMs(), 0u) << "the right one resets the pause";
    // The clock is shared by the tests of the process and has to run again for the next ones.
    hx::time::test_clock::freeze(false);
}

TEST_F(ClientViewsTest, EachNewLoggedOnUserGetsAFreshConfirmationHookAndTheSameUserKeepsIt)
{
    SmartPtr<test_support::TestLoggedOnUser> first(new test_support::TestLoggedOnUser);
    // Set before the window is built, because the window puts its hook on the user it finds at
    // construction.
    computer->loggedOnUser = first;
    auto window = makeWindow();
    auto hook = first->currentGeneralConfirmationCallback();
    ASSERT_FALSE(hook.empty());

    // Announces a change although the user is still the same one. The window looks at the user
    // again and must leave the hook in place.
    caseLink->notifyChange();
    serveTurns();
    EXPECT_FALSE(first->currentGeneralConfirmationCallback().empty()) << "same user: kept";

    SmartPtr<test_support::TestLoggedOnUser> second(new test_support::TestLoggedOnUser);
    computer->loggedOnUser = second;
    caseLink->notifyChange();
    serveTurns();
    EXPECT_FALSE(second->currentGeneralConfirmationCallback().empty());
    // A hook left behind on the former user could still call into this window after somebody else
    // has logged on.
    EXPECT_TRUE(first->currentGeneralConfirmationCallback().empty()) << "the former user loses the window's hook";

    window.reset();
    // The user object lives longer than the window here. A hook still set on it would lead into a
    // destroyed window.
    EXPECT_TRUE(second->currentGeneralConfirmationCallback().empty()) << "removed with the window";
}

// ---- current-events strip ----

// An application event of a type chosen at run time, without payload.
class StripEvent : public application::AbstractAppEvent {
public:
    using AbstractAppEvent::AbstractAppEvent;
    // The name is the event's whole content, so a new event with the same name is a complete copy.
    AbstractAppEvent* clone() const override { return new StripEvent(name()); }
};

// Tests of the strip, either alone through makeStrip() or inside the main window. Two things are
// kept apart throughout: currentView() is the page the events have chosen, while shownPage() is
// what the stack displays. They differ while the connection line is shown and during the hold
// after the connection is back.
class CurrentEventsTest : public ClientViewsTest {
protected:
    // The hold in ticks of the stepped timer: its last tick before the end and the one after.
    static constexpr int cTicksBeforeHoldEnds = CurrentEventsView::cHoldMs / 16 - 1;

    std::unique_ptr<CurrentEventsView> makeStrip()
    {
        std::unique_ptr<CurrentEventsView> strip(new CurrentEventsView);
        // The strip is connected to the repository and the bus in this second step and not by its
        // constructor. From here on it follows the connection, so a state set before this call
        // counts as its first one.
        strip->setup(*objects, bus);
        serveTurns();
        return strip;
    }
    // Reads the inner stack directly instead of asking the strip, so the test sees what a person
    // would see.
    int shownPage(CurrentEventsView& strip) { return strip.findChild<QStackedWidget*>("stackedWidget")->currentIndex(); }
    void setConnection(application::dm::CurrentOnlineState state, hx::ErrorID error = hx::NoError)
    {
        connection->set(state, error);
        serveTurns();
    }
    void letTicksPass(int ticks)
    {
        // Moves the stepped timer on and then serves the event loop, so that a page change caused
        // by an expired timer has happened when this returns.
        stepped.ticks(ticks);
        serveTurns();
    }
    // Online, and the hold that follows is over.
    void bringOnline()
    {
        setConnection(application::dm::ONLINE);
        // With a hold of 5000 ms and ticks of 16 ms the constant is 5000 / 16 - 1 = 311 ticks, or
        // 4976 ms, which is still within the hold. Two more make 313 ticks, or 5008 ms, and the
        // hold is over.
        letTicksPass(cTicksBeforeHoldEnds + 2);
    }

    // A member, so that it is in place before a strip starts its first hold and stays until the
    // strips of the test body are gone.
    test_support::SteppedTimer stepped;
};

TEST_F(CurrentEventsTest, TheStripHasItsEightPagesWithTheirTextsAndSitsInTheMainWindowAt42Pixels)
{
    auto window = makeWindow();
    auto* strip = window->findChild<CurrentEventsView*>("widgetCurrentEvents");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->maximumHeight(), 42);
    EXPECT_EQ(strip->minimumHeight(), 42);
    auto* stack = strip->findChild<QStackedWidget*>("stackedWidget");
    const char* const pages[] = {"pageWelcome", "pageConnectionView", "pageSupportCaseInput", "pageInRemoteAccess",
                                 "pageInChat", "pageWaiting", "pageSupporterDisconnected", "pageSwitchVersion"};
    // Fatal on purpose: with fewer pages widget(index) would return null in the loop below. The
    // order matters too, because the page constants are used as indexes into this stack.
    ASSERT_EQ(stack->count(), 8);
    for (int index = 0; index < 8; ++index)
        EXPECT_EQ(stack->widget(index)->objectName(), pages[index]);
    const std::pair<const char*, const char*> texts[] = {
        {"labelWelcomeText", "Willkommen im Varnisk"}, {"labelInputSupportCase", "Ihre Support-Anfrage"},
        {"labelInRemoteAccess", "Ihre Fernwartung"}, {"labelInChat", "Chat"},
        {"labelWaiting", "Warten auf Supporter"}, {"labelStateText", "Ihr Supporter hat die Verbindung verloren."},
        {"labelSwitchVersion", "Versionswechsel"}};
    for (const auto& [name, text] : texts) {
        auto* label = strip->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), QString::fromUtf8(text));
        EXPECT_EQ(label->font().pixelSize(), 14) << name;
    }
    auto* line = strip->findChild<ConnectionStateView*>("widgetConnectionState");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->parentWidget(), stack->widget(CurrentEventsView::PageConnection));
    EXPECT_EQ(line->minimumSize(), QSize(340, 42));
    // The chosen page and the displayed one already differ at the start: the welcome page is
    // remembered, while the connection line covers it until the connection is online.
    EXPECT_EQ(strip->currentView(), CurrentEventsView::PageWelcome) << "not the form's page 2";
    EXPECT_EQ(shownPage(*strip), CurrentEventsView::PageConnection) << "the connection is not online yet";
}

// The bundled typefaces are wider than the ones the strip was laid out for: a text longer than
// its line wraps instead of being cut.
TEST_F(CurrentEventsTest, EveryPageTextShowsWholeInTheMainWindowsStrip)
{
    auto window = makeWindow();
    window->show();
    auto* stack = window->findChild<QStackedWidget*>("stackedWidget");
    for (const char* name : {"labelWelcomeText", "labelInputSupportCase", "labelInRemoteAccess", "labelInChat",
                             "labelWaiting", "labelStateText", "labelSwitchVersion"}) {
        auto* label = stack->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        // Turns the pages directly in the stack, past the strip's own logic, since this test is
        // about the room for the texts and not about when a page appears.
        stack->setCurrentWidget(label->parentWidget());
        serveTurns();
        const QRect room = label->contentsRect();
        // Measures with the label's own alignment and wrapping. Without the wrap flag a wrapped
        // text would be measured as a single line and found too wide.
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect needed = QFontMetrics(label->font()).boundingRect(room, flags, label->text());
        EXPECT_LE(needed.width(), room.width()) << name;
        EXPECT_LE(needed.height(), room.height()) << name;
    }
}

// The general error text names its code and ends "an den quvenal Support.": in the line's
// 42 pixels a long code's text must still show whole.
TEST_F(CurrentEventsTest, TheConnectionLinesLongestErrorTextsShowWhole)
{
    auto window = makeWindow();
    window->show();
    auto* line = window->findChild<ConnectionStateView*>("widgetConnectionState");
    auto* label = line->findChild<QLabel*>("labelOnlineStatusText");
    for (const hx::ErrorID error : {hx::sl_ServerCertificateCorrupted, hx::hx_CouldNotReadFile,
                                    hx::sl_ProtocollVersionToNew, hx::ErrorID(100210)}) {
        SCOPED_TRACE(static_cast<int>(error));
        setConnection(application::dm::OFFLINE, error);
        // For a text that wraps, the height follows from the width. The height needed at the
        // label's real width must not exceed the height of the line.
        EXPECT_LE(label->heightForWidth(label->width()), line->height());
    }
    setConnection(application::dm::OFFLINE, hx::ErrorID(100210));
    EXPECT_EQ(label->font().pixelSize(), 12) << "a text that fits keeps the line's size";
}

// An event and the page it must choose, with -1 for an event the strip has to ignore.
struct StripEventCase {
    application::AppEventName event;
    int page; // -1: ignored
};

TEST_F(CurrentEventsTest, EachPageEventChoosesItsPageAndEveryOtherEventChangesNothing)
{
    const StripEventCase cases[] = {
        {application::SWITCH_PRODUCT_GENERATION, CurrentEventsView::PageSwitchVersion},
        {application::ENTER_SHOW_START_REMOTE_SUPPORT, CurrentEventsView::PageWelcome},
        {application::ENTER_SHOW_START_REQUEST_SUPPORT, CurrentEventsView::PageWelcome},
        {application::ENTER_SHOW_INPUT_SUPPORT_REQUEST, CurrentEventsView::PageSupportCaseInput},
        {application::ENTER_SHOW_WAITING_SCREEN, CurrentEventsView::PageWaiting},
        {application::ENTER_SHOW_IN_REMOTE_ACCESS, CurrentEventsView::PageInRemoteAccess},
        {application::ENTER_SHOW_CHAT, CurrentEventsView::PageInChat},
        {application::ENTER_SHOW_SUPPORTER_DISCONNECT, CurrentEventsView::PageSupporterDisconnected},
        {application::CHANGE_WINDOW_SIZE_TO_BIGGEST, -1},
        {application::CLOSE_VIEW_EVENT, -1},
        {application::UI_RESTORE, -1},
    };
    auto strip = makeStrip();
    // While the connection is missing or the hold runs, the chosen page is merely remembered. Here
    // both are over, so chosen and displayed page have to change together.
    bringOnline();
    for (const StripEventCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.event));
        // from a page the event does not choose
        if (c.page == CurrentEventsView::PageInChat)
            strip->showWelcomePage();
        else
            strip->showInChat();
        // The strip was first put on another page than the one expected. Had it been there
        // already, an event that did nothing would pass as well.
        const int before = strip->currentView();
        // The event carries no payload, not even for the change of the product generation, so the
        // strip has to choose by the name alone.
        post(application::AppEventPtr(new StripEvent(c.event)));
        const int expected = c.page < 0 ? before : c.page;
        EXPECT_EQ(strip->currentView(), expected);
        EXPECT_EQ(shownPage(*strip), expected);
    }
}

TEST_F(CurrentEventsTest, OnlineRightAfterSetUpKeepsTheWelcomePageAndHoldsPageEventsBackForFiveSeconds)
{
    // Set before the strip exists, so that it finds the connection online already in its setup.
    // Even then the hold starts, and the welcome page is what stays visible during it.
    connection->set(application::dm::ONLINE, hx::NoError);
    auto strip = makeStrip();
    EXPECT_EQ(shownPage(*strip), CurrentEventsView::PageWelcome);
    EXPECT_TRUE(strip->isHolding());
    post(application::AppEvent<application::ENTER_SHOW_WAITING_SCREEN>::create());
    // The event is taken in at once and merely its display is held back; the next checks look at
    // the displayed page on both sides of the hold's end.
    EXPECT_EQ(strip->currentView(), CurrentEventsView::PageWaiting);
    letTicksPass(cTicksBeforeHoldEnds);
    EXPECT_EQ(shownPage(*strip), CurrentEventsView::PageWelcome) << "still within the hold";
    letTicksPass(2);
    EXPECT_EQ(shownPage(*strip), CurrentEventsView::PageWaiting);
    EXPECT_FALSE(strip->isHolding());
    post(application::AppEvent<application::ENTER_SHOW_CHAT>::create());
    EXPECT_EQ(shownPage(*strip), CurrentEventsView::PageInChat) << "after the hold events show at once";
}

// The line appears without delay when the connection is lost, but goes only after a whole hold of
// uninterrupted connection. Pages chosen in the meantime are remembered, and the latest one is
// shown in the end, here the waiting page and not the chat.
TEST_F(CurrentEventsTest, ALostConnectionShowsTheLineAtOnceAndFiveSecondsAfterItIsBackTheLatestPageShows)
{
    auto strip = makeStrip();
    bringOnline();
    post(application::AppEvent<application::ENTER_SHOW_CHAT>::create());
    setConnection(application::dm::OFFLINE, hx::ErrorID(100210));
    EXPECT_EQ(shownPage(*strip), CurrentEventsView::PageConnection);
    post(application::AppEvent<application::ENTER_SHOW_WAITING_SCREEN>::create());
    EXPECT_EQ(shownPage(*strip), CurrentEventsView::PageConnection) << "only remembered";

    // Back online, lost again before the hold ends: the dropped hold ends nothing, the next one
    // runs its whole five seconds.
    setConnection(application::dm::ONLINE);
    // With a hold of 5000 ms this is 301 ticks, just short of the end. The 20 ticks after the
    // reconnection would carry the first hold past its end at about 312, so a timer that was not
    // dropped would show itself there.
    letTicksPass(cTicksBeforeHoldEnds - 10);
    setConnection(application::dm::CONNECTING);
    EXPECT_FALSE(strip->isHolding());
    setConnection(application::dm::ONLINE);
    letTicksPass(20);
    EXPECT_EQ(shownPage(*strip), CurrentEventsView::PageConnection) << "the dropped hold's end does not count";

    // Further online announcements within the hold do not prolong it.
    letTicksPass(100);
    // Announces the unchanged online state once more, 120 ticks into the second hold.
    connection->notifyChange();
    serveTurns();
    // Brings the second hold to its last tick: 20 + 100 + (311 - 120) = 311. The line must still
    // be there, and two ticks later it must be gone. Had the repeated announcement started the
    // hold anew, it would still show then.
    letTicksPass(cTicksBeforeHoldEnds - 120);
    EXPECT_EQ(shownPage(*strip), CurrentEventsView::PageConnection);
    letTicksPass(2);
    EXPECT_EQ(shownPage(*strip), CurrentEventsView::PageWaiting);
}

// Tab reaches the connection line for its link. When the line goes, the focus goes back to the
// main window's view, not onto the strip's plain page, where the number typed next was lost.
TEST_F(CurrentEventsTest, TheFocusLeftOnTheConnectionLineGoesBackToTheViewWhenTheLineGoes)
{
    auto window = makeWindow();
    QWidget view;
    auto* field = new QLineEdit(&view);
    window->addContentWidget(&view);
    window->show();
    QApplication::setActiveWindow(window.get());
    // This state with this error gives a text that contains a link. Other texts might leave the
    // label unable to take the focus, hence the check of the precondition below.
    setConnection(application::dm::NEED_USER_INPUT, hx::sl_UnknownNetworkProperties);
    auto* line = child<QLabel>(*window, "labelOnlineStatusText");
    ASSERT_TRUE(line->text().contains("<a ")) << "a line with a link takes the focus";
    line->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), line);
    bringOnline();
    EXPECT_EQ(shownPage(*child<CurrentEventsView>(*window, "widgetCurrentEvents")), CurrentEventsView::PageWelcome);
    // The person had not been in any field of the view before, so there is none to return to and
    // the first field is taken.
    EXPECT_EQ(QApplication::focusWidget(), field) << "the view's first field";
    window.reset();
}

// A connection state the strip must not treat as a working connection, with the error number that
// comes with it, 0 for none.
struct StripConnectionCase {
    const char* name;
    application::dm::CurrentOnlineState state;
    int error;
};

// The strip hides the line only when the state is online and there is no error as well. Each case
// starts a hold first and then disturbs it, so that both the display and the dropped hold can be
// checked.
TEST_F(CurrentEventsTest, EveryStateButOnlineWithoutErrorShowsTheLineAndDropsTheHold)
{
    const StripConnectionCase cases[] = {
        {"online with a last error", application::dm::ONLINE, 100236},
        {"offline", application::dm::OFFLINE, 0},
        {"connecting", application::dm::CONNECTING, 0},
        {"waiting for the user", application::dm::NEED_USER_INPUT, 0},
    };
    for (const StripConnectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto strip = makeStrip();
        setConnection(application::dm::ONLINE);
        // The precondition for the rest: without a running hold there would be nothing to drop.
        ASSERT_TRUE(strip->isHolding());
        post(application::AppEvent<application::ENTER_SHOW_IN_REMOTE_ACCESS>::create());
        setConnection(c.state, hx::ErrorID(c.error));
        EXPECT_EQ(shownPage(*strip), CurrentEventsView::PageConnection);
        EXPECT_FALSE(strip->isHolding());
        // Lets the time of a whole hold pass. If the hold had merely been reported as dropped, its
        // end would now take the line away.
        letTicksPass(cTicksBeforeHoldEnds + 2);
        EXPECT_EQ(shownPage(*strip), CurrentEventsView::PageConnection);
        // Dropping the hold must not lose the page that was chosen during it, since that page is
        // shown after the next successful connection.
        EXPECT_EQ(strip->currentView(), CurrentEventsView::PageInRemoteAccess);
    }
}

TEST_F(CurrentEventsTest, AStripDestroyedWithinAHoldLeavesNothingBehindThatFires)
{
    connection->set(application::dm::ONLINE, hx::NoError);
    auto strip = makeStrip();
    ASSERT_TRUE(strip->isHolding());
    // Destroyed in the middle of the hold, while a timer is still meant to call back into the
    // strip.
    strip.reset();
    letTicksPass(cTicksBeforeHoldEnds + 2);
    // No timer may be left waiting. One that still ran would call into the destroyed strip.
    EXPECT_EQ(hx::time::TimeOutTimer::waiting(), 0u);
}

TEST_F(CurrentEventsTest, ClosingTheViewPostsDoneOncePerCall)
{
    auto strip = makeStrip();
    // Attached after the strip was set up, so events from the setup are not part of the count.
    test_support::BusCounter counter(&bus);
    strip->onCloseView();
    serveTurns();
    EXPECT_EQ(counter.heard(application::DONE_EVENT), 1);
    strip->onCloseView();
    serveTurns();
    EXPECT_EQ(counter.heard(application::DONE_EVENT), 2);
}

// ---- terms dialog ----

SmartPtr<CompanyAccount> accountWithTerms(const std::string& terms)
{
    // Builds an account that has nothing but its terms, which is what the dialog reads its text
    // from.
    SmartPtr<CompanyAccount> account(new CompanyAccount);
    account->companyAGBs(terms);
    return account;
}

TEST_F(ClientViewsTest, TheTermsDialogShowsTheTextAsRichTextAndOkHidesItAnnouncingOnce)
{
    // Declared before the dialog and so destroyed after it. The other way round the parent would
    // delete its child, and the dialog's own pointer would delete it again.
    QWidget parent;
    auto dialog = AGBs::createViewWidgetForCompanyAGBs(&parent, accountWithTerms("Erstens   gilt\n\n<b>dies</b>."));
    EXPECT_EQ(dialog->windowTitle(), "Allgemeine Geschäftsbedingungen");
    EXPECT_EQ(dialog->size(), QSize(400, 300));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    auto* browser = dialog->findChild<QTextBrowser*>("agbBrowser");
    // Spaces and line breaks run together and the bold tags are gone: this shows that the text was
    // read as HTML and not as plain text.
    EXPECT_EQ(browser->toPlainText(), "Erstens gilt dies.") << "runs of white space collapse";
    EXPECT_TRUE(browser->isReadOnly());

    int closed = 0;
    // Connected to the dialog's own signal, which has to come exactly once for each closing,
    // whichever way the dialog was closed.
    QObject::connect(dialog.get(), &AGBs::onDialogClosedEvent, [&closed] { ++closed; });
    dialog->show();
    auto* ok = dialog->findChild<QPushButton*>("close");
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(ok->size(), QSize(94, 26));
    // Sends the signal the dialog listens to directly, without going through a mouse press.
    Q_EMIT ok->released();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(closed, 1);

    dialog->show();
    // Through the base class pointer the call is certain to be QWidget::close(), which sends a
    // close event just as the title bar's button does, whatever AGBs declares under the same name.
    QWidget* asWidget = dialog.get();
    asWidget->close(); // the window's close button
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(closed, 2);
}

// The terms open with the focus in their text; Return leaves them as "OK" does, and so does
// Escape, each announcing the close once. "OK" shows a dark edge while it has the keyboard.
TEST_F(ClientViewsTest, ReturnAndEscapeCloseTheTermsAsOkDoesAnnouncingOnceEach)
{
    QWidget parent;
    auto dialog = AGBs::createViewWidgetForCompanyAGBs(&parent, accountWithTerms("Erstens gilt dies."));
    int closed = 0;
    QObject::connect(dialog.get(), &AGBs::onDialogClosedEvent, [&closed] { ++closed; });
    parent.show();
    int expected = 0;
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        serveTurns();
        QWidget* text = dialog->findChild<QWidget*>("agbBrowser");
        ASSERT_EQ(QApplication::focusWidget(), text);
        auto* ok = dialog->findChild<QPushButton*>("close");
        EXPECT_NE(test_support::focusEdgeOf(ok), test_support::focusedEdge());
        ok->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(test_support::focusEdgeOf(ok), test_support::focusedEdge()) << "the button Tab reaches";
        text->setFocus(Qt::TabFocusReason);
        // Press and release are both sent, as a real key does. The dialog closes on one of them
        // and must not announce a second closing on the other; the counter below would go up by
        // two.
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent typed(type, key, Qt::NoModifier);
            QApplication::sendEvent(text, &typed);
        }
        serveTurns();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(closed, ++expected);
    }
}

// Without a parent the dialog must not be modal, in contrast to the one with a parent above. An
// empty text still gives a working dialog with an empty browser.
TEST_F(ClientViewsTest, TheTermsDialogOpensWithoutTextAndWithoutParentModeless)
{
    auto dialog = AGBs::createViewWidgetForCompanyAGBs(nullptr, accountWithTerms(""));
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->findChild<QTextBrowser*>("agbBrowser")->toPlainText().isEmpty());
    dialog->show();
    // The answer is whether the dialog was visible before the call.
    EXPECT_TRUE(dialog->hide());
}

// The terms are text that comes from outside, so the browser must fetch nothing they name from the
// disk. A real file with content is created first: an empty answer then means that it was refused,
// not that it did not exist.
TEST_F(ClientViewsTest, TheTermsBrowserNeitherNavigatesNorLoadsAnythingNamedInTheText)
{
    QFile secret(QDir::temp().filePath("client_views_terms_picture.html"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("geheim");
    secret.close();
    auto dialog = AGBs::createViewWidgetForCompanyAGBs(
        nullptr, accountWithTerms("<a href='file:///etc/passwd'>x</a><img src='file://" +
                                  secret.fileName().toStdString() + "'>"));
    // The cast is not checked at run time. It relies on the dialog having created the browser of
    // this name as a TermsBrowser.
    auto* browser = static_cast<TermsBrowser*>(dialog->findChild<QTextBrowser*>("agbBrowser"));
    // With both settings off, Qt follows no link on its own and merely reports a click through
    // anchorClicked, so the decision stays with the dialog.
    EXPECT_FALSE(browser->openLinks());
    EXPECT_FALSE(browser->openExternalLinks());
    EXPECT_TRUE(
        browser->loadResource(QTextDocument::HtmlResource, QUrl::fromLocalFile(secret.fileName())).toByteArray().isEmpty());
    // The refusal is not total: pictures from the program's own resources must still load.
    EXPECT_TRUE(browser->loadResource(QTextDocument::ImageResource, QUrl("qrc:/shared/Settings_normal.png")).isValid());
    // the document reads a local file itself for a resource its browser gave it nothing for
    for (const QUrl& named : {QUrl("file://" + secret.fileName()), QUrl(secret.fileName())})
        EXPECT_TRUE(browser->document()->resource(QTextDocument::ImageResource, named).toByteArray().isEmpty())
            << named.toString().toStdString();
    const QString before = browser->toHtml();
    // Sends the click without a mouse. The dialog passes the address to its opener for web links,
    // and the browser must not replace the terms with the target either.
    Q_EMIT browser->anchorClicked(QUrl("file:///etc/passwd")); // refused by the web-link opener
    EXPECT_EQ(browser->toHtml(), before) << "the content stays";
    // Reached whenever the file was created, since the one ASSERT of the test comes before
    // anything is written.
    secret.remove();
}

// ---- screenshots ----

QImage clientViewsShotOf(QWidget* window, const QPoint& probe, const QColor& expected)
{
    // Painting on a real display takes time, so a shot counts as settled once the probe point has
    // the expected colour. The probe must be a point that differs from the former state: (5, 5)
    // serves for the company colours because the header goes from #393a42 to #0a5a8c there.
    return test_support::settledGrab(window, [&](const QImage& shot) { return shot.pixelColor(probe) == expected; });
}

QString clientViewsShotFolder()
{
    return test_support::screenshotFolder("client_views_screenshots");
}

TEST(ClientViewsScreenshots, UnderAWindowManager)
{
    if (std::getenv(cClientViewsScreenshotChild))
        GTEST_SKIP() << "runs in the parent only";
    // The child's exit code becomes the result, so any failed expectation in the child fails this
    // test too.
    EXPECT_EQ(test_support::rerunUnderWindowManager("ClientViewsTest.ScreenshotsInTheChild", cClientViewsScreenshotChild), 0);
}

TEST_F(ClientViewsTest, ScreenshotsInTheChild)
{
    if (!std::getenv(cClientViewsScreenshotChild))
        GTEST_SKIP() << "runs as a child only";
    // Makes sure that the child really runs on an X display. On the offscreen platform the shots
    // would not come from a window that a window manager has placed.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

    auto window = makeWindow();
    QWidget content;
    content.setStyleSheet("background-color: white;");
    window->addContentWidget(&content);
    window->show();
    QImage shot = clientViewsShotOf(window.get(), QPoint(5, 5), QColor("#393a42"));
    ASSERT_TRUE(shot.save(clientViewsShotFolder() + "/main_window.png"));
    EXPECT_EQ(shot.size(), QSize(340, 580));
    EXPECT_EQ(shot.pixelColor(5, 5), QColor("#393a42")) << "header";
    // The header is 52 pixels high and covers the rows 0 to 51. This last row has to have its
    // colour still, so neither a gap nor the strip may begin early.
    EXPECT_EQ(shot.pixelColor(5, 51), QColor("#393a42")) << "header's last row";
    EXPECT_EQ(shot.pixelColor(5, 575), QColor("#393a42")) << "footer";
    // The content starts below header and strip at row 52 + 42 = 94 and ends above the footer,
    // which covers the rows 560 to 579. Row 300 is well inside it.
    EXPECT_EQ(shot.pixelColor(170, 300), QColor("#ffffff")) << "content";
    auto* help = child<QPushButton>(*window, "pushButtonHelp");
    auto* settings = child<QPushButton>(*window, "pushButtonSettings");
    EXPECT_LT(help->mapTo(window.get(), QPoint()).x(), settings->mapTo(window.get(), QPoint()).x());
    EXPECT_EQ(settings->size(), QSize(32, 32));

    SmartPtr<CompanyAccount> account(new CompanyAccount);
    account->namedByUser("Muster GmbH");
    account->guestModulColor("#0a5a8c");
    account->guestModulTextColor("#ffffff");
    post(AppEvent<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<CompanyAccount>>::create(account));
    // Waits for the new colour at the same point as before, so an old frame from before the event
    // is not taken for the result.
    shot = clientViewsShotOf(window.get(), QPoint(5, 5), QColor("#0a5a8c"));
    ASSERT_TRUE(shot.save(clientViewsShotFolder() + "/main_window_company.png"));
    EXPECT_EQ(shot.pixelColor(5, 575), QColor("#0a5a8c")) << "footer in the company's colour";
    EXPECT_EQ(child<QLabel>(*window, "labelCompanyName")->text(), "Muster GmbH");

    auto dialog = AGBs::createViewWidgetForCompanyAGBs(
        window.get(), accountWithTerms("<h3>Allgemeine Geschäftsbedingungen</h3><p>Die Fernwartung erfolgt "
                                       "nur mit Ihrer Zustimmung. Näheres unter "
                                       "<a href='https://example.org/agb'>example.org/agb</a>.</p>"));
    dialog->show();
    const QImage terms = clientViewsShotOf(dialog.get(), QPoint(3, 3), QColor(247, 247, 247));
    ASSERT_TRUE(terms.save(clientViewsShotFolder() + "/terms_dialog.png"));
    EXPECT_EQ(terms.size(), QSize(400, 300));
    EXPECT_EQ(terms.pixelColor(3, 3), QColor(247, 247, 247)) << "dialog background";
    auto* browser = dialog->findChild<QTextBrowser*>("agbBrowser");
    // The leftmost pixel column of the browser at half its height, where only the border is drawn
    // and a rounded corner or the text cannot interfere.
    EXPECT_EQ(terms.pixelColor(browser->mapTo(dialog.get(), QPoint(0, browser->height() / 2))), QColor(199, 196, 196))
        << "browser border";
    auto* ok = dialog->findChild<QPushButton*>("close");
    EXPECT_EQ(terms.pixelColor(ok->mapTo(dialog.get(), QPoint(6, 4))), QColor(234, 234, 234)) << "OK face";
    EXPECT_GT(ok->mapTo(dialog.get(), QPoint()).x(), 250) << "aligned right";
    dialog->hide();

    // The strip under the header shows the connection line while offline after a failed attempt.
    connection->set(application::dm::OFFLINE, hx::ErrorID(100210));
    serveTurns();
    auto* strip = window->findChild<CurrentEventsView*>("widgetCurrentEvents");
    const QRect stripArea(strip->mapTo(window.get(), QPoint()), strip->size());
    // Directly below the 52 pixels of the header, over the whole width and 42 pixels high. The
    // copies below depend on this place.
    EXPECT_EQ(stripArea, QRect(0, 52, 340, 42));
    auto* line = strip->findChild<ConnectionStateView*>("widgetConnectionState");
    auto* icon = line->findChild<QLabel*>("labelOnlineStatusPixmap");
    const QPoint iconCentre = icon->mapTo(window.get(), icon->rect().center());
    // The expected colour is read from the icon's own picture, so a new icon does not need a new
    // number here, as long as its pixel (8, 8) is what lands in the middle of the label.
    const QColor offlineColour = QImage(":/shared/status_offline.png").pixelColor(8, 8);
    shot = clientViewsShotOf(window.get(), iconCentre, offlineColour);
    // Coordinates count from the strip's corner from here on: (5, 0) in this picture is (5, 52) in
    // the window.
    const QImage stripShot = shot.copy(stripArea);
    ASSERT_TRUE(stripShot.save(clientViewsShotFolder() + "/current_events_offline.png"));
    EXPECT_EQ(stripShot.size(), QSize(340, 42));
    EXPECT_EQ(shot.pixelColor(iconCentre), offlineColour) << "the offline icon";
    EXPECT_EQ(stripShot.pixelColor(5, 0), QColor(220, 219, 219)) << "the line above the page";
    // The same colour as #393a42, the default of the header. The strip keeps it although the
    // header and the footer have the company's colour at this point.
    EXPECT_EQ(stripShot.pixelColor(5, 20), QColor(57, 58, 66)) << "the line's background";
    EXPECT_EQ(stripShot.pixelColor(335, 40), QColor(57, 58, 66));
    EXPECT_EQ(shot.pixelColor(5, 51), QColor("#0a5a8c")) << "the header ends above the strip";
    EXPECT_EQ(line->findChild<QLabel*>("labelOnlineStatusText")->text(),
              QString::fromUtf8("Es besteht keine Verbindung zum Internet. Prüfen Sie Ihre Netzwerkverbindung."));
}

// An 800x600 screen is lower than the window with its title bar: the window is put at the top
// edge before it is framed, and the frame is moved down once it is known.
TEST(ClientViewsSmallScreen, UnderAWindowManager)
{
    if (std::getenv(cClientViewsSmallScreenChild))
        GTEST_SKIP() << "runs in the parent only";
    // The third argument gives the size and colour depth of the child's screen, which the first
    // screenshot run leaves at its default.
    EXPECT_EQ(test_support::rerunUnderWindowManager("ClientViewsTest.OnASmallScreenTheFreshWindowsTitleBarIsOnIt",
                                                    cClientViewsSmallScreenChild, "800x600x24"),
              0);
}

TEST_F(ClientViewsTest, OnASmallScreenTheFreshWindowsTitleBarIsOnIt)
{
    if (!std::getenv(cClientViewsSmallScreenChild))
        GTEST_SKIP() << "runs as a child only";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto window = makeWindow();
    window->show();
    test_support::expectTitleBarOnScreen(*window);
    // The window must have been moved, not made smaller: its full height of 580 still fits the 600
    // lines, only the title bar would not have fitted above it at the old place.
    EXPECT_EQ(window->size(), QSize(340, 580));
    EXPECT_TRUE(test_support::wholeScreen(*window).save(clientViewsShotFolder() + "/main_window_small_screen.png"));
}

// A desktop scaled by 1.5 leaves an 800x600 screen 400 lines, fewer than the window's designed
// height: the window takes the room there is, framed, and its page scrolls down to the footer.
TEST(ClientViewsSmallScreen, ScaledUnderAWindowManager)
{
    if (std::getenv(cClientViewsSmallScreenChild))
        GTEST_SKIP() << "runs in the parent only";
    ::setenv("QT_SCALE_FACTOR", "1.5", 1);
    // The scale factor is in the environment for the duration of this call, so that the child
    // inherits it. The result is kept in a variable so that the factor is removed again before
    // anything is checked and does not reach later reruns.
    const int code = test_support::rerunUnderWindowManager(
        "ClientViewsTest.OnAScaledSmallScreenTheWindowFitsAndItsPageScrolls", cClientViewsSmallScreenChild,
        "800x600x24");
    ::unsetenv("QT_SCALE_FACTOR");
    EXPECT_EQ(code, 0);
}

TEST_F(ClientViewsTest, OnAScaledSmallScreenTheWindowFitsAndItsPageScrolls)
{
    if (!std::getenv(cClientViewsSmallScreenChild))
        GTEST_SKIP() << "runs as a child only";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto window = makeWindow();
    window->show();
    test_support::expectTitleBarOnScreen(*window);
    // Given in scaled units like the widgets' own sizes: 600 lines at a factor of 1.5 are 400,
    // while the window was designed for 580.
    const QRect available = window->screen()->availableGeometry();
    const QWindow* native = window->windowHandle();
    // The title bar and the client area; the frame's lower border holds nothing to reach.
    serveUntil([&] { return available.contains(native->geometry()); }, 3000);
    // Read after the waiting, because the window manager may move or resize the window some time
    // after it was shown. The geometry of the QWindow leaves out the frame.
    const QRect client = native->geometry();
    EXPECT_TRUE(available.contains(client)) << "client area " << client.y() << "+" << client.height() << " in "
                                            << available.y() << "+" << available.height();
    auto* area = child<QScrollArea>(*window, "pageScrollArea");
    auto* footer = child<QFrame>(*window, "FooterFrame");
    ASSERT_NE(area, nullptr);
    // Scrolls just far enough to bring the footer into view, without extra margins.
    area->ensureWidgetVisible(footer, 0, 0);
    // Worked out anew at each call, as the footer's place on the screen changes while the
    // scrolling takes effect.
    const auto footerOnScreen = [&] { return QRect(footer->mapToGlobal(QPoint()), footer->size()); };
    serveUntil([&] { return available.contains(footerOnScreen()); }, 3000);
    EXPECT_TRUE(available.contains(footerOnScreen())) << "the footer in reach";
    // The vertical scroll bar takes some of the width. The window has to be wider by that much, or
    // the page would be squeezed below its minimum and cut off at the side.
    EXPECT_GE(area->widget()->width(), area->widget()->minimumSizeHint().width()) << "the page's width beside the bar";
    EXPECT_TRUE(test_support::wholeScreen(*window).save(clientViewsShotFolder() + "/main_window_scaled_small_screen.png"));
}

} // namespace
