// The generic dialog and the dialogs built on it, offscreen: every entry point answered by each
// of its buttons, by Return on the button that has the focus, by Escape, by its time-out on the
// stepped test clock and by its owner going away (which action ran, exactly once; the dialog
// hidden and deleted on the next turn); the icon, text, button and size rules; the sixteen
// session-close confirmations byte for byte; the verified password prompt; the member-limit
// notices and the login hint. A child run of the
// program under Xvfb and openbox takes screenshots of the info, yes/no, password, progress and
// check-box dialogs and checks their sizes, icon place, separator colour and button colours.
// Before the Qt headers: their "emit" keyword would clash with the services' signals.
#include "doubles/ConfigurationDouble.h"
#include "service/LocalConnectionService.h"
#include "service/ServiceRepository.h"

#include "domainmodel/ProductVersion.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"

#include "app_elements/SharedAppElements.h"
#include "presentation/UI/DefaultDialogs.h"
#include "presentation/UI/DesktopOpener.h"
#include "presentation/UI/GetVerifiedPasswordFromUser.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/UI/RequestSingleSessionClose.h"
#include "private/PerformSleep.h"
#include "support/FocusEdge.h"
#include "support/QtApplicationEnvironment.h"
#include "support/SteppedTimer.h"
#include "support/SettledGrab.h"
#include "support/WindowManagerRerun.h"
#include "tools/Pixmaps.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Set in the child run that takes the screenshots on the parent's X display.
const char* const cDialogScreenshotChild = "MELKO_DIALOG_SCREENSHOT_CHILD";

// The base environment comes up first and goes down last: the shared application elements are set
// up after the base SetUp() and released before the base TearDown(), so they exist only while the
// environment beneath them does. Every test in this program counts on both halves, since the
// dialogs are opened without any set-up of their own.
class BasicDialogEnvironment : public test_support::QtApplicationEnvironment {
public:
    BasicDialogEnvironment() : QtApplicationEnvironment("basic dialog test") {}
    void SetUp() override
    {
        // Must stay the first call here: the shared elements initialised after it are created on
        // top of what the base environment prepares.
        QtApplicationEnvironment::SetUp();
        app_elements::InitializeSharedAppElements();
    }
    void TearDown() override
    {
        // The reverse of SetUp(): what was created last is released first, while the base
        // environment still stands.
        app_elements::ReleaseSharedAppElements();
        QtApplicationEnvironment::TearDown();
    }
};

// Registration happens during static initialisation, before the tests are run. GoogleTest takes
// ownership of the pointer, so nothing here may delete it; the constant itself only gives the call
// a place at namespace scope.
const auto* const basicDialogEnvironment = testing::AddGlobalTestEnvironment(new BasicDialogEnvironment);

// ---- helpers ----

std::set<QUVbasicDialog*> openDialogs()
{
    // Walks all widgets of the application, since dialogs may have a parent or none, and keeps the
    // visible ones. A closed dialog that still waits for its deferred deletion is hidden and so is
    // not counted. The pointers are plain ones: they must not be followed after a turn that may
    // delete a dialog.
    std::set<QUVbasicDialog*> found;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* dialog = qobject_cast<QUVbasicDialog*>(widget); dialog && dialog->isVisible())
            found.insert(dialog);
    return found;
}

// The one dialog that the call opened.
QUVbasicDialog* dialogOpenedBy(const std::function<void()>& open)
{
    // The new dialog is found by comparing the visible dialogs before and after the call, so it
    // works for entry points whatever they return, and while other dialogs stay open. A dialog
    // that was created but not shown does not count: the result is then nullptr, which is also the
    // expected answer where a call should show nothing.
    const std::set<QUVbasicDialog*> before = openDialogs();
    open();
    QUVbasicDialog* opened = nullptr;
    for (QUVbasicDialog* dialog : openDialogs())
        if (!before.count(dialog)) {
            // A second new dialog records a failure but does not stop the search, so the caller
            // still gets one of them and its later checks still run.
            EXPECT_EQ(opened, nullptr) << "one call, one dialog";
            opened = dialog;
        }
    return opened;
}

// Finds a button by its exact caption, at whatever depth it lies in the dialog. nullptr means that
// no button has that text; the callers that compare isEnabled() straight on the result rely on the
// caption being there.
QPushButton* buttonOf(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Clicks through QPushButton::click(), which runs the connected slots before it returns and does
// nothing on a disabled button. The ASSERT leaves only this helper when the button is absent, so
// the calling test goes on and fails at its own checks.
void click(QWidget* dialog, const QString& text)
{
    QPushButton* button = buttonOf(dialog, text);
    ASSERT_NE(button, nullptr) << text.toStdString();
    button->click();
}

// Delivers the press directly and synchronously, without the window system's queue and without a
// release event. A key press that the widget does not accept goes on to its parents, which is how
// Return in a line edit or Escape on a button can reach the dialog.
void pressKey(QWidget* widget, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

void pressEscape(QWidget* dialog)
{
    pressKey(dialog, Qt::Key_Escape);
}

// As at the keyboard: Tab from where the dialog put the focus to the named button (none: the
// focus stays), then Return on whatever has the focus.
void pressReturnOn(QWidget* dialog, const char* text)
{
    // The application's focus widget is looked up in the active window, so the dialog has to be
    // the active one before the focus can be read or moved with Tab.
    QApplication::setActiveWindow(dialog);
    // With a null text there is no target, so the loop and the check below are skipped and Return
    // goes to the widget the dialog itself had chosen. That is how the case "Return as opened"
    // tests the default answer.
    QPushButton* target = text ? buttonOf(dialog, text) : nullptr;
    // The limit of eight presses ends the search when the button is not in the Tab chain; the
    // ASSERT below then reports it instead of the test hanging.
    for (int tabs = 0; target && QApplication::focusWidget() != target && tabs < 8; ++tabs)
        pressKey(QApplication::focusWidget(), Qt::Key_Tab);
    if (target) {
        ASSERT_EQ(QApplication::focusWidget(), target) << text;
    }
    // If nothing has the focus, the dialog itself gets the key, so that its own handling of Return
    // is still put to the test.
    QWidget* focused = QApplication::focusWidget();
    pressKey(focused ? focused : dialog, Qt::Key_Return);
}

// Returns the label's text as it was set, tags included. The substitute for an absent row differs
// from an empty string, so a failed comparison tells "no label" from "label without text".
QString textOf(QWidget* dialog)
{
    auto* label = dialog->findChild<QLabel*>("text");
    return label ? label->text() : QString("<no text row>");
}

// Runs what is due on this thread: posted calls, queued signals, deferred deletions.
void nextTurn()
{
    // Three rounds, because handling one event can post the next: a queued call in the first round
    // may close a dialog, whose deletion is then carried out by that round or a later one.
    // DeferredDelete is asked for by name, since outside a running event loop the plain
    // sendPostedEvents() leaves such deletions waiting.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        hx::performSleepEx(0);
    }
}

// Records what answers a dialog gave, in order.
struct AnswerLog {
    // Kept in the order in which the answers arrived, so an answer given twice shows as two
    // entries.
    std::vector<std::string> entries;
    // The returned action refers to this log by pointer. The log must therefore outlive each
    // dialog that holds the action, and it must not be moved in the meantime.
    boost::function<void()> action(const std::string& name)
    {
        return [this, name] { entries.push_back(name); };
    }
    // Joins the entries with commas and gives an empty string when there are none. One comparison
    // thus checks which answer came, how often and in what order: "yes" passes as "yes", while a
    // second answer would read "yes,no" or "yes,yes".
    std::string joined() const
    {
        std::string all;
        for (const std::string& entry : entries)
            all += (all.empty() ? "" : ",") + entry;
        return all;
    }
};

// Turns a text answer into one log entry, so that button, text and check box are compared in a
// single string. The log is held by reference and must live longer than this listener.
class InputAnswer : public ifQUVdialogResponseInput {
public:
    explicit InputAnswer(AnswerLog& log) : mLog(log) {}
    void response(bool accepted, const QString& text, bool checked) override
    {
        // An accepted "geheim" with a ticked box becomes "ok:geheim:checked", and a cancelled one
        // with a clear box becomes "cancel:geheim". The text is written for a cancel too, because
        // the dialogs hand it over in both cases.
        mLog.entries.push_back(std::string(accepted ? "ok:" : "cancel:") + text.toStdString() +
                               (checked ? ":checked" : ""));
    }

private:
    AnswerLog& mLog;
};

// Logs the number the dialog reports, for example "answer 2" for its second button, which keeps
// these entries distinct from the bare "2" logged by the variant that takes actions.
class ThreeButtonAnswer : public ifQUVdialogResponse3Button {
public:
    explicit ThreeButtonAnswer(AnswerLog& log) : mLog(log) {}
    void response(int answer) override { mLog.entries.push_back("answer " + std::to_string(answer)); }

private:
    AnswerLog& mLog;
};

// Hears only of a cancelled progress dialog. A bar that reaches its maximum or is closed by the
// program must leave no entry.
class ProgressAnswer : public ifProgressBar {
public:
    explicit ProgressAnswer(AnswerLog& log) : mLog(log) {}
    void onKiller() override { mLog.entries.push_back("killer"); }

private:
    AnswerLog& mLog;
};

// ---- every entry point, every way of answering ----

// What a case owns besides the dialog: a parent window and the answer interfaces.
struct DialogCaseWorld {
    // Declared first, so it is destroyed last: the three listeners below hold references to it,
    // and the actions taken from it hold its address.
    AnswerLog log;
    // A QPointer, because the parent-gone case deletes the window itself. The pointer is then null
    // and the destructor's delete has no effect, so the window is not deleted twice.
    QPointer<QWidget> parent = new QWidget;
    // Held by unique_ptr so that a case can end the listener while its dialog is still open; the
    // same goes for the two below.
    std::unique_ptr<InputAnswer> input = std::make_unique<InputAnswer>(log);
    std::unique_ptr<ThreeButtonAnswer> three = std::make_unique<ThreeButtonAnswer>(log);
    std::unique_ptr<ProgressAnswer> progress = std::make_unique<ProgressAnswer>(log);
    // Runs before the members are destroyed. A dialog that is still open as a child of the window
    // therefore ends while the listeners and the log it may refer to are still alive.
    ~DialogCaseWorld() { delete parent.data(); }
};

// The ways in which one open dialog can come to its end. The first four are expected to give an
// answer; the last two take away the window or the listener, and the dialog must then end without
// one.
enum class DialogAnswerWay { Button, Return, Escape, TimeOut, ParentGone, InterfaceGone };

// One row of the table below: how to open a dialog, what to do to it and the exact log that must
// result.
struct DialogAnswerCase {
    const char* name;
    // Must return a visible dialog, as the test checks that before it acts.
    std::function<QUVbasicDialog*(DialogCaseWorld&)> open;
    DialogAnswerWay way;
    // nullptr for the ways that need no button. With Return it means that the focus stays where
    // the dialog put it.
    const char* button; // clicked, or given the focus for Return
    // Compared with the whole joined log, so an empty string demands that no answer ran at all.
    const char* expected;
    bool stillOpen = false; // the password dialogs wait for their owner after "OK"
};

// The dialog is picked up through dialogOpenedBy() rather than from the call itself; the yes/no,
// check-box, password and progress helpers use the pointer that their calls return.
QUVbasicDialog* openInfo(DialogCaseWorld& w)
{
    return dialogOpenedBy([&] {
        QUVbasicDialog::showInfoDialog(w.parent, QUVbasicDialog::LabelWarning, "Info", "Text", w.log.action("ok"));
    });
}
QUVbasicDialog* openYesNo(DialogCaseWorld& w)
{
    return QUVbasicDialog::showYesNoDialog(w.parent, "Frage", "", "Text", w.log.action("yes"), w.log.action("no"),
                                           nullptr, "");
}
// The 1000 milliseconds here belong together with the tick counts in the test that uses this
// helper: changing one without the other would move the time-out outside the window that the test
// checks.
QUVbasicDialog* openYesNoTimeout(DialogCaseWorld& w)
{
    return QUVbasicDialog::showYesNoDialog_w_Timeout(w.parent, "Frage", "", "Text", 1000, w.log.action("yes"),
                                                     w.log.action("no"), w.log.action("timeout"), nullptr, "");
}
// The two actions log different words, which makes visible that OK runs only the check-box action
// and Escape only the close action.
QUVbasicDialog* openCheckBox(DialogCaseWorld& w)
{
    return QUVbasicDialog::showOkDialog_w_Checkbox(
        w.parent, "Hinweis", "", "Text", "Box",
        [&w](bool on) { w.log.entries.push_back(on ? "box on" : "box off"); }, w.log.action("close"));
}
QUVbasicDialog* openThreeActions(DialogCaseWorld& w)
{
    return dialogOpenedBy([&] {
        QUVbasicDialog::threeButton(w.parent, QUVbasicDialog::LabelQuestion, "Drei", "Text", "Eins", "Zwei", "Drei",
                                    w.log.action("1"), w.log.action("2"), w.log.action("3"));
    });
}
// The variant that reports to a listener instead of running one of three actions. It is given the
// parent as well, although the only case that ends something early takes away the listener.
QUVbasicDialog* openThreeInterface(DialogCaseWorld& w)
{
    return dialogOpenedBy([&] {
        QUVbasicDialog::threeButton(w.three.get(), w.parent, QUVbasicDialog::LabelQuestion, "Drei", "Text", "Eins",
                                    "Zwei", "Drei");
    });
}
QUVbasicDialog* openInput(DialogCaseWorld& w)
{
    return dialogOpenedBy(
        [&] { QUVbasicDialog::input(w.input.get(), w.parent, "Eingabe", "", "Name?", "vorgegeben"); });
}
// The field is filled before the dialog is answered, so the entry "ok:geheim" or "cancel:geheim"
// proves that the typed text, and not just the button, reached the listener.
QUVbasicDialog* openPassword(DialogCaseWorld& w)
{
    QUVbasicDialog* dialog = QUVbasicDialog::createAndShowInputPassword(w.input.get(), w.parent, "Passwort", "", "?");
    dialog->findChild<QLineEdit*>("input")->setText("geheim");
    return dialog;
}
// Both the field and the box are set before the answer. The box is ticked so that its state shows
// up in the log, as the suffix ":checked".
QUVbasicDialog* openPasswordCheckBox(DialogCaseWorld& w)
{
    QUVbasicDialog* dialog = QUVbasicDialog::createAndShowInputPasswordwSaveCheckBox(w.input.get(), w.parent,
                                                                                      "Passwort", "", "?", "Merken");
    dialog->findChild<QLineEdit*>("input")->setText("geheim");
    dialog->findChild<QCheckBox*>("checkBox")->setChecked(true);
    return dialog;
}
// progressCreate() leaves the dialog hidden, so it has to be shown here; the test would otherwise
// stop at its check that the opened dialog is visible.
QUVbasicDialog* openProgressInterface(DialogCaseWorld& w)
{
    QUVbasicDialog* dialog = QUVbasicDialog::progressCreate(w.parent, "Laden", "", "Text", w.progress.get(), 10);
    dialog->show();
    return dialog;
}
// The same dialog with an action in place of the listener. Its entry "cancel" differs from the
// listener's "killer", so the two variants cannot be mistaken for each other in the log.
QUVbasicDialog* openProgressAction(DialogCaseWorld& w)
{
    QUVbasicDialog* dialog = QUVbasicDialog::progressCreate(w.parent, "Laden", "", "Text", w.log.action("cancel"), 10);
    dialog->show();
    return dialog;
}

using Way = DialogAnswerWay;

// Escape has no button of its own, and its rows show what it stands for: OK in the info dialog,
// Nein in the yes/no dialog, the third choice of three, a cancel for inputs and progress. In the
// check-box dialog it runs the separate close action, so the state of the box is not handed over.
const DialogAnswerCase cDialogAnswerCases[] = {
    {"info OK", openInfo, Way::Button, "OK", "ok"},
    {"info Escape", openInfo, Way::Escape, nullptr, "ok"},
    {"info parent gone", openInfo, Way::ParentGone, nullptr, ""},
    {"yes/no Ja", openYesNo, Way::Button, "Ja", "yes"},
    {"yes/no Nein", openYesNo, Way::Button, "Nein", "no"},
    {"yes/no Return as opened", openYesNo, Way::Return, nullptr, "yes"},
    {"yes/no Return on Ja", openYesNo, Way::Return, "Ja", "yes"},
    {"yes/no Return on Nein", openYesNo, Way::Return, "Nein", "no"},
    {"yes/no Escape", openYesNo, Way::Escape, nullptr, "no"},
    {"yes/no parent gone", openYesNo, Way::ParentGone, nullptr, ""},
    {"time-out Ja", openYesNoTimeout, Way::Button, "Ja", "yes"},
    {"time-out Nein", openYesNoTimeout, Way::Button, "Nein", "no"},
    {"time-out Escape", openYesNoTimeout, Way::Escape, nullptr, "no"},
    {"time-out expires", openYesNoTimeout, Way::TimeOut, nullptr, "timeout"},
    {"time-out parent gone", openYesNoTimeout, Way::ParentGone, nullptr, ""},
    {"check box OK", openCheckBox, Way::Button, "OK", "box off"},
    {"check box Escape", openCheckBox, Way::Escape, nullptr, "close"},
    {"three actions first", openThreeActions, Way::Button, "Eins", "1"},
    {"three actions second", openThreeActions, Way::Button, "Zwei", "2"},
    {"three actions third", openThreeActions, Way::Button, "Drei", "3"},
    {"three actions Return on the second", openThreeActions, Way::Return, "Zwei", "2"},
    {"three actions Return on the third", openThreeActions, Way::Return, "Drei", "3"},
    {"three actions Escape", openThreeActions, Way::Escape, nullptr, "3"},
    {"three answers first", openThreeInterface, Way::Button, "Eins", "answer 1"},
    {"three answers second", openThreeInterface, Way::Button, "Zwei", "answer 2"},
    {"three answers third", openThreeInterface, Way::Button, "Drei", "answer 3"},
    {"three answers Return on the second", openThreeInterface, Way::Return, "Zwei", "answer 2"},
    {"three answers Return on the third", openThreeInterface, Way::Return, "Drei", "answer 3"},
    {"three answers Escape", openThreeInterface, Way::Escape, nullptr, "answer 3"},
    {"three answers listener gone", openThreeInterface, Way::InterfaceGone, nullptr, ""},
    {"input OK", openInput, Way::Button, "OK", "ok:vorgegeben"},
    {"input Abbrechen", openInput, Way::Button, "Abbrechen", "cancel:vorgegeben"},
    {"input Escape", openInput, Way::Escape, nullptr, "cancel:vorgegeben"},
    {"input listener gone", openInput, Way::InterfaceGone, nullptr, ""},
    {"input parent gone", openInput, Way::ParentGone, nullptr, ""},
    {"password OK", openPassword, Way::Button, "OK", "ok:geheim", true},
    {"password Abbrechen", openPassword, Way::Button, "Abbrechen", "cancel:geheim"},
    {"password Return in the field", openPassword, Way::Return, nullptr, "ok:geheim", true},
    {"password Return on Abbrechen", openPassword, Way::Return, "Abbrechen", "cancel:geheim"},
    {"password Escape", openPassword, Way::Escape, nullptr, "cancel:geheim"},
    {"password listener gone", openPassword, Way::InterfaceGone, nullptr, ""},
    {"password box OK", openPasswordCheckBox, Way::Button, "OK", "ok:geheim:checked", true},
    {"password box Escape", openPasswordCheckBox, Way::Escape, nullptr, "cancel:geheim:checked"},
    {"progress Abbrechen", openProgressInterface, Way::Button, "Abbrechen", "killer"},
    {"progress Escape", openProgressInterface, Way::Escape, nullptr, "killer"},
    {"progress listener gone", openProgressInterface, Way::InterfaceGone, nullptr, ""},
    {"progress action Abbrechen", openProgressAction, Way::Button, "Abbrechen", "cancel"},
    {"progress action Escape", openProgressAction, Way::Escape, nullptr, "cancel"},
    {"progress action parent gone", openProgressAction, Way::ParentGone, nullptr, ""},
};

TEST(BasicDialogAnswers, EachWayRunsItsOneAnswerThenTheDialogHidesAndGoesOnTheNextTurn)
{
    // Created before any dialog is opened and kept for all cases, so each time-out started below
    // runs on the stepped clock and expires only when the test moves it.
    test_support::SteppedTimer stepped;
    for (const DialogAnswerCase& item : cDialogAnswerCases) {
        SCOPED_TRACE(item.name);
        DialogCaseWorld world;
        // Guards the dialog: it becomes null when the dialog is deleted, which the last check of
        // each case waits for.
        QPointer<QUVbasicDialog> dialog = item.open(world);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_EQ(world.log.joined(), "") << "nothing answers before the user";
        switch (item.way) {
        case Way::Button:
            click(dialog, item.button);
            break;
        case Way::Return:
            pressReturnOn(dialog, item.button);
            break;
        case Way::Escape:
            pressEscape(dialog);
            break;
        case Way::TimeOut:
            // 1000 / 16 is 62 in whole numbers, so this moves the clock by 60 ticks. At the
            // sixteen milliseconds a tick that the division assumes, this is 960 ms, just short of
            // the time-out; the four ticks that follow make it 1024 ms, just past it.
            stepped.ticks(1000 / 16 - 2);
            nextTurn();
            EXPECT_EQ(world.log.joined(), "") << "not before the time-out";
            stepped.ticks(4);
            break;
        case Way::ParentGone:
            // Takes the dialog with it, as a child of the window. The world's QPointer becomes
            // null at the same moment.
            delete world.parent.data();
            break;
        case Way::InterfaceGone:
            // All three listeners are ended, whichever the case uses: the other two are not
            // connected to the dialog, so one branch serves the input, three-button and progress
            // dialogs alike.
            world.input.reset();
            world.three.reset();
            world.progress.reset();
            break;
        }
        nextTurn();
        // A later time-out or a second Escape must not answer again.
        stepped.ticks(1000 / 16 + 4);
        // A password dialog that was confirmed is still open at this point and would take Escape
        // as a real cancel, logging a second answer. It is therefore left alone here and closed by
        // resetInstance() below.
        if (dialog && !item.stillOpen)
            pressEscape(dialog);
        nextTurn();
        EXPECT_EQ(world.log.joined(), item.expected);
        // A confirmed password dialog must not close by itself: its owner first decides whether
        // the password was right. resetInstance() is the owner's way to end it; it hides the
        // dialog at once, gives no further answer and leaves the deletion to the next turn.
        if (item.stillOpen) {
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(dialog->isVisible()) << "waits for its owner";
            dialog->resetInstance();
            EXPECT_FALSE(dialog->isVisible());
            nextTurn();
            EXPECT_EQ(world.log.joined(), item.expected) << "closed by its owner: no further answer";
        }
        EXPECT_FALSE(dialog) << "deleted on the next turn";
    }
}

// The counterpart to the "box off" row in the table: the box is ticked after the dialog has opened
// and the action must get the state at the click. The exact comparison also rules out that the
// close action ran as well.
TEST(BasicDialogAnswers, TheCheckBoxDialogHandsTheTickedStateToItsActionOnly)
{
    DialogCaseWorld world;
    QUVbasicDialog* dialog = openCheckBox(world);
    dialog->findChild<QCheckBox*>("checkBox")->setChecked(true);
    click(dialog, "OK");
    EXPECT_EQ(world.log.joined(), "box on");
}

TEST(BasicDialogAnswers, AnActionThatEndsTheParentEndsTheDialogWithoutAFault)
{
    AnswerLog log;
    auto* parent = new QWidget;
    // The yes action makes its entry first and then deletes the parent, and with it the dialog
    // whose answer is being handled. After such an action the dialog must not touch its own
    // members again. The log lies outside the parent, so it can still be read afterwards.
    QPointer<QUVbasicDialog> dialog = QUVbasicDialog::showYesNoDialog(
        parent, "Frage", "", "Text", [&] { log.entries.push_back("yes"), delete parent; }, log.action("no"), nullptr,
        "");
    click(dialog, "Ja");
    nextTurn();
    EXPECT_EQ(log.joined(), "yes");
    EXPECT_FALSE(dialog);
}

TEST(BasicDialogProgress, TheBarMovesBelowItsMaximumAndTheDialogClosesSilentlyAtIt)
{
    AnswerLog log;
    ProgressAnswer progress(log);
    QPointer<QUVbasicDialog> dialog = QUVbasicDialog::progressCreate(nullptr, "Laden", "", "Text", &progress, 10);
    // A caller can set the first value before the window appears, as nothing is on the screen
    // until show().
    EXPECT_FALSE(dialog->isVisible()) << "the caller shows a progress dialog";
    dialog->show();
    // One below the maximum of 10: the value is shown and the dialog stays open. The step to 10
    // further down is the one that closes it.
    QUVbasicDialog::progressSet(dialog, 9);
    EXPECT_EQ(dialog->findChild<QProgressBar*>("progressBar")->value(), 9);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog->findChild<QProgressBar*>("progressBar"))
                  ->text(QAccessible::Name)
                  .toStdString(),
              "Text")
        << "a screen reader names the bar by the words above it";
    EXPECT_TRUE(dialog->isVisible());
    // Reaching the maximum hides the dialog within the call; its deletion follows on the next
    // turn, which the QPointer confirms below.
    QUVbasicDialog::progressSet(dialog, 10);
    EXPECT_FALSE(dialog->isVisible());
    // Both calls must accept a null dialog, so that a caller whose progress dialog has already
    // gone does not have to ask first.
    QUVbasicDialog::progressSet(nullptr, 3);
    QUVbasicDialog::progressClose(nullptr);
    nextTurn();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(log.joined(), "") << "nobody is told of a finished bar";

    // The second way to finish: closed by the program while the bar is still at its start. It must
    // be just as silent as reaching the maximum.
    dialog = QUVbasicDialog::progressCreate(nullptr, "Laden", "", "Text", &progress, 10);
    dialog->show();
    QUVbasicDialog::progressClose(dialog);
    nextTurn();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(log.joined(), "");
}

// ---- structure ----

TEST(BasicDialogStructure, IconsTextRowsButtonsSizesAndModality)
{
    QWidget parent;
    // The third argument decides the picture: a mail address gives the avatar label, while a
    // picture path, as in the next dialog, gives a plain label. The empty actions are allowed
    // because no button is pressed in this test.
    QUVbasicDialog* avatar = QUVbasicDialog::showYesNoDialog(nullptr, "Frage", "anna@example.com", "Text",
                                                             {}, {}, nullptr, "");
    auto* picture = avatar->findChild<Label_w_Gravatar*>("icon");
    ASSERT_NE(picture, nullptr);
    // An avatar is larger than the other icons: 92 pixels square against the 64 of a picture.
    EXPECT_EQ(picture->size(), QSize(92, 92));
    EXPECT_EQ(picture->currentUsedEmailAddress(), "anna@example.com");
    EXPECT_FALSE(avatar->isModal()) << "no parent: modeless";

    QUVbasicDialog* image = QUVbasicDialog::showYesNoDialog(
        &parent, "Frage", QUVbasicDialog::pixmapLabel(QUVbasicDialog::LabelQuestion), "", {}, {}, nullptr, "");
    auto* icon = image->findChild<QLabel*>("icon");
    ASSERT_NE(icon, nullptr);
    // Shows that the picture path did not produce an avatar label that merely happens to carry the
    // same object name.
    EXPECT_EQ(qobject_cast<Label_w_Gravatar*>(icon), nullptr);
    EXPECT_EQ(icon->size(), QSize(64, 64));
    EXPECT_FALSE(icon->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(image->isModal()) << "a parent: modal";
    EXPECT_EQ(image->findChild<QLabel*>("text"), nullptr) << "an empty text has no row";

    // Three ways to have no picture: an empty name, a path that leads to no resource, and the name
    // asked for a kind outside the known ones. Each must leave out the icon altogether, not show
    // an empty square, and keep the text.
    for (const QString& none : {QString(), QString(":/no/such/picture.png"), QUVbasicDialog::pixmapLabel(
                                                                                 QUVbasicDialog::PixmapLabel(9))}) {
        QUVbasicDialog* plain =
            QUVbasicDialog::showYesNoDialog(nullptr, "Frage", none, "Text", {}, {}, nullptr, "");
        EXPECT_EQ(plain->findChild<QLabel*>("icon"), nullptr) << none.toStdString();
        EXPECT_EQ(textOf(plain), "Text");
        plain->resetInstance();
    }

    for (QUVbasicDialog* dialog : {avatar, image}) {
        // The minimum and maximum width are both 400, which fixes the width, while the height has
        // only a lower limit so that a longer text can make the dialog taller.
        EXPECT_EQ(dialog->minimumSize(), QSize(400, 120));
        EXPECT_EQ(dialog->maximumWidth(), 400);
        EXPECT_EQ(dialog->width(), 400);
        EXPECT_GE(dialog->height(), 120);
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint) << "no close button";
        EXPECT_TRUE(dialog->windowFlags() & Qt::CustomizeWindowHint);
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        // The cast selects QWidget's own windowIcon(), whatever the dialog class declares under
        // that name.
        EXPECT_FALSE(static_cast<QWidget*>(dialog)->windowIcon().isNull());
        EXPECT_EQ(dialog->palette().color(QPalette::Window), QColor("#f7f7f7"));
        EXPECT_EQ(dialog->findChild<QWidget*>("separator")->styleSheet(), "background-color: #dcdbdb;");
        QPushButton* yes = buttonOf(dialog, "Ja");
        QPushButton* no = buttonOf(dialog, "Nein");
        ASSERT_TRUE(yes && no);
        for (QPushButton* button : {yes, no}) {
            EXPECT_EQ(button->size(), QSize(94, 26));
            EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
            EXPECT_EQ(button->font().pixelSize(), 14);
        }
        // The default button is the one that Return presses when the dialog has just been opened,
        // which the "Return as opened" row checks through its answer "yes".
        EXPECT_TRUE(yes->isDefault());
        EXPECT_FALSE(no->isDefault());
        // The two buttons are told apart by their sheets: the orange is part of the primary
        // button's sheet only. An index of -1 means that it was not found.
        EXPECT_NE(yes->styleSheet().indexOf("background-color: rgb(240,170,0);"), -1) << "primary";
        EXPECT_EQ(no->styleSheet().indexOf("rgb(240,170,0)"), -1) << "secondary";
        dialog->resetInstance();
    }
    // Runs the pending deletions while the parent window on the stack still exists.
    nextTurn();
}

// The icon tells an error from a warning or a question at a glance: a screen reader hears that
// as the icon's name.
TEST(BasicDialogStructure, EachKindsIconIsNamedByWhatItTells)
{
    // The names are what a screen reader speaks, so they are the German words shown to the user
    // and not the names of the constants.
    const struct {
        QUVbasicDialog::PixmapLabel kind;
        const char* name;
    } kinds[] = {
        {QUVbasicDialog::LabelError, "Fehler"},        {QUVbasicDialog::LabelWarning, "Warnung"},
        {QUVbasicDialog::LabelQuestion, "Frage"},      {QUVbasicDialog::LabelSecurity, "Sicherheitshinweis"},
        {QUVbasicDialog::LabelInfo, "Information"},
    };
    for (const auto& c : kinds) {
        SCOPED_TRACE(c.name);
        QUVbasicDialog* dialog = QUVbasicDialog::showYesNoDialog(nullptr, "Titel", QUVbasicDialog::pixmapLabel(c.kind),
                                                                 "Text", {}, {}, nullptr, "");
        auto* icon = dialog->findChild<QLabel*>("icon");
        ASSERT_NE(icon, nullptr);
        // Asks the accessibility interface, as a screen reader does, and so covers the name that
        // really gets out and not just a property of the label.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(icon)->text(QAccessible::Name).toStdString(), c.name);
        dialog->resetInstance();
    }
    nextTurn();
}

// The styled buttons draw no focus of their own: the one that has the keyboard, which Return
// and a blank press, shows a dark edge in place of its grey one and as wide, also with the
// pointer over it; the other keeps its look.
TEST(BasicDialogStructure, TheButtonThatHasTheKeyboardShowsADarkEdge)
{
    QUVbasicDialog* dialog = QUVbasicDialog::showYesNoDialog(
        nullptr, "Frage", QUVbasicDialog::pixmapLabel(QUVbasicDialog::LabelQuestion), "Text", {}, {}, nullptr, "");
    // A window has to be active for one of its buttons to have the keyboard focus, and the edge
    // under test is drawn only for that button.
    QApplication::setActiveWindow(dialog);
    nextTurn();
    QPushButton* yes = buttonOf(dialog, "Ja");
    QPushButton* no = buttonOf(dialog, "Nein");
    ASSERT_TRUE(yes && no);
    // Takes one pixel near the upper left corner, inside the edge and clear of the centred
    // caption, so it gives the plain colour of the button's face.
    const auto faceOf = [](QPushButton* button) { return button->grab().toImage().pixelColor(6, 4); };
    for (QPushButton* focused : {yes, no}) {
        SCOPED_TRACE(focused->text().toStdString());
        // The focus moves only when it has to: on the first pass Ja normally has it already, and
        // on the second one Tab leads on to Nein.
        if (QApplication::focusWidget() != focused)
            pressKey(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), focused);
        QPushButton* other = focused == yes ? no : yes;
        EXPECT_EQ(test_support::focusEdgeOf(focused), test_support::focusedEdge());
        EXPECT_EQ(test_support::focusEdgeWidthOf(focused), 1);
        // The button without the keyboard keeps its grey edge. Its face is checked next: 234 grey
        // for the primary button and white for the secondary one, so the focus mark must not
        // change the other button.
        EXPECT_EQ(test_support::focusEdgeOf(other), QColor(202, 202, 202));
        EXPECT_EQ(faceOf(other), other == yes ? QColor(234, 234, 234) : QColor(Qt::white));
        // With the pointer over it too: each button's hover look has an edge of its own, or none.
        QTest::mouseMove(focused, focused->rect().center());
        // Makes sure that the hover look is really in force; without it the check below would only
        // repeat the one made without the pointer.
        ASSERT_TRUE(focused->underMouse());
        EXPECT_EQ(test_support::focusEdgeOf(focused), test_support::focusedEdge()) << "under the pointer";
        // Left beside the dialog, where no window of another test is under it.
        QTest::mouseMove(dialog, QPoint(-100, -100));
    }
    dialog->resetInstance();
    nextTurn();
}

TEST(BasicDialogStructure, TheSecurityNoticeNamesTheFunctionAndAnInputStartsWithItsTextFocused)
{
    AnswerLog log;
    QUVbasicDialog* notice =
        dialogOpenedBy([&] { QUVbasicDialog::showSecurityRestrictionDialog(nullptr, "Dateiübertragung", log.action("ok")); });
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->windowTitle(), "Sicherheitshinweis");
    // The notice puts the name of the function in front of a fixed sentence, so the name must be
    // given in a form that can begin it.
    EXPECT_EQ(textOf(notice), "Dateiübertragung ist nicht erlaubt. In den Einstellungen des Remote-Hosts kann diese "
                              "Funktion zugelassen werden.");
    click(notice, "OK");
    EXPECT_EQ(log.joined(), "ok");

    InputAnswer answer(log);
    // The last argument is the text the field starts with. The echo mode below sets this dialog
    // apart from the password prompt, which hides what is typed.
    QUVbasicDialog* input =
        dialogOpenedBy([&] { QUVbasicDialog::input(&answer, nullptr, "Eingabe", "", "Name?", "Anna"); });
    ASSERT_NE(input, nullptr);
    auto* field = input->findChild<QLineEdit*>("input");
    EXPECT_EQ(field->text(), "Anna");
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field->height(), 25);
    input->resetInstance();
    nextTurn();
}

// After a wrong password the prompt asks again in new words above the emptied field, where a
// screen reader, still in the field, hears them as its name.
TEST(BasicDialogStructure, APromptAskedAgainNamesItsFieldByTheNewWords)
{
    AnswerLog log;
    InputAnswer answer(log);
    QUVbasicDialog* prompt = QUVbasicDialog::createAndShowInputPassword(&answer, nullptr, "Passwort", "", "Passwort?");
    auto* field = prompt->findChild<QLineEdit*>("input");
    ASSERT_NE(field, nullptr);
    // Queries the accessible name anew at each call, so the second call sees the name after the
    // text was changed and not a remembered one.
    const auto heard = [field] {
        return QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name).toStdString();
    };
    EXPECT_EQ(heard(), "Passwort?");
    // The new text carries markup, but the name expected below has none: a screen reader would
    // otherwise read the tags aloud.
    QUVbasicDialog::inputPasswordSetNewText(prompt, "Das Passwort ist <b>falsch</b>. Bitte erneut eingeben:");
    EXPECT_EQ(heard(), "Das Passwort ist falsch. Bitte erneut eingeben:");
    prompt->resetInstance();
    nextTurn();
}

// A prompt asked again in more words than before shows all of them: the dialog grows for the
// new lines, and the text is laid out to its last line rather than kept at its old height.
TEST(BasicDialogStructure, APromptAskedAgainInMoreWordsGrowsForAllOfThem)
{
    AnswerLog log;
    InputAnswer answer(log);
    QUVbasicDialog* prompt = QUVbasicDialog::createAndShowInputPassword(&answer, nullptr, "Passwort", "", "Passwort?");
    // Lets the pending layout work finish, so that the height taken next is the settled one for
    // the short text. Without it the comparison could pass merely because the first layout was
    // still to come.
    QCoreApplication::processEvents();
    auto* text = prompt->findChild<QLabel*>("text");
    ASSERT_NE(text, nullptr);
    const int before = prompt->height();
    QUVbasicDialog::inputPasswordSetNewText(
        prompt, "Das Passwort war falsch. Bitte geben Sie das Passwort erneut ein, das Ihnen der Supporter "
                "genannt hat; achten Sie auf grosse und kleine Buchstaben und auf die Feststelltaste.");
    QCoreApplication::processEvents();
    EXPECT_GT(prompt->height(), before) << "the dialog grew for the new lines";
    // heightForWidth() tells how high the wrapped text needs to be at the label's present width. A
    // label kept at its old height would be lower than that and cut off the last lines.
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "every line of the new text is laid out";
    // A scroll area keeps its content inside its viewport, so the label's parent is the viewport
    // and the next parent up is the area. An added layer between them would make this cast give
    // null.
    auto* area = qobject_cast<QScrollArea*>(text->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_GE(area->height(), text->heightForWidth(text->width())) << "all of it in view without scrolling";
    prompt->resetInstance();
    nextTurn();
}

// The widest line the text row lays out, wrapped by words as the row wraps its text.
qreal widestLineOf(const QLabel* label)
{
    // Lays the label's text out a second time, in a document of the same width and font. Lines
    // break only between words here, so a piece without a place to break sticks out, and
    // idealWidth() then exceeds the label's width. Callers compare the two.
    QTextDocument document;
    // A text document has a margin by default, which would count towards the width and make lines
    // seem wider than the label draws them.
    document.setDocumentMargin(0);
    document.setDefaultFont(label->font());
    QTextOption wrapping = document.defaultTextOption();
    wrapping.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(wrapping);
    document.setHtml(label->text());
    // The width is set after font, wrapping and text, so the lines are broken with all of them in
    // effect.
    document.setTextWidth(label->width());
    return document.idealWidth();
}

// A name or server address without a place to break the line (a long host name, a name joined by
// dots) wraps inside the fixed width, beside an icon, an avatar or none, and shows whole; the
// dialogs' own words keep wrapping whole.
TEST(BasicDialogStructure, ANameWiderThanTheTextRowWrapsInsideItAndShowsWhole)
{
    const QString host = "verbindungsserverdersupportabteilungfuerkunden.niederlassungnord.example.com";
    const QString name = "Maximiliane.Hohenzollernsigmaringen.Kundendienstleiterin.Nord";
    struct Case {
        QString icon;
        QString text;
    };
    // The icon decides how much width is left for the text: a 64-pixel picture, a 92-pixel avatar
    // or nothing beside it. The last text also has bold tags and an entity, which must come
    // through unharmed when places to break are added.
    const std::vector<Case> cases = {
        {QUVbasicDialog::pixmapLabel(QUVbasicDialog::LabelInfo),
         "Der Aufruf dieses Moduls stellt den Verbindungsserver von '" + host + "' zu 'b' um."},
        {"anna@example.com", name + " möchte mit dem Support beginnen. Stimmen Sie zu?"},
        {QString(), "<b>" + host + "</b>&amp;" + host},
    };
    for (const Case& shown : cases) {
        QUVbasicDialog* dialog =
            QUVbasicDialog::showYesNoDialog(nullptr, "Frage", shown.icon, shown.text, {}, {}, nullptr, "");
        QCoreApplication::processEvents();
        auto* label = dialog->findChild<QLabel*>("text");
        ASSERT_NE(label, nullptr);
        EXPECT_LE(label->geometry().right(), dialog->contentsRect().right()) << shown.text.toStdString();
        EXPECT_LE(widestLineOf(label), label->width()) << shown.text.toStdString();
        QString whole = label->text();
        // U+200B, the zero-width space, is an invisible place to break a line. With all of them
        // taken out, the label must hold exactly the text it was given, so nothing else may be
        // inserted or lost.
        EXPECT_EQ(whole.remove(QChar(0x200B)), shown.text) << "nothing lost or changed";
        dialog->resetInstance();
    }
    nextTurn();
}

// A password prompt asked again after a wrong password takes its new text the same way; and an
// entity, short or long, is the one character it stands for: a run of them gets its places to
// break between them, never inside one, where its letters would show.
TEST(BasicDialogStructure, ThePasswordPromptsNewTextAndARunOfEntitiesWrapInsideTheRow)
{
    const QString host = "verbindungsserverdersupportabteilungfuerkunden.niederlassungnord.example.com";
    // Forty pairs make 80 entities: 440 characters in the source but only 80 on the screen, with
    // no space between them. Code that counted source characters could set a break inside an
    // entity.
    QString entities;
    for (int i = 0; i < 40; ++i)
        entities += "&amp;&quot;";
    for (const QString& text : {"Das Passwort für '" + host + "' war falsch.", "Firma " + entities}) {
        // A fresh world for each text, declared before the dialog, so the listener it holds is
        // alive until the dialog has been closed and deleted at the end of the pass.
        DialogCaseWorld world;
        QUVbasicDialog* dialog = openPassword(world);
        QUVbasicDialog::inputPasswordSetNewText(dialog, text);
        QCoreApplication::processEvents();
        auto* label = dialog->findChild<QLabel*>("text");
        ASSERT_NE(label, nullptr);
        EXPECT_LE(widestLineOf(label), label->width()) << text.toStdString();
        QString whole = label->text();
        EXPECT_EQ(whole.remove(QChar(0x200B)), text) << "nothing lost or changed";
        // Renders both texts and compares what a reader would see. A break placed inside an entity
        // would stop it from being recognised, and its letters would appear in the plain text,
        // although the comparison of the sources above would still pass.
        QTextDocument shown;
        shown.setHtml(label->text());
        QTextDocument given;
        given.setHtml(text);
        EXPECT_EQ(shown.toPlainText().remove(QChar(0x200B)).toStdString(), given.toPlainText().toStdString())
            << "no entity cut";
        dialog->resetInstance();
        nextTurn();
    }
}

// Links in a dialog's text go to the desktop browser, which gets only web addresses.
class DialogBrowserRecorder : public QObject {
    Q_OBJECT
public:
    // Puts itself in place of the desktop browser for as long as it lives, so no test starts a
    // real one. The opener is one setting for the whole program and holds this object's address,
    // so only one recorder should exist at a time.
    DialogBrowserRecorder()
    {
        tools::setDesktopOpener([this](const QUrl& url) {
            // Recorded first and then reported as opened, so that the code which asked for the
            // page sees a success.
            open(url);
            return true;
        });
    }
    // The opener must be taken back, as it would otherwise refer to a recorder that no longer
    // exists.
    ~DialogBrowserRecorder() override { tools::setDesktopOpener({}); }
    // The addresses in the order in which they were asked for. An address that the dialog turns
    // away does not get this far and leaves no entry.
    std::vector<std::string> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

TEST(BasicDialogStructure, ALinkInTheTextOpensOnlyWebAddressesAndLeavesTheDialogOpen)
{
    DialogBrowserRecorder browser;
    QUVbasicDialog* dialog = QUVbasicDialog::showYesNoDialog(
        nullptr, "Frage", "", "<a href=\"https://example.com/x\">hier</a> <a href=\"file:///etc/passwd\">da</a>",
        {}, {}, nullptr, "");
    auto* text = dialog->findChild<QLabel*>("text");
    // Sends the label's own signal instead of clicking on the words, which makes the test
    // independent of where the link is drawn. The first address must come through and the second,
    // a local file, must not.
    Q_EMIT text->linkActivated("https://example.com/x");
    Q_EMIT text->linkActivated("file:///etc/passwd");
    EXPECT_EQ(browser.opened, std::vector<std::string>{"https://example.com/x"});
    EXPECT_TRUE(dialog->isVisible());
    dialog->resetInstance();
    nextTurn();
}

// A view whose sheet has no selector gives it to every child, the dialogs it opens included.
TEST(BasicDialogStructure, ADialogLooksTheSameWhateverSheetItsParentHas)
{
    const struct {
        const char* name;
        std::function<QUVbasicDialog*(QWidget*)> open;
    } kinds[] = {
        {"info",
         [](QWidget* parent) {
             return dialogOpenedBy([&] {
                 QUVbasicDialog::showInfoDialog(parent, QUVbasicDialog::LabelWarning, "NOT-AUS",
                                                "Sie haben den Fernzugriff deaktiviert.", {});
             });
         }},
        {"check_box",
         [](QWidget* parent) {
             return QUVbasicDialog::showOkDialog_w_Checkbox(parent, "Hinweis", "", "Text", "Nicht mehr anzeigen", {},
                                                            {});
         }},
        {"progress",
         [](QWidget* parent) {
             // The explicit empty Action chooses the overload that takes an action; a bare null
             // could equally mean the listener's pointer. The value is set before the dialog is
             // shown, so that its first picture already has the bar at 4 of 10.
             QUVbasicDialog* progress = QUVbasicDialog::progressCreate(
                 parent, "Vorbereitung", "", "Das Werkzeug wird vorbereitet", QUVbasicDialog::Action(), 10);
             QUVbasicDialog::progressSet(progress, 4);
             progress->show();
             return progress;
         }},
    };
    // Neither sheet names a selector, so Qt applies it to the window and everything below it. The
    // first would show as a white background and another font in a dialog, the second as a bold
    // font.
    const struct {
        const char* name;
        const char* sheet;
    } parents[] = {{"white", "background-color: rgb(255, 255, 255);\nfont-family: Interstate-Light;"},
                   {"bold", "font-family: Interstate-Bold;"}};
    const QString folder = QCoreApplication::applicationDirPath() + "/basic_dialog_screenshots";
    QDir().mkpath(folder);
    for (const auto& sheeted : parents) {
        QWidget parent;
        parent.setStyleSheet(sheeted.sheet);
        for (const auto& kind : kinds) {
            const QString name = QString("%1_over_%2_sheet").arg(kind.name, sheeted.name);
            SCOPED_TRACE(name.toStdString());
            // The reference: the same dialog without a parent, which no foreign sheet can reach.
            // The two are compared as whole pictures at the end.
            QUVbasicDialog* alone = kind.open(nullptr);
            QUVbasicDialog* over = kind.open(&parent);
            ASSERT_TRUE(alone && over);
            // Each with the keyboard, as the focused button has a look of its own.
            QApplication::setActiveWindow(over);
            const QImage shot = over->grab().toImage();
            EXPECT_TRUE(shot.save(folder + "/" + name + ".png"));
            EXPECT_EQ(shot.pixelColor(3, 3).name(), "#f7f7f7");
            auto* text = over->findChild<QLabel*>("text");
            ASSERT_NE(text, nullptr);
            // The last pixel of the text row, at its lower right, lies beside the words as long as
            // they do not fill the row. It therefore shows the row's background, where a white
            // sheet would be seen.
            const QPoint besideTheText = text->mapTo(over, QPoint(text->width() - 1, text->height() - 1));
            EXPECT_EQ(shot.pixelColor(besideTheText).name(), "#f7f7f7") << "the text row";
            EXPECT_EQ(text->font().family().toStdString(), QUVbasicDialog::textFont.toStdString());
            QApplication::setActiveWindow(alone);
            // Compares every pixel, so it also catches differences in buttons, separator or
            // spacing for which there is no check of its own.
            EXPECT_TRUE(shot == alone->grab().toImage()) << "as without a parent";

            // Both are closed before the next kind is opened, and the one with a parent before
            // that window goes out of scope.
            alone->resetInstance();
            over->resetInstance();
        }
    }
    nextTurn();
}

// ---- session-close confirmations ----

struct SessionCloseCase {
    // All the confirmations have this one signature, which is what allows a single table and a
    // single test to cover them. The returned dialog is compared with the one that really opened.
    QUVbasicDialog* (*open)(QWidget*, const RequestSingleSessionClose::YesAction&);
    const char* title;
    // The kind of picture; the test turns it into pixels with expectedIcon().
    QUVbasicDialog::PixmapLabel icon;
    // The full source of the text, tags included. The comparison is exact, so a changed comma or
    // word order in a single confirmation is noticed.
    const char* text;
};

// Several texts differ in a few words only, and some calls ask the very same question, so a row
// should not be derived from its neighbour. The variants with active file transfers add a second
// line after a br tag. The last two rows show the warning picture, all the others the question.
const SessionCloseCase cSessionCloseCases[] = {
    {RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCase, "Fernwartung verlassen",
     QUVbasicDialog::LabelQuestion,
     "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
     "anzeigen?"},
    {RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModuleOfSupportCase, "Fernwartung verlassen",
     QUVbasicDialog::LabelQuestion,
     "Wollen Sie die Fernwartung verlassen, unwiderruflich ihre Supportanfrage schließen und das Varnisk "
     "schließen?"},
    {RequestSingleSessionClose::createAndShowForSessionLeaveToSummary, "Fernwartung verlassen",
     QUVbasicDialog::LabelQuestion, "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?"},
    {RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule, "Fernwartung verlassen",
     QUVbasicDialog::LabelQuestion, "Wollen Sie die Fernwartung verlassen und das Varnisk schließen?"},
    {RequestSingleSessionClose::createAndShowForSessionClose, "Fernwartung beenden", QUVbasicDialog::LabelQuestion,
     "Wollen Sie die Fernwartung wirklich beenden?"},
    {RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers,
     "Fernwartung verlassen", QUVbasicDialog::LabelQuestion,
     "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
     "anzeigen?<br/>Es sind noch Dateiübertragungen aktiv!"},
    {RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers,
     "Fernwartung verlassen", QUVbasicDialog::LabelQuestion,
     "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und das Varnisk "
     "schließen?<br/>Es sind noch Dateiübertragungen aktiv!"},
    {RequestSingleSessionClose::createAndShowForSessionLeaveToSummary_wActiveFileTransfers, "Fernwartung verlassen",
     QUVbasicDialog::LabelQuestion,
     "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?<br/>Es sind noch Dateiübertragungen "
     "aktiv!"},
    {RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers,
     "Fernwartung verlassen", QUVbasicDialog::LabelQuestion,
     "Wollen Sie die Fernwartung verlassen und das Varnisk schließen?<br/>Es sind noch Dateiübertragungen aktiv!"},
    {RequestSingleSessionClose::createAndShowForOnlyRemoteAccess, "Fernwartung beenden",
     QUVbasicDialog::LabelQuestion, "Wollen Sie die Fernwartung wirklich beenden?"},
    {RequestSingleSessionClose::createAndShowForOnlyPresentation, "Präsentation beenden",
     QUVbasicDialog::LabelQuestion, "Wollen Sie die Präsentation wirklich beenden?"},
    {RequestSingleSessionClose::createAndShowForCloseInquiryBySupporter, "Supportfall abschließen",
     QUVbasicDialog::LabelQuestion, "Wollen Sie den Supportfall wirklich abschließen?"},
    {RequestSingleSessionClose::createAndShowForCloseInquiryByClient, "Supportfall abschließen",
     QUVbasicDialog::LabelQuestion,
     "Wollen Sie Ihre Supportanfrage wirklich beenden und unwiderruflich schließen?"},
    {RequestSingleSessionClose::createAndShowForRemoveInquiry, "Supportfall löschen", QUVbasicDialog::LabelQuestion,
     "Wollen Sie den Supportfall wirklich endgültig löschen?"},
    {RequestSingleSessionClose::createAndShowAskForRemoteAccessCloseWithActiveProcesses, "Fernwartung beenden",
     QUVbasicDialog::LabelWarning, "Es sind derzeit noch Prozesse aktiv.<br/>Wollen Sie die Fernwartung schließen?"},
    {RequestSingleSessionClose::createAndShowAskForPresentationCloseWithActiveProcesses, "Präsentation beenden",
     QUVbasicDialog::LabelWarning,
     "Es sind derzeit noch Prozesse aktiv.<br/>Wollen Sie die Präsentation schließen?"},
};

// The picture a kind's icon label must show, scaled as a fresh 64 x 64 label scales it.
QImage expectedIcon(QUVbasicDialog::PixmapLabel kind)
{
    // Goes through the same scaling routine as the icons, on a label of the same size. Comparing
    // the result with the dialog's picture then shows that the right source was used, without
    // depending on the details of the scaling.
    QLabel reference;
    reference.setFixedSize(64, 64);
    const QPixmap source(QUVbasicDialog::pixmapLabel(kind));
    tools::assignScaled(&reference, &source);
    return reference.pixmap(Qt::ReturnByValue).toImage();
}

TEST(SessionCloseConfirmations, EachAsksItsOwnQuestionAndOnlyJaRunsTheAction)
{
    QWidget parent;
    for (const SessionCloseCase& item : cSessionCloseCases) {
        SCOPED_TRACE(item.text);
        // Counted over all three answers to one question. Nein and Escape come first and must
        // leave it at 0, then Ja must bring it to exactly 1; an action run by a refusal would be
        // noticed at once.
        int yes = 0;
        for (const char* answer : {"Nein", "Escape", "Ja"}) {
            QUVbasicDialog* answered = nullptr;
            QPointer<QUVbasicDialog> dialog =
                dialogOpenedBy([&] { answered = item.open(&parent, [&yes] { ++yes; }); });
            ASSERT_TRUE(dialog);
            EXPECT_EQ(answered, dialog.data()) << "the call answers the dialog it opened";
            EXPECT_EQ(dialog->windowTitle().toStdString(), item.title);
            EXPECT_EQ(textOf(dialog).toStdString(), item.text);
            // The texts with a second line contain a tag, which is shown as a line break only when
            // the label treats its text as rich text.
            EXPECT_EQ(dialog->findChild<QLabel*>("text")->textFormat(), Qt::RichText);
            auto* icon = dialog->findChild<QLabel*>("icon");
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->pixmap(Qt::ReturnByValue).toImage(), expectedIcon(item.icon));
            EXPECT_TRUE(dialog->isModal());
            if (std::string(answer) == "Escape")
                pressEscape(dialog);
            else
                click(dialog, answer);
            nextTurn();
            EXPECT_FALSE(dialog);
            EXPECT_EQ(yes, std::string(answer) == "Ja" ? 1 : 0) << answer;
        }
    }
}

TEST(SessionCloseConfirmations, TwoCallsOpenTwoDialogsAndEachJaRunsTheActionAndNoParentMeansModeless)
{
    int yes = 0;
    // The first dialog stays open while the second call is made. Without a parent neither blocks
    // the other, and each must keep an action of its own: the two clicks below bring the common
    // counter to 2.
    QUVbasicDialog* first =
        dialogOpenedBy([&] { RequestSingleSessionClose::createAndShowForSessionClose(nullptr, [&yes] { ++yes; }); });
    QUVbasicDialog* second =
        dialogOpenedBy([&] { RequestSingleSessionClose::createAndShowForSessionClose(nullptr, [&yes] { ++yes; }); });
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->isModal());
    click(first, "Ja");
    click(second, "Ja");
    EXPECT_EQ(yes, 2);
    QUVbasicDialog* empty =
        dialogOpenedBy([] { RequestSingleSessionClose::createAndShowForRemoveInquiry(nullptr, {}); });
    click(empty, "Ja"); // an empty action is skipped
    nextTurn();
    // Looks at all visible dialogs of the program, not just those opened here. A test that runs
    // earlier and leaves one open would therefore make this check fail.
    EXPECT_TRUE(openDialogs().empty());
}

// ---- verified password prompt ----

struct PromptWatch {
    // Every password handed to the verification, in order and with repeats, so a test can also
    // show that an entry was not checked at all.
    std::vector<std::string> tried;
    // One entry for each time the result action ran, holding the state of the check box. An empty
    // vector means that the prompt ended without a result.
    std::vector<bool> results;
    // Held by the prompt's verification: expires when the prompt is gone.
    std::weak_ptr<int> prompt;

    // Makes the check that the prompt calls for each entry. The function holds the only lasting
    // copies of the token, so the weak pointer expires when the last copy of the function is
    // destroyed. It also holds this object's address, so the watch must outlive the prompt.
    GetVerifiedPasswordFromUser::Verification verification(const std::string& right)
    {
        // The value is of no importance; only the lifetime counts. The local pointer ends with
        // this call, which leaves the returned function as the owner.
        auto token = std::make_shared<int>(0);
        prompt = token;
        return [this, right, token](const std::string& password) {
            tried.push_back(password);
            return password == right;
        };
    }
    GetVerifiedPasswordFromUser::ResultAction result()
    {
        return [this](bool checked) { results.push_back(checked); };
    }
};

// Replaces the whole content of the field and confirms it. When OK is greyed out the click has no
// effect, and the text simply stays in the field.
void typeAndConfirm(QWidget* dialog, const QString& password)
{
    dialog->findChild<QLineEdit*>("input")->setText(password);
    click(dialog, "OK");
}

TEST(VerifiedPasswordPrompt, WrongThenRightShowsTheRetryTextUntilTheRightOneAndAnswersOnceLater)
{
    PromptWatch watch;
    QPointer<QUVbasicDialog> dialog = dialogOpenedBy([&] {
        // The empty string after the text is the caption of the check box: without a caption the
        // prompt has no box, and the result then reports false.
        GetVerifiedPasswordFromUser::createAndShow(nullptr, "Passwort", "Bitte Passwort eingeben", "", "Falsch!",
                                                   watch.verification("Schlüssel"), watch.result());
    });
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLineEdit*>("input")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->findChild<QCheckBox*>(), nullptr);
    EXPECT_NE(dialog->findChild<QLabel*>("icon"), nullptr);
    // A wrong word and then an empty entry. Both must be checked like any other, and both must
    // leave the dialog open with the retry text and an emptied field.
    for (const QString& wrong : {QString("falsch"), QString()}) {
        typeAndConfirm(dialog, wrong);
        nextTurn();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(textOf(dialog), "Falsch!");
        EXPECT_EQ(dialog->findChild<QLineEdit*>("input")->text(), "") << "the field is emptied";
    }
    typeAndConfirm(dialog, "Schlüssel");
    // The right password hides the dialog within the click, but the result action runs only on the
    // next turn. Code that opens a prompt must therefore not expect its result when the click
    // returns.
    EXPECT_TRUE(watch.results.empty()) << "the result comes after the click";
    EXPECT_FALSE(dialog->isVisible());
    nextTurn();
    EXPECT_EQ(watch.tried, (std::vector<std::string>{"falsch", "", "Schlüssel"})) << "as UTF-8, the empty one too";
    EXPECT_EQ(watch.results, std::vector<bool>{false});
    EXPECT_FALSE(dialog);
    // Once the result is given, the prompt has to release the verification it was handed. A prompt
    // that kept itself alive would still hold the token.
    EXPECT_TRUE(watch.prompt.expired());
}

TEST(VerifiedPasswordPrompt, TheCheckBoxStateAtTheRightPasswordReachesTheResult)
{
    PromptWatch watch;
    QUVbasicDialog* dialog = dialogOpenedBy([&] {
        GetVerifiedPasswordFromUser::createAndShow(nullptr, "Passwort", "Text", "Passwort merken", "Falsch!",
                                                   watch.verification("ok"), watch.result());
    });
    auto* box = dialog->findChild<QCheckBox*>("checkBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Passwort merken");
    box->setChecked(true);
    // A wrong try with the box ticked must not fix the state. The box is then cleared and ticked
    // again, and the value at the accepted password is the one that counts; only one result may
    // arrive.
    typeAndConfirm(dialog, "nein");
    box->setChecked(false);
    box->setChecked(true);
    typeAndConfirm(dialog, "ok");
    nextTurn();
    EXPECT_EQ(watch.results, std::vector<bool>{true});
}

TEST(VerifiedPasswordPrompt, AbbrechenEscapeOrAGoneParentEndThePromptWithoutAResult)
{
    const std::vector<std::string> ways = {"Abbrechen", "Escape", "parent gone"};
    for (const std::string& way : ways) {
        SCOPED_TRACE(way);
        PromptWatch watch;
        auto* parent = new QWidget;
        QPointer<QUVbasicDialog> dialog = dialogOpenedBy([&] {
            GetVerifiedPasswordFromUser::createAndShow(parent, "Passwort", "Text", "", "Falsch!",
                                                       watch.verification("ok"), watch.result());
        });
        ASSERT_TRUE(dialog);
        // Two wrong tries come first, so the prompt is ended after it has already changed its text
        // and started again, not only in its fresh state.
        typeAndConfirm(dialog, "falsch");
        typeAndConfirm(dialog, "falsch");
        if (way == "Abbrechen")
            click(dialog, "Abbrechen");
        else if (way == "Escape")
            pressEscape(dialog);
        else
            delete parent;
        nextTurn();
        EXPECT_FALSE(dialog);
        EXPECT_TRUE(watch.results.empty());
        EXPECT_TRUE(watch.prompt.expired()) << "the prompt let itself go";
        // On the other two ways the parent has survived and is deleted here; on the third it was
        // deleted above, and a second delete would be an error.
        if (way != "parent gone")
            delete parent;
    }
}

TEST(VerifiedPasswordPrompt, OkIsGreyedOutWhileTheRetryPauseRunsSoThatNoEntryIsRefusedUnchecked)
{
    PromptWatch watch;
    // Shared by reference with the functions given to the prompt, so the test decides at any
    // moment what the prompt is told about the remaining pause.
    uint64_t pauseMs = 0;
    // This local copy holds the watch's token until the test ends. The expiry of watch.prompt
    // therefore says nothing here and is not checked; the second prompt, whose verification is
    // passed on directly, is the one used for that.
    const auto verify = watch.verification("Schlüssel");
    QPointer<QUVbasicDialog> dialog = dialogOpenedBy([&] {
        GetVerifiedPasswordFromUser::createAndShow(
            nullptr, "Passwort", "Text", "", "Falsch!",
            [&](const std::string& password) {
                const bool right = verify(password);
                // A wrong entry starts a pause of 150 ms and a right one none. The value is set
                // inside the verification, so it is already in place when the prompt asks for the
                // pause after the failed check.
                pauseMs = right ? 0 : 150;
                return right;
            },
            watch.result(), [&] { return pauseMs; });
    });
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(buttonOf(dialog, "OK")->isEnabled()) << "no pause yet";
    typeAndConfirm(dialog, "falsch");
    EXPECT_FALSE(buttonOf(dialog, "OK")->isEnabled()) << "greyed out within the pause";
    auto* field = dialog->findChild<QLineEdit*>("input");
    EXPECT_TRUE(field->isEnabled() && dialog->focusWidget() == field) << "the next entry can be typed meanwhile";
    field->setText("Schlüssel");
    // Return is sent to the field, which stays usable during the pause. It must not get round the
    // greyed button: the list of tried passwords keeps its single entry, and the text stays there
    // for later.
    pressKey(field, Qt::Key_Return);
    nextTurn();
    EXPECT_EQ(watch.tried, std::vector<std::string>{"falsch"}) << "Return does nothing while OK is greyed";

    // From now on the prompt is told that no pause is left, so the next time it asks it can free
    // the button.
    pauseMs = 0;
    QElapsedTimer waited;
    waited.start();
    // Waits in real time while events are handled, for the prompt to notice the end of the pause.
    // The limit of five seconds only keeps a failure from hanging; the ASSERT below then reports
    // it.
    while (!buttonOf(dialog, "OK")->isEnabled() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        hx::performSleepEx(5);
    }
    ASSERT_TRUE(buttonOf(dialog, "OK")->isEnabled()) << "freed once the pause has passed";
    // The password typed during the pause is still in the field, so Return alone is enough now,
    // and it becomes the second entry tried.
    pressKey(field, Qt::Key_Return);
    nextTurn();
    EXPECT_EQ(watch.tried, (std::vector<std::string>{"falsch", "Schlüssel"}));
    EXPECT_EQ(watch.results, std::vector<bool>{false});

    // A minute is far longer than this test takes, so the pause cannot run out between opening the
    // second prompt and looking at its button.
    pauseMs = 60000;
    PromptWatch again;
    QPointer<QUVbasicDialog> reopened = dialogOpenedBy([&] {
        GetVerifiedPasswordFromUser::createAndShow(nullptr, "Passwort", "Text", "", "Falsch!",
                                                   again.verification("ok"), again.result(), [&] { return pauseMs; });
    });
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(buttonOf(reopened, "OK")->isEnabled()) << "a prompt opened within the pause waits for it too";
    // Only OK is held back by the pause; the person can still leave at once. Nothing may then stay
    // behind to wait for the end of the minute.
    click(reopened, "Abbrechen");
    nextTurn();
    EXPECT_FALSE(reopened);
    EXPECT_TRUE(again.prompt.expired()) << "a cancel within the pause lets the prompt go";
}

// ---- default notices ----

// A configuration that keeps the hint's flag like a store would.
class HintConfiguration : public test_support::ConfigurationDouble {
public:
    // Returns what was last stored here, so the hint can be opened several times in one test with
    // the effect of the earlier answers.
    bool loginAdvantagesHintIsSuppressed() const override { return suppressed; }
    void suppressLoginAdvantagesHint(bool on) override
    {
        suppressed = on;
        ++stores;
    }
    bool suppressed = false;
    // Counts the writes. The flag alone could not tell "stored as false" from "not stored", which
    // is just the difference between OK with a clear box and Escape.
    int stores = 0;
};

// Where Tab stops, from the focus the dialog chose, press after press: a button by its text,
// any other widget by its name.
std::vector<std::string> stopsOfTab(QUVbasicDialog* dialog, int presses = 3)
{
    // The first entry is the widget that had the focus on opening, and each further one needs one
    // more Tab, so three entries show two moves. The list is shorter than asked for when nothing
    // has the focus, and callers compare the whole list or use at(), which notices that.
    QApplication::setActiveWindow(dialog);
    nextTurn();
    std::vector<std::string> stops;
    for (int press = 0; press < presses && QApplication::focusWidget(); ++press) {
        QWidget* focused = QApplication::focusWidget();
        // A widget without an object name is taken to be a push button and is read without a
        // check. A new kind of widget in the Tab chain therefore needs an object name before this
        // helper can list it.
        stops.push_back(focused->objectName().isEmpty() ? qobject_cast<QPushButton*>(focused)->text().toStdString()
                                                        : focused->objectName().toStdString());
        pressKey(focused, Qt::Key_Tab);
    }
    return stops;
}

// The text row follows its links by keyboard: without a link it would take the focus and show
// nothing of it, so Tab stops on it only while it holds one, also after a new text.
TEST(BasicDialogStructure, TabStopsOnTheTextOnlyWhileItHoldsALink)
{
    QUVbasicDialog* plain = dialogOpenedBy(
        [] { QUVbasicDialog::showInfoDialog(nullptr, QUVbasicDialog::LabelInfo, "Hinweis", "Nur Text", {}); });
    // The button is the only stop, so each Tab comes back to it. A label that took the focus would
    // appear as "text" between the entries.
    EXPECT_EQ(stopsOfTab(plain), (std::vector<std::string>{"OK", "OK", "OK"}));
    plain->resetInstance();
    QUVbasicDialog* linked = dialogOpenedBy([] {
        QUVbasicDialog::showInfoDialog(nullptr, QUVbasicDialog::LabelInfo, "Hinweis",
                                       "Siehe <a href=\"https://example.com\">hier</a>", {});
    });
    // OK still has the focus at first and the text comes second, so a link does not take the
    // opening focus away from the button.
    EXPECT_EQ(stopsOfTab(linked).at(1), "text");
    linked->resetInstance();

    PromptWatch watch;
    QUVbasicDialog* password = dialogOpenedBy([&] {
        GetVerifiedPasswordFromUser::createAndShow(nullptr, "Passwort", "Bitte geben Sie das Passwort ein.", "",
                                                   "<font color=#ff0000>Falsch.</font>", watch.verification("richtig"), watch.result());
    });
    typeAndConfirm(password, "falsch");
    nextTurn();
    EXPECT_EQ(password->findChild<QLabel*>("text")->focusPolicy(), Qt::NoFocus) << "the retry text has no link";
    click(password, "Abbrechen");
    nextTurn();

    // A first text with a link, a retry text without one: the stop goes with the link.
    PromptWatch linkedWatch;
    QUVbasicDialog* linkedPassword = dialogOpenedBy([&] {
        GetVerifiedPasswordFromUser::createAndShow(nullptr, "Passwort",
                                                   "Siehe <a href=\"https://example.com\">hier</a>", "",
                                                   "<font color=#ff0000>Falsch.</font>",
                                                   linkedWatch.verification("richtig"), linkedWatch.result());
    });
    // Checks the starting point: the first text has a link and can take the focus. Only then does
    // the same check after the wrong password show that the change of text removed the stop.
    ASSERT_NE(linkedPassword->findChild<QLabel*>("text")->focusPolicy(), Qt::NoFocus);
    typeAndConfirm(linkedPassword, "falsch");
    nextTurn();
    EXPECT_EQ(linkedPassword->findChild<QLabel*>("text")->focusPolicy(), Qt::NoFocus) << "the retry text has no link";
    click(linkedPassword, "Abbrechen");
    nextTurn();
}

// Tab goes round the whole dialog: past the last button it comes back to the field, which the
// person could otherwise reach again only with Shift+Tab.
TEST(BasicDialogStructure, TabGoesRoundTheFieldTheBoxAndBothButtons)
{
    struct Case {
        const char* what;
        QUVbasicDialog* (*open)(DialogCaseWorld&);
        // The expected stops, one press longer than a full round or more: with three widgets the
        // fourth and fifth entries show the wrap, and with four it is the fifth.
        std::vector<std::string> stops;
    };
    const Case cases[] = {
        {"input", openInput, {"input", "OK", "Abbrechen", "input", "OK"}},
        {"password", openPassword, {"input", "OK", "Abbrechen", "input", "OK"}},
        {"password with its box", openPasswordCheckBox, {"input", "checkBox", "OK", "Abbrechen", "input"}},
    };
    for (const Case& c : cases) {
        DialogCaseWorld world;
        QUVbasicDialog* dialog = c.open(world);
        ASSERT_NE(dialog, nullptr) << c.what;
        // Five entries are enough to pass the last button once in each of the three dialogs and to
        // arrive at the field again.
        EXPECT_EQ(stopsOfTab(dialog, 5), c.stops) << c.what;
        dialog->resetInstance();
        nextTurn();
    }
}

TEST(DefaultNotices, TheMemberLimitNoticesShowTheirRedTextAndCloseOnceOnOkOrEscape)
{
    struct Notice {
        // Both notices take a parent and the action to run on closing, so they can stand in one
        // table.
        void (*show)(QWidget*, const DefaultDialogs::Action&);
        const char* text;
    };
    const Notice notices[] = {
        {DefaultDialogs::showMaxSessionMemberLimitReachedForClient,
         "<font color=#ff0000>Diese Fernwartung hat bereits die maximale Anzahl an Teilnehmern erreicht. Bitte wenden "
         "Sie sich an Ihren Supporter.</font>"},
        {DefaultDialogs::showMaxSessionMemberLimitReachedForSupporter,
         "<font color=#ff0000>Diese Fernwartung hat die maximale Teilnehmerzahl erreicht.</font>"},
    };
    // Each notice is shown twice, once closed with OK and once with Escape. The counter starts
    // anew each time and must end at exactly 1, since the caller waits for this one call whichever
    // way the person closes the notice.
    for (const Notice& notice : notices)
        for (bool escape : {false, true}) {
            int closed = 0;
            QPointer<QUVbasicDialog> dialog = dialogOpenedBy([&] { notice.show(nullptr, [&closed] { ++closed; }); });
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), "Fernwartung nicht möglich");
            EXPECT_EQ(textOf(dialog).toStdString(), notice.text);
            EXPECT_EQ(expectedIcon(QUVbasicDialog::LabelInfo), dialog->findChild<QLabel*>("icon")->pixmap(Qt::ReturnByValue).toImage());
            escape ? pressEscape(dialog) : click(dialog, "OK");
            nextTurn();
            EXPECT_EQ(closed, 1);
            EXPECT_FALSE(dialog);
        }
}

// The server connection with the jump-link base a server announced.
class HintAnnouncedBases : public service::LocalConnectionService {
public:
    // Gives the hint's link a fixed base, so the address it opens can be checked without a
    // connection to a server.
    sl::Url getJumpLinkBaseUrl() const override { return sl::Url("https://www.quvenal.com/functionurl.php"); }
};

// The first link target of a rich text, read as the label reads it.
QString firstLinkOf(const QString& html)
{
    // Lets the text document parse the HTML and looks for the first piece of text that carries a
    // link. The target comes back with its entities resolved, so an escaped ampersand in the
    // source is a plain one in the result. A text without a link gives an empty string.
    QTextDocument document;
    document.setHtml(html);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            if (fragment.fragment().charFormat().isAnchor())
                return fragment.fragment().charFormat().anchorHref();
    return QString();
}

TEST(DefaultNotices, TheLoginHintStoresItsBoxOnlyOnOkAndAlwaysLetsTheCallerGoOnOnce)
{
    // Declared before the object repository that is given its address, so it is destroyed after
    // it.
    service::ServiceRepository services;
    services.registerType<HintAnnouncedBases>();
    std::unique_ptr<application::service::DO_Repository> objects(
        application::service::DO_Repository::createIsolated_Repository(&services));
    objects->localRepository().creator().registerType<application::dm::ProductVersion>();
    // A fixed product version, set before the hint is built, so that the test does not depend on
    // the version of the build.
    objects->instanceOfProductVersion()->set(melko::VersionInfo(15, 0, 0, 0));
    DialogBrowserRecorder browser;

    SmartPtr<HintConfiguration> configuration(new HintConfiguration);
    int goneOn = 0;
    // Opens the hint with the same configuration and counter each time, so the later calls see
    // what the earlier ones stored. It answers nullptr when no dialog appears.
    const auto show = [&] {
        return dialogOpenedBy([&] {
            DefaultDialogs::showLoginAdvantageHint(nullptr, configuration, objects.get(), [&goneOn] { ++goneOn; });
        });
    };

    QPointer<QUVbasicDialog> hint = show();
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->windowTitle(), "Wichtiger Hinweis");
    const QString text = textOf(hint);
    EXPECT_TRUE(text.startsWith("Wenn Sie quvenal innerhalb eines Support-Teams einsetzen, dann beachten Sie bitte "
                                "die folgenden <a "))
        << text.toStdString();
    EXPECT_NE(text.indexOf("#ffaa00"), -1);
    // The closing tags may be nested either way round, as both look the same to the reader.
    EXPECT_TRUE(text.endsWith("Informationen</font></a>.") || text.endsWith("Informationen</a>."))
        << text.toStdString();
    // "Informationen" opens the FAQ page and leaves the hint open.
    Q_EMIT hint->findChild<QLabel*>("text")->linkActivated(firstLinkOf(text));
    // Exactly one page, and its address must name the FAQ function and the topic. The base address
    // in front of them is left open by the checks.
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_NE(browser.opened[0].find("func=faq"), std::string::npos) << browser.opened[0];
    EXPECT_NE(browser.opened[0].find("&topic=ADVANTAGES_OF_LOGIN"), std::string::npos) << browser.opened[0];
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->findChild<QCheckBox*>("checkBox")->text(), "Nicht mehr anzeigen");
    EXPECT_EQ(goneOn, 0);
    // Ticked on purpose before Escape: if Escape stored the box as OK does, the write would be
    // counted and the check below would fail.
    hint->findChild<QCheckBox*>("checkBox")->setChecked(true);
    pressEscape(hint);
    EXPECT_EQ(goneOn, 1);
    EXPECT_EQ(configuration->stores, 0) << "Escape stores nothing";

    hint = show();
    // A new hint opens with a clear box, since nothing was stored before. OK writes that state as
    // well: the counter goes to 1 while the flag stays false.
    click(hint, "OK");
    EXPECT_EQ(goneOn, 2);
    EXPECT_EQ(configuration->stores, 1);
    EXPECT_FALSE(configuration->suppressed) << "a clear box is stored as not suppressed";

    hint = show();
    hint->findChild<QCheckBox*>("checkBox")->setChecked(true);
    click(hint, "OK");
    EXPECT_EQ(goneOn, 3);
    EXPECT_TRUE(configuration->suppressed);

    // With the flag stored, the caller's action runs within the call itself and no dialog appears.
    // The code after the hint is therefore reached in the same way as after a click.
    EXPECT_EQ(show(), nullptr) << "a suppressed hint shows nothing";
    EXPECT_EQ(goneOn, 4) << "and lets the caller go on at once";
    nextTurn();
    // Released by hand while the services, the configuration and the browser recorder are all
    // still there.
    objects.reset();
}

// ---- screenshots under a window manager ----

// The dialog as the X server shows it: painted once both far corners show the background.
QImage shotOf(QWidget* dialog)
{
    // A grab taken too early could hold a frame that is empty or half painted. The picture is
    // accepted only when a pixel near the upper left and one near the lower right corner have the
    // dialog's background colour.
    const QColor background("#f7f7f7");
    return test_support::settledGrab(dialog, [&](const QImage& shot) {
        return shot.pixelColor(5, 5) == background && shot.pixelColor(shot.width() - 3, shot.height() - 3) == background;
    });
}

// Checks common to every shot: size, separator, icon place; saves the picture.
void checkShot(QUVbasicDialog* dialog, const QString& name, bool withIcon)
{
    SCOPED_TRACE(name.toStdString());
    const QImage shot = shotOf(dialog);
    const QString folder = QCoreApplication::applicationDirPath() + "/basic_dialog_screenshots";
    QDir().mkpath(folder);
    // Saved before the other checks, so that a picture is there to look at when one of them fails.
    // The ASSERT returns from this helper only; the test that called it goes on.
    ASSERT_TRUE(shot.save(folder + "/" + name + ".png"));
    EXPECT_EQ(shot.size(), dialog->size());
    EXPECT_EQ(dialog->width(), 400);
    EXPECT_GE(dialog->height(), 120);
    QWidget* separator = dialog->findChild<QWidget*>("separator");
    // A point in the middle of the separator's top row, in the dialog's coordinates. The rows 0
    // and 1 below it must have the line's colour and row 2 the background again, which fixes the
    // height at two pixels.
    const QPoint line = separator->mapTo(dialog, QPoint(separator->width() / 2, 0));
    for (int dy : {0, 1})
        EXPECT_EQ(shot.pixelColor(line + QPoint(0, dy)), QColor("#dcdbdb")) << "separator row " << dy;
    EXPECT_EQ(shot.pixelColor(line + QPoint(0, 2)), QColor("#f7f7f7")) << "the line is 2 pixels high";
    EXPECT_EQ(shot.pixelColor(5, 5), QColor("#f7f7f7")) << "background";
    auto* icon = dialog->findChild<QLabel*>("icon");
    EXPECT_EQ(icon != nullptr, withIcon);
    if (icon) {
        EXPECT_EQ(icon->size(), QSize(64, 64));
        // The icon's place in the picture. It must begin within the first 20 pixels from the left
        // and end above the separator.
        const QRect place(icon->mapTo(dialog, QPoint()), icon->size());
        EXPECT_LT(place.left(), 20) << "the icon leads the top row";
        EXPECT_LT(place.bottom(), line.y()) << "above the separator";
        // Any pixel that differs from the background is enough to show that something was painted,
        // so the check does not depend on the picture's content. Both loops stop at the first one.
        bool drawn = false;
        for (int y = place.top(); y <= place.bottom() && !drawn; ++y)
            for (int x = place.left(); x <= place.right() && !drawn; ++x)
                drawn = shot.pixelColor(x, y) != QColor("#f7f7f7");
        EXPECT_TRUE(drawn) << "the icon is painted";
    }
}

// The same point that the edge test uses for a button's face, clear of edge and caption, but taken
// from the picture on the X server.
QColor buttonFace(QUVbasicDialog* dialog, QPushButton* button)
{
    const QImage shot = shotOf(dialog);
    return shot.pixelColor(button->mapTo(dialog, QPoint(6, 4)));
}

// The X server's pointer onto the button: it gets its hover state from real crossing events.
void hover(QPushButton* button)
{
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    QElapsedTimer waited;
    waited.start();
    // The crossing event arrives some time after the pointer was moved, so this asks repeatedly
    // for up to three seconds and goes on as soon as the button knows of the pointer.
    while (waited.elapsed() < 3000 && !button->underMouse())
        hx::performSleepEx(10);
    EXPECT_TRUE(button->underMouse());
}

QString screenshotRetryText()
{
    return "<font color=#ff0000>Das Passwort ist falsch. Bitte versuchen Sie es erneut.</font>";
}

TEST(BasicDialogScreenshots, UnderAWindowManager)
{
    // The variable marks the child run. Without this guard a child that came to this test would
    // start a run of its own.
    if (std::getenv(cDialogScreenshotChild))
        GTEST_SKIP() << "runs in the parent only";
    // The child runs only the test named here and takes its role from the variable. Its exit code
    // is 0 only if its checks passed, so a failure there also fails the parent.
    EXPECT_EQ(test_support::rerunUnderWindowManager("BasicDialogScreenshotsChild.PlaysItsRole", cDialogScreenshotChild), 0);
}

TEST(BasicDialogScreenshotsChild, PlaysItsRole)
{
    if (!std::getenv(cDialogScreenshotChild))
        GTEST_SKIP() << "runs as a child only";
    // The colours and sizes below are those of a real X display; on the offscreen platform the run
    // would prove nothing about them.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

    QUVbasicDialog* info = dialogOpenedBy([] {
        QUVbasicDialog::showInfoDialog(nullptr, QUVbasicDialog::LabelWarning, "Hinweis",
                                       "Die Verbindung zum Server wurde unterbrochen.", {});
    });
    checkShot(info, "info_warning", true);
    EXPECT_EQ(info->windowTitle(), "Hinweis");
    EXPECT_EQ(textOf(info), "Die Verbindung zum Server wurde unterbrochen.");
    QPushButton* ok = buttonOf(info, "OK");
    // Taken before the pointer is moved onto the button, as the same pixel turns orange
    // afterwards. The order of the two checks matters.
    EXPECT_EQ(buttonFace(info, ok), QColor(234, 234, 234)) << "the grey primary button";
    hover(ok);
    EXPECT_EQ(buttonFace(info, ok), QColor(240, 170, 0)) << "orange under the mouse";
    checkShot(info, "info_warning_hover", true);
    info->resetInstance();

    QUVbasicDialog* question = QUVbasicDialog::showYesNoDialog(
        nullptr, "Fernwartung beenden", QUVbasicDialog::pixmapLabel(QUVbasicDialog::LabelQuestion),
        "Wollen Sie die Fernwartung wirklich beenden?", {}, {}, nullptr, "");
    checkShot(question, "yes_no", true);
    EXPECT_EQ(buttonFace(question, buttonOf(question, "Nein")), QColor(Qt::white)) << "the secondary button";
    EXPECT_EQ(textOf(question), "Wollen Sie die Fernwartung wirklich beenden?");
    question->resetInstance();

    PromptWatch watch;
    QUVbasicDialog* password = dialogOpenedBy([&] {
        GetVerifiedPasswordFromUser::createAndShow(nullptr, "Passwort", "Bitte geben Sie das Passwort ein.", "",
                                                   screenshotRetryText(), watch.verification("richtig"), watch.result());
    });
    // One wrong password brings up the retry text, which is the state this picture is meant to
    // show.
    typeAndConfirm(password, "falsch");
    checkShot(password, "password_retry", true);
    EXPECT_EQ(textOf(password), screenshotRetryText());
    bool red = false;
    const QImage retryShot = shotOf(password);
    auto* retry = password->findChild<QLabel*>("text");
    const QRect retryPlace(retry->mapTo(password, QPoint()), retry->size());
    // Looks for a single clearly red pixel within the text row. The edges of letters are blended
    // with the background, so the limits ask for much red and little green and blue rather than
    // for the exact colour.
    for (int y = retryPlace.top(); y <= retryPlace.bottom() && !red; ++y)
        for (int x = retryPlace.left(); x <= retryPlace.right() && !red; ++x) {
            const QColor seen = retryShot.pixelColor(x, y);
            red = seen.red() > 200 && seen.green() < 80 && seen.blue() < 80;
        }
    EXPECT_TRUE(red) << "the retry text is red";
    click(password, "Abbrechen");

    AnswerLog progressLog;
    ProgressAnswer progressAnswer(progressLog);
    QUVbasicDialog* progress = QUVbasicDialog::progressCreate(nullptr, "Download", "", "Die Datei wird geladen.",
                                                              &progressAnswer, 100);
    // progressCreate() leaves the dialog hidden, and a window that is not on the screen could not
    // be photographed.
    progress->show();
    QUVbasicDialog::progressSet(progress, 40);
    // This dialog was created with an empty picture name, so the common check demands that there
    // is no icon label.
    checkShot(progress, "progress", false);
    EXPECT_EQ(progress->findChild<QProgressBar*>("progressBar")->value(), 40);
    progress->resetInstance();

    QUVbasicDialog* hint = QUVbasicDialog::showOkDialog_w_Checkbox(
        nullptr, "Wichtiger Hinweis", QUVbasicDialog::pixmapLabel(QUVbasicDialog::LabelInfo),
        "Wenn Sie quvenal innerhalb eines Support-Teams einsetzen, dann beachten Sie bitte die folgenden "
        "<a href=\"https://example.com\"><font color=\"#ffaa00\">Informationen</font></a>.",
        "Nicht mehr anzeigen", {}, {});
    checkShot(hint, "check_box_hint", true);
    EXPECT_EQ(hint->findChild<QCheckBox*>("checkBox")->text(), "Nicht mehr anzeigen");
    hint->resetInstance();
    nextTurn();
}

// A peer's text, such as a supporter's long name in his question, can need more lines than a
// dialog may have: Qt opens a window at most two thirds of its screen high, 400 lines on a
// netbook's 1024 x 600. The text then scrolls to its last line rather than being cut off, and
// the frame and the buttons stay on the screen; the text that scrolls is a Tab stop of its own.
TEST(BasicDialogSmallScreen, UnderAWindowManager)
{
    if (std::getenv(cDialogScreenshotChild))
        GTEST_SKIP() << "runs in the parent only";
    // The pattern takes in all tests of the small-screen child, and the last argument sets the
    // size and colour depth of the virtual screen they run on.
    EXPECT_EQ(test_support::rerunUnderWindowManager("BasicDialogSmallScreenChild.*", cDialogScreenshotChild,
                                                    "1024x600x24"),
              0);
}

TEST(BasicDialogSmallScreenChild, ALongTextScrollsToItsEndByMouseOrKeysAndTheButtonsStayOnTheScreen)
{
    if (!std::getenv(cDialogScreenshotChild))
        GTEST_SKIP() << "runs as a child only";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // Sixty times twenty characters make a text of 1200, at a fixed width of 400 pixels far too
    // many lines for the height allowed on this screen. The spaces let it wrap normally, so only
    // the height is put to the test.
    QString name;
    for (int i = 0; i < 60; ++i)
        name += "Kim Muster-Beispiel ";
    QUVbasicDialog* dialog = QUVbasicDialog::showYesNoDialog(
        nullptr, "Zugriffsanfrage", QUVbasicDialog::pixmapLabel(QUVbasicDialog::LabelQuestion),
        name + QString::fromUtf8("möchte mit dem Support beginnen. Stimmen Sie zu?"), {}, {}, nullptr, "");
    checkShot(dialog, "long_text", true);
    const QRect available = dialog->screen()->availableGeometry();
    // The frame of the window handle includes the title bar drawn by the window manager. If its
    // upper left corner were off the screen, the person could not move the dialog.
    EXPECT_TRUE(available.contains(dialog->windowHandle()->frameGeometry().topLeft())) << "the title bar";
    for (const char* answer : {"Ja", "Nein"}) {
        QPushButton* button = buttonOf(dialog, answer);
        EXPECT_TRUE(available.contains(QRect(button->mapToGlobal(QPoint()), button->size()))) << answer;
    }
    auto* text = dialog->findChild<QLabel*>("text");
    // The label has its full height, of which the area shows only a part. Were the label squeezed
    // into the visible height instead, there would be nothing to scroll and the end would be lost.
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "every line of the text is laid out";
    QWidget* holder = text->parentWidget();
    // The label lies in the area's viewport, so the area is two parents up. The check for null
    // covers a label that has no parent at all.
    auto* area = holder ? qobject_cast<QScrollArea*>(holder->parentWidget()) : nullptr;
    ASSERT_NE(area, nullptr) << "the text lies in an area that scrolls";
    QScrollBar* bar = area->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible()) << "a scroll bar tells of the rest";
    EXPECT_LE(text->width(), area->viewport()->width()) << "the lines end left of the scroll bar, none under it";
    // Reached with Tab and scrolled with the keys, as by a person without a mouse.
    for (int stop = 0; stop < 4 && QApplication::focusWidget() != area; ++stop)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Tab);
    // The text has no link, so the stop here is the scroll area and not the label. The search
    // above gives up after four presses.
    ASSERT_EQ(QApplication::focusWidget(), area) << "Tab reaches the text that scrolls";
    for (int page = 0; page < 10; ++page)
        QTest::keyClick(area, Qt::Key_PageDown);
    // Ten pages are more than the text has, so the bar must have arrived at its maximum; further
    // presses at the end change nothing.
    EXPECT_EQ(bar->value(), bar->maximum()) << "the keys scroll it to its end";
    const QRect shown(area->viewport()->mapToGlobal(QPoint()), area->viewport()->size());
    // Compares in screen coordinates the last row of the label with the part that the viewport
    // shows. This holds only if the whole text was laid out and the scrolling really reached its
    // end.
    EXPECT_TRUE(shown.contains(text->mapToGlobal(QPoint(0, text->height() - 1)))) << "the last line in view";
    checkShot(dialog, "long_text_scrolled_to_its_end", true);
    dialog->resetInstance();
    nextTurn();
}

} // namespace

#include "basic_dialog_test.moc"
