// The settings pages offscreen over the real configuration in private folders: the tab frame
// (page-order answers, one reconnect after every tab took over, the shared font sizes and
// styles), the remote host's access page (placeholders, which passwords are written, the
// confirmation with its messages and red borders, the refused empty access password), the
// connection-state row against a scripted desired connection (texts, icons, the first error kept,
// links), the connection page (what is stored, the change test, a foreign user agent kept) and
// the service page (the server field as stored, refused or reset to the default, logging, the
// computer name and its reset) and the extended page (the company ID as shown and stored, the
// border before any answer, the module switches of the computer record); the three dialogs
// (what OK takes over, reconnects and the connection dialog's callback, the remote host's
// password confirmation before any take-over and its restart through a recording launcher).
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/values/ComputerIdentity.h"
#include "domainmodel/online/DesiredConnection.h"
#include "presentation/UI/DesktopOpener.h"
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/settings/PasswordFields.h"
#include "presentation/settings/SettingsTabAccessOnRH.h"
#include "presentation/settings/SettingsTabBase.h"
#include "presentation/settings/SettingsTabConnection.h"
#include "presentation/settings/SettingsTabSupportInRH.h"
#include "presentation/settings/SettingsTabExtentedInRH.h"
#include "presentation/settings/SettingsDialogs.h"
#include "doubles/RecordingExecuteService.h"
#include "io/Path.h"
#include "service/ServiceRepository.h"
#include "support/ConsoleLog.h"
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QStackedWidget>
#include <optional>
#include "support/ComputerDouble.h"
#include "support/LocalComputerDouble.h"
#include "domainmodel/values/Url.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "transport/Url.h"
#include "presentation/UI/ProxyNeedsAuth.h"
#include "support/FocusEdge.h"
#include "network/ProxySettings.h"
#include "presentation/settings/SettingsTabs.h"
#include "security/SecurityService.h"
#include "support/QtApplicationEnvironment.h"
#include "support/SettingsRig.h"
#include "support/StateIcons.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QIntValidator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QRadioButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using application::dm::Configuration;

namespace {

// Chooses the Qt platform for the whole test program. The choice sits in SetUp, which googletest
// runs once before the first test, and not in each fixture, because a platform plugin cannot be
// changed once the application object exists.
class SettingsEnvironment : public test_support::QtApplicationEnvironment {
public:
    SettingsEnvironment() : QtApplicationEnvironment("settings tabs test") {}
    void SetUp() override
    {
        // Qt reads this variable while the application object is built, so it has to be set before
        // the base class's SetUp runs. A value already in the environment wins, which lets a
        // person run the same tests on a visible desktop.
        if (!std::getenv("QT_QPA_PLATFORM"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QtApplicationEnvironment::SetUp();
    }
};

// The registration is the initialiser of a global, so it happens before main starts the tests.
// Googletest takes ownership of the environment and deletes it; the pointer kept here exists only
// to have the call made.
const auto* const settingsEnvironment = testing::AddGlobalTestEnvironment(new SettingsEnvironment);

// Lets queued work happen: posted events, queued signals, timers that are due. Tests call it after
// an action whose effect comes later, such as a dialog that closes or a row that follows the
// connection, and check the result afterwards.
void turns(int count = 5)
{
    // One pass may post new events, so several passes run; with the default count and 10 ms a
    // pass, the loop's own time limit adds up to about 50 ms.
    for (int i = 0; i < count; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Objects given to deleteLater() are not reliably destroyed by processEvents() outside a
    // running event loop. Sending these events by hand makes the deletion happen now, which the
    // checks that a QPointer has become null depend on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A shown name too long for its label: painted cut with an ellipsis, while the label keeps the
// whole name for a selection and its copy, and the page's own tool tip.
void expectShownCutButWhole(QLabel* label, const QString& whole, const QString& tip)
{
    // text() has to give the uncut name: the shortening belongs to painting alone. If the label
    // stored the cut text, the selection below would copy the ellipsis as well.
    EXPECT_EQ(label->text().toStdString(), whole.toStdString());
    label->setSelection(0, static_cast<int>(label->text().size()));
    EXPECT_EQ(label->selectedText().toStdString(), whole.toStdString());
    EXPECT_EQ(label->toolTip().toStdString(), tip.toStdString());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Description).toStdString(),
              tip.toStdString())
        << "a screen reader hears the tip";
    auto* elided = qobject_cast<ElidedLabel*>(label);
    ASSERT_NE(elided, nullptr);
    bool cut = false;
    QObject::connect(elided, &ElidedLabel::repaintAndElided, elided, [&cut] { cut = true; });
    // repaint() paints before it returns, where update() would only queue a paint. The flag is
    // therefore settled when the next line reads it. The label has to be visible for this, so
    // callers show the page or dialog first.
    label->repaint();
    EXPECT_TRUE(cut);
}

// A desired connection that only counts the reconnect requests, and when they came.
class CountingDesiredConnection : public application::dm::DesiredConnection {
public:
    // Answers false, meaning that no reconnect was started, and notes the request in two ways: the
    // counter for tests that ask how often, and the shared log for tests that ask when, relative
    // to the pages' own entries.
    bool reconnectIfSettingsChanged() override
    {
        ++reconnectAsks;
        if (log)
            log->push_back("reconnect");
        return false;
    }
    void connect() override {}
    void disconnect() override {}

    // Feeds a scripted state and error into the inherited setter, so a page that watches the
    // connection sees a change without any network. ConnectionRow::becomes calls it and then runs
    // the event loop.
    void set(application::dm::CurrentOnlineState state, hx::ErrorID error) { setCurrentConnectionState(state, error); }

    int reconnectAsks = 0;
    // Borrowed from the fixture and null until SettingsFrame::SetUp sets it. SettingsDialogsTest
    // never sets it, which is why the reconnect request checks it before writing.
    std::vector<std::string>* log = nullptr;
};

// A form whose check box and radio button sit inside a group box with a size of their own.
class ProbeForm {
public:
    QGroupBox* group = nullptr;
    QCheckBox* check = nullptr;
    QRadioButton* radio = nullptr;
    QPushButton* button = nullptr;
    QLabel* label = nullptr;

    // Has the entry point of a form generated from a .ui file, so SettingsTabBase can be given it
    // as its form type. Each widget gets a parent, the page or the group box, and is deleted with
    // it.
    void setupUi(QWidget* page)
    {
        // A sheet of the page's own, set by the form. The frame test later looks for it at the
        // very start of the tab's sheet, which shows that the frame appends its rules and does not
        // replace the form's.
        page->setStyleSheet("QWidget { color: rgb(1,2,3); }");
        auto* layout = new QVBoxLayout(page);
        group = new QGroupBox(page);
        auto* inner = new QVBoxLayout(group);
        check = new QCheckBox("check", group);
        radio = new QRadioButton("radio", group);
        // Only the two nested widgets start with 20 pixels. The frame wants 14 everywhere, so a
        // frame that sized just the page's direct children, or relied on fonts being inherited,
        // would leave these two at 20 and be noticed.
        for (QWidget* sized : std::initializer_list<QWidget*>{check, radio}) {
            QFont font = sized->font();
            font.setPixelSize(20);
            sized->setFont(font);
            inner->addWidget(sized);
        }
        layout->addWidget(group);
        button = new QPushButton("button", page);
        label = new QLabel("label", page);
        layout->addWidget(button);
        layout->addWidget(label);
    }
};

// A tab that writes down what it is asked and answers as told.
class ProbeTab : public SettingsTabBase<ProbeForm> {
public:
    // The log is kept by reference and shared by all tabs of a case and by the counting
    // connection, so one vector shows the order across all of them. It has to outlive the tab. The
    // name goes in front of each entry, as in "1 overtake".
    ProbeTab(application::service::DO_Repository& repository, std::vector<std::string>& log, std::string name,
             bool reconnect, bool confirmed)
        : SettingsTabBase<ProbeForm>(repository, nullptr), mLog(log), mName(std::move(name)), mReconnect(reconnect),
          mConfirmed(confirmed)
    {
    }
    void overtake() override { mLog.push_back(mName + " overtake"); }
    // Gives its fixed answer without a log entry. How often and in what order the collection asks
    // this is left open; the tests pin only the order of the take-overs and confirmations.
    bool hasChangedDataWhichRequiresReconnect() const override { return mReconnect; }
    bool passwordConfirmed() override
    {
        mLog.push_back(mName + " confirm");
        return mConfirmed;
    }
    using SettingsTabBase<ProbeForm>::form;

private:
    std::vector<std::string>& mLog;
    std::string mName;
    bool mReconnect;
    bool mConfirmed;
};

// A tab that keeps every default of the frame.
class PlainTab : public SettingsTabBase<ProbeForm> {
public:
    using SettingsTabBase<ProbeForm>::SettingsTabBase;
    void overtake() override {}
    using SettingsTabBase<ProbeForm>::form;
};

// Gives the tests a rig whose desired connection is the counting one, plus a log that tabs and
// connection can share. The row, connection, service and extended page fixtures derive from it.
class SettingsFrame : public testing::Test {
protected:
    void SetUp() override
    {
        rig.create<CountingDesiredConnection>();
        // The repository hands out the interface; the cast gets back to the counting class for its
        // counter and its set(). The pointer is borrowed, so the object lives as long as the rig
        // keeps it.
        desired = dynamic_cast<CountingDesiredConnection*>(
            rig.objects().instance<application::dm::DesiredConnection>().get());
        // The same vector is given to the ProbeTabs, so the log shows "reconnect" in its place
        // behind the last "overtake" and not just that it happened.
        desired->log = &log;
    }
    test_support::SettingsRig rig;
    CountingDesiredConnection* desired = nullptr;
    std::vector<std::string> log;
};

} // namespace

// Runs small collections of probe tabs through the three questions a dialog asks: whether a
// reconnect is needed, the take-over, and the password confirmation. Both logs are compared in
// full, so an additional or absent call fails as well as a wrong order.
TEST_F(SettingsFrame, TheCollectionAsksInPageOrderAndReconnectsOnceAfterEveryTabTookOver)
{
    struct Tab {
        bool reconnect;
        bool confirmed;
    };
    // Two rules show in the rows. Two tabs that both need a reconnect still give a single
    // "reconnect" entry, at the end. The confirmation stops at the first refusal: with two
    // refusing tabs the log is just "0 confirm", while a refusal by the last tab leaves both
    // entries.
    const struct {
        const char* name;
        std::vector<Tab> tabs;
        bool needReconnect;
        bool confirmed;
        std::vector<std::string> overtakeLog;
        std::vector<std::string> confirmLog;
    } cases[] = {
        {"no tabs", {}, false, true, {}, {}},
        {"two tabs need a reconnect", {{true, true}, {true, true}}, true, true,
         {"0 overtake", "1 overtake", "reconnect"}, {"0 confirm", "1 confirm"}},
        {"the second needs it", {{false, true}, {true, true}, {false, true}}, true, true,
         {"0 overtake", "1 overtake", "2 overtake", "reconnect"}, {"0 confirm", "1 confirm", "2 confirm"}},
        {"the first refuses its passwords", {{false, false}, {false, false}}, false, false,
         {"0 overtake", "1 overtake"}, {"0 confirm"}},
        {"the last refuses", {{false, true}, {false, false}}, false, false,
         {"0 overtake", "1 overtake"}, {"0 confirm", "1 confirm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SettingsTabs receives plain pointers, so the tabs are owned here. The vector is declared
        // before the collection and is therefore destroyed after it, so the collection never holds
        // pointers to deleted tabs.
        std::vector<std::unique_ptr<ProbeTab>> owned;
        SettingsTabs tabs(rig.objects());
        for (size_t i = 0; i < c.tabs.size(); ++i) {
            owned.push_back(std::make_unique<ProbeTab>(rig.objects(), log, std::to_string(i), c.tabs[i].reconnect,
                                                       c.tabs[i].confirmed));
            tabs.push_back(owned.back().get());
        }
        // The log belongs to the fixture and is shared by all cases. It is emptied before each of
        // the two expectations, so that neither the previous case nor the take-over shows up in a
        // comparison.
        log.clear();
        EXPECT_EQ(tabs.needReconnect(), c.needReconnect);
        tabs.overtake();
        EXPECT_EQ(log, c.overtakeLog);
        log.clear();
        EXPECT_EQ(tabs.passwordConfirmed(), c.confirmed);
        EXPECT_EQ(log, c.confirmLog);
    }
}

TEST_F(SettingsFrame, EveryTextWidgetGetsFourteenPixelsAndTheCheckAndRadioStylesWhereverTheySit)
{
    // A tab that overrides nothing but the take-over, so the next lines read the frame's defaults:
    // it is its own widget, asks for no reconnect and confirms its passwords without a question.
    PlainTab tab(rig.objects(), nullptr);
    EXPECT_EQ(tab.widget(), &tab);
    EXPECT_FALSE(tab.hasChangedDataWhichRequiresReconnect());
    EXPECT_TRUE(tab.passwordConfirmed());
    // The list mixes direct children of the page with the two widgets inside the group and
    // includes the group itself. The class name is printed with a failure, since the loop line
    // alone would not tell which widget kept its size.
    for (QWidget* sized : std::initializer_list<QWidget*>{tab.form().check, tab.form().radio, tab.form().button,
                                                          tab.form().label, tab.form().group})
        EXPECT_EQ(sized->font().pixelSize(), 14) << sized->metaObject()->className();
    EXPECT_TRUE(tab.form().check->styleSheet().contains("QCheckBox")) << tab.form().check->styleSheet().toStdString();
    EXPECT_TRUE(tab.form().radio->styleSheet().contains("QRadioButton")) << tab.form().radio->styleSheet().toStdString();
    EXPECT_TRUE(tab.form().button->testAttribute(Qt::WA_LayoutUsesWidgetRect));
    // The comparison has no separator between the closing brace of the form's rule and "QMenu", so
    // it pins that the frame's rules follow the form's directly and in this order.
    EXPECT_TRUE(tab.styleSheet().startsWith("QWidget { color: rgb(1,2,3); }QMenu")) << tab.styleSheet().toStdString();
    SettingsTabs tabs(rig.objects());
    tabs.push_back(&tab);
    tabs.overtake();
    EXPECT_TRUE(tabs.passwordConfirmed());
    // A collection whose only tab needs no reconnect must leave the connection alone when it takes
    // over, so the count is still the zero it started with.
    EXPECT_EQ(desired->reconnectAsks, 0);
}

namespace {

// Numbers the four password fields: 0 and 1 are the access password and its confirmation, 2 and 3
// the settings password and its confirmation. Tests rely on index and index + 1 forming a pair.
QLineEdit* accessField(SettingsTabAccessOnRH& tab, int index)
{
    // These have to match the object names in the form letter by letter, including "Passwort" in
    // the last one. findChild returns null for a name it does not find, and the callers use the
    // result without a check.
    static const char* const names[] = {"lineEditPasswordAccess", "lineEditPasswordAccessConfirm", "lineEditPasswordSettings",
                                        "lineEditPasswortSettingsConfirm"};
    return tab.findChild<QLineEdit*>(names[index]);
}

// The texts of the information dialogs the page opened, and closes them.
std::vector<std::string> takeMessages(QWidget& page)
{
    // Each dialog becomes one string: its window title, then each non-empty label behind " | ". A
    // refused settings password, for example, reads "Das Passwort wurde nicht bestätigt. | Das
    // Einstellungspasswort darf nicht leer sein."
    std::vector<std::string> texts;
    for (QUVbasicDialog* dialog : page.findChildren<QUVbasicDialog*>()) {
        std::string shown = dialog->windowTitle().toStdString();
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                shown += " | " + label->text().toStdString();
        texts.push_back(shown);
        // A dialog left open would still be a child of the page and be reported by the next call
        // too. The turns after the loop let the closing finish before the caller goes on.
        dialog->resetInstance();
    }
    turns();
    return texts;
}

// Cuts the first border colour out of the field's sheet, from "border-color:" up to the semicolon.
// The text is returned as written, blanks included, and a sheet without the property gives an
// empty string.
std::string borderOf(QLineEdit* field)
{
    const QString sheet = field->styleSheet();
    const int at = sheet.indexOf("border-color:");
    return at < 0 ? std::string() : sheet.mid(at, sheet.indexOf(';', at) - at).toStdString();
}

// The border a confirmation leaves on a field that is in order. The form opens with "border-color:
// rgb(199, 196, 196)", which is a different text, so this constant fits only after
// passwordConfirmed() has run.
const std::string cGrey = "border-color:rgb(199,199,196)";
const std::string cRed = "border-color:rgb(201,47,6)";
const std::string cSettingsEmpty = "Das Passwort wurde nicht bestätigt. | Das Einstellungspasswort darf nicht leer sein.";

// A fixture without the counting connection, since the access page needs no reconnect. The rig is
// made in SetUp, and tests with many cases call rig.create() again to start each from an empty
// configuration.
class AccessTab : public testing::Test {
protected:
    void SetUp() override { rig.create(); }
    test_support::SettingsRig rig;
};

} // namespace

// Checks the page as it opens, before anything is typed. Only a settings password is stored here,
// yet all four fields are expected to hold the placeholder: it does not tell whether a password
// exists, as the test of the settings switch below relies on.
TEST_F(AccessTab, ItOpensWithPlaceholdersTheComputerNameAndTheStoredSwitches)
{
    rig.config().setComputerIdentity(application::dm::ComputerIdentity("werkstatt-pc"), "s3cret");
    rig.config().setSettingsAccessPassword(std::string("einstellen"));
    rig.config().setEnablePasswordForSettingsDialog(true);
    SettingsTabAccessOnRH tab(rig.objects(), nullptr);
    EXPECT_EQ(tab.size(), QSize(516, 373));
    EXPECT_EQ(tab.findChild<QLabel*>("labelID")->text().toStdString(), "werkstatt-pc");
    EXPECT_TRUE(tab.findChild<QCheckBox*>("checkBoxRemoteAccess")->isChecked()) << "allowed when never stored";
    EXPECT_TRUE(tab.findChild<QCheckBox*>("checkBoxUseSettingsPW")->isChecked());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(accessField(tab, i)->text().toStdString(), tools::cPasswordPlaceholder);
        EXPECT_EQ(accessField(tab, i)->echoMode(), QLineEdit::Password);
        EXPECT_EQ(accessField(tab, i)->height(), 26);
        EXPECT_EQ(borderOf(accessField(tab, i)), "border-color: rgb(199, 196, 196)");
        EXPECT_TRUE(accessField(tab, i)->isEnabled());
    }
    // The switch governs the settings pair alone. Turning it off disables fields 2 and 3 at once,
    // without a take-over.
    tab.findChild<QCheckBox*>("checkBoxUseSettingsPW")->setChecked(false);
    EXPECT_FALSE(accessField(tab, 2)->isEnabled());
    EXPECT_FALSE(accessField(tab, 3)->isEnabled());
    EXPECT_FALSE(tab.hasChangedDataWhichRequiresReconnect());
}

// Runs each row through the order the dialog uses: type, confirm, read the messages and borders,
// then take over only if confirmed. Afterwards the stored passwords and the settings switch are
// compared with what the row expects.
TEST_F(AccessTab, TheConfirmationAndWhatTakingOverWrites)
{
    const std::string cAccessMismatch = "Das Passwort wurde nicht bestätigt. | Das Zugriffspasswort und das Bestätigungspasswort sind nicht identisch.";
    const std::string cSettingsMismatch = "Das Passwort wurde nicht bestätigt. | Das Einstellungspasswort und das Bestätigungspasswort sind nicht identisch.";
    const std::string cBoth = "Das Passwort wurde nicht bestätigt. | Zugriffs- und Einstellungspasswort stimmen nicht mit dem jeweiligen Bestätigungspasswort überein.";
    const std::string cEmpty = "Das Passwort wurde nicht bestätigt. | Das Zugriffspasswort darf nicht leer sein.";
    // A readable name for the null pointer in the table. It differs from "", which is an input of
    // its own: null leaves the placeholder in the field, "" empties it.
    const char* const keep = nullptr;
    // Blanks around a password are ignored: "  neu-geheim" and "neu-geheim  " count as equal and
    // store "neu-geheim", and "  " counts as empty. An empty settings password is refused only
    // while its switch is on; with the switch off it is confirmed and leaves the old password
    // stored.
    const struct {
        const char* name;
        std::array<const char*, 4> typed; // nullptr keeps the placeholder
        bool useSettingsPassword;
        bool confirmed;
        std::vector<std::string> messages;
        std::array<bool, 4> red;
        const char* accessAfter;   // the password the stored access pair verifies; "" for the old one
        const char* settingsAfter; // likewise for the settings pair
    } cases[] = {
        {"untouched placeholders", {keep, keep, keep, keep}, false, true, {}, {}, "", ""},
        {"a new access password with blanks around it", {"  neu-geheim", "neu-geheim  ", keep, keep}, false, true, {}, {},
         "neu-geheim", ""},
        {"the stored password again", {"alt-geheim", "alt-geheim", keep, keep}, false, true, {}, {}, "", ""},
        {"the placeholder typed as a password", {tools::cPasswordPlaceholder, tools::cPasswordPlaceholder, keep, keep},
         false, true, {}, {}, "", ""},
        {"a settings password while its switch is off", {keep, keep, "einstellen", "einstellen"}, false, true, {}, {}, "",
         "einstellen"},
        {"the access pair differs", {"eins", "zwei", keep, keep}, true, false, {cAccessMismatch},
         {true, true, false, false}, "", ""},
        {"the settings pair differs", {keep, keep, "eins", "zwei"}, true, false, {cSettingsMismatch},
         {false, false, true, true}, "", ""},
        {"both pairs differ", {"a", "b", "c", "d"}, true, false, {cBoth}, {true, true, true, true}, "", ""},
        {"an empty access password", {"", "  ", keep, keep}, false, false, {cEmpty}, {true, true, false, false}, "", ""},
        {"the settings switch with an empty settings password", {keep, keep, "", " "}, true, false, {cSettingsEmpty},
         {false, false, true, true}, "", ""},
        {"an empty settings password while its switch is off", {keep, keep, "", ""}, false, true, {}, {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row, since the rows write passwords and the switch. Without it, the
        // outcome of one row would be the starting point of the next.
        rig.create();
        rig.config().setComputerAccessPassword(std::string("alt-geheim"));
        rig.config().setSettingsAccessPassword(std::string("alt-einstellen"));
        // The configuration gives back a pair to verify against, not the password. Keeping the
        // pairs from before lets a row that expects no change demand equality with exactly these
        // values.
        const Configuration::PasswordPair accessBefore = rig.config().getComputerAccessPassword();
        const Configuration::PasswordPair settingsBefore = rig.config().getSettingsAccessPassword();
        SettingsTabAccessOnRH tab(rig.objects(), nullptr);
        tab.findChild<QCheckBox*>("checkBoxUseSettingsPW")->setChecked(c.useSettingsPassword);
        // The fields are set after the switch, because the settings pair depends on it. A null
        // entry is skipped and the field keeps the placeholder the page put there.
        for (int i = 0; i < 4; ++i)
            if (c.typed[i])
                accessField(tab, i)->setText(QString::fromUtf8(c.typed[i]));

        EXPECT_EQ(tab.passwordConfirmed(), c.confirmed);
        // Read directly after the confirmation and before the take-over, so the messages belong to
        // this one call. When both pairs differ, one combined message is expected rather than two
        // dialogs.
        EXPECT_EQ(takeMessages(tab), c.messages);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(borderOf(accessField(tab, i)), c.red[i] ? cRed : cGrey) << i;

        // The dialog takes a page over only after its passwords were confirmed.
        if (c.confirmed)
            tab.overtake();
        // An empty column asks for more than a password that still verifies: the stored pair
        // itself must be the old one. So typing "alt-geheim" again, or the placeholder's own text,
        // must not write the access password anew.
        if (*c.accessAfter)
            EXPECT_TRUE(service::SecurityService::verifyPswd(rig.config().getComputerAccessPassword(), c.accessAfter));
        else
            EXPECT_EQ(rig.config().getComputerAccessPassword(), accessBefore);
        if (*c.settingsAfter)
            EXPECT_TRUE(service::SecurityService::verifyPswd(rig.config().getSettingsAccessPassword(), c.settingsAfter));
        else
            EXPECT_EQ(rig.config().getSettingsAccessPassword(), settingsBefore);
        // The switch reaches the configuration only through a take-over. In the row where the
        // access pair differs it is checked on the page, yet it must stay off in the
        // configuration.
        EXPECT_EQ(rig.config().passwordForSettingsDialogRequested(), c.confirmed && c.useSettingsPassword);
    }
}

// Switched on with no settings password stored, the settings could never be opened again.
TEST_F(AccessTab, TheSettingsSwitchNeedsASettingsPasswordWhereNoneIsStored)
{
    // The fixture's configuration is still empty here, so neither password is stored. The access
    // pair is filled in so that a refusal can only come from the settings pair.
    SettingsTabAccessOnRH tab(rig.objects(), nullptr);
    accessField(tab, 0)->setText("zugang");
    accessField(tab, 1)->setText("zugang");
    tab.findChild<QCheckBox*>("checkBoxUseSettingsPW")->setChecked(true);
    EXPECT_FALSE(tab.passwordConfirmed()) << "the placeholder stands for no password";
    EXPECT_EQ(takeMessages(tab), std::vector<std::string>{cSettingsEmpty});
    tab.overtake(); // a caller that did not confirm first
    EXPECT_FALSE(rig.config().passwordForSettingsDialogRequested());

    // With a settings password typed, the same page and the same checked switch pass. The refused
    // attempt before must not have left anything behind that blocks this one.
    accessField(tab, 2)->setText("einstellen");
    accessField(tab, 3)->setText("einstellen");
    EXPECT_TRUE(tab.passwordConfirmed());
    tab.overtake();
    EXPECT_TRUE(rig.config().passwordForSettingsDialogRequested());
    EXPECT_TRUE(rig.config().isSettingsAccessPassword("einstellen"));
}

TEST_F(AccessTab, ACorrectedEntryResetsEveryBorderAndTheSwitchIsStored)
{
    SettingsTabAccessOnRH tab(rig.objects(), nullptr);
    // Only the first field is changed, so "eins" meets the placeholder in the confirmation field.
    // That counts as a mismatch, not as a field left alone.
    accessField(tab, 0)->setText("eins");
    EXPECT_FALSE(tab.passwordConfirmed());
    // The texts are of no interest here, but the call has to be made: it closes the dialog, which
    // the check for no messages after the correction would otherwise find again.
    takeMessages(tab);
    EXPECT_EQ(borderOf(accessField(tab, 1)), cRed);
    accessField(tab, 1)->setText("eins");
    EXPECT_TRUE(tab.passwordConfirmed());
    EXPECT_TRUE(takeMessages(tab).empty());
    // All four borders are checked, not just the two that were red, since a confirmation rewrites
    // the border of fields that were in order too.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(borderOf(accessField(tab, i)), cGrey) << i;
    tab.findChild<QCheckBox*>("checkBoxRemoteAccess")->setChecked(false);
    tab.overtake();
    EXPECT_FALSE(rig.config().getAllowRemoteAccess());
    EXPECT_TRUE(service::SecurityService::verifyPswd(rig.config().getComputerAccessPassword(), "eins"));
    EXPECT_TRUE(tab.hide() == false) << "never shown";
}

namespace {

// A text dropped from another window onto the field, which gives it no focus.
void dropOnto(QLineEdit* field, const QString& text)
{
    // The data and the three events live on the stack. That is enough because sendEvent delivers
    // before it returns, so the field has finished with them when the function ends.
    QMimeData mime;
    mime.setText(text);
    const QPoint at(field->width() / 2, field->height() / 2);
    // A real drag sends enter, move and drop in this order, and a widget may refuse the drop in
    // one of the first two. Sending all three keeps the field's own handling in play, where a lone
    // drop event would pass it by.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &drop);
}

// Clicks at a distance x from the left edge, in the middle of the height. The x decides where in
// the text the cursor lands, which is what the ways of entering below vary.
void clickAt(QLineEdit* field, int x)
{
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(x, field->height() / 2));
}

} // namespace

// A click gives the focus without selecting (only Tab selects the whole text), and a click or a
// cursor key puts the cursor inside the placeholder; what the person types or drops then must
// still replace the placeholder, not join it.
TEST_F(AccessTab, WhatIsTypedOrDroppedIntoAFieldReplacesItsPlaceholder)
{
    // Each way leaves the cursor or the focus in a different state before the text arrives, and
    // all have to end with "neu123" alone in the field. A placeholder joined with the typed text
    // would be stored as a password nobody knows.
    const struct {
        const char* name;
        std::function<void(QLineEdit*)> enter;
    } ways[] = {
        {"a click and the keys",
         [](QLineEdit* field) {
             clickAt(field, field->width() - 10);
             QTest::keyClicks(field, "neu123");
         }},
        {"a click at the end, one at the start and the keys",
         [](QLineEdit* field) {
             clickAt(field, field->width() - 10);
             // The second click finds the field focused already, so no focus-in comes with it. It
             // only moves the cursor to the front of the placeholder.
             clickAt(field, 2);
             QTest::keyClicks(field, "neu123");
         }},
        {"a click, End and the keys",
         [](QLineEdit* field) {
             clickAt(field, field->width() / 2);
             QTest::keyClick(field, Qt::Key_End);
             QTest::keyClicks(field, "neu123");
         }},
        {"a drop onto the unfocused field", [](QLineEdit* field) { dropOnto(field, "neu123"); }},
        // a window that was frozen or in the background is activated only after the events
        // delivered with the click
        {"a click and the keys before the focus-in",
         [](QLineEdit* field) {
             // With no active window, the click cannot bring the focus-in at once. The keys go
             // straight to the field, and the window is activated only after them, so the late
             // focus-in finds the new text already there and must not disturb it.
             QApplication::setActiveWindow(nullptr);
             clickAt(field, field->width() / 2);
             QTest::keyClicks(field, "neu123");
             QApplication::setActiveWindow(field->window());
         }},
    };
    // The number is the index of the pair's first field in accessField, so 0 means fields 0 and 1,
    // and 2 means fields 2 and 3.
    for (const int pair : {0, 2}) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(pair == 0 ? "access pair, " : "settings pair, ") + way.name);
            rig.create();
            rig.config().setComputerAccessPassword(std::string("alt-geheim"));
            rig.config().setSettingsAccessPassword(std::string("alt-einstellen"));
            SettingsTabAccessOnRH tab(rig.objects(), nullptr);
            tab.findChild<QCheckBox*>("checkBoxUseSettingsPW")->setChecked(true);
            // The page is shown and made the active window because Qt gives the keyboard focus
            // only inside the active window. Without that, the clicks would not differ from the
            // way that holds the focus-in back.
            tab.show();
            QApplication::setActiveWindow(&tab);
            for (QLineEdit* field : {accessField(tab, pair), accessField(tab, pair + 1)}) {
                way.enter(field);
                EXPECT_EQ(field->text().toStdString(), "neu123") << field->objectName().toStdString();
            }
            EXPECT_TRUE(tab.passwordConfirmed());
            EXPECT_TRUE(takeMessages(tab).empty());
            tab.overtake();
            const Configuration& config = rig.config();
            // The pair that was typed must now accept the new password, and the other one, whose
            // fields kept the placeholder, must still accept the old one.
            EXPECT_TRUE(pair == 0 ? config.isComputerAccessPassword("neu123") : config.isSettingsAccessPassword("neu123"));
            EXPECT_TRUE(pair == 0 ? config.isSettingsAccessPassword("alt-einstellen")
                                  : config.isComputerAccessPassword("alt-geheim"))
                << "the other pair untouched";
        }
    }
}

namespace {

// Which of the three state icons the row shows.
std::string rowIcon(QWidget& tab)
{
    // Gives the icon a readable name, such as "offline" or "busy", so that a failed comparison
    // prints words instead of picture data.
    return test_support::stateIconOf(tab.findChild<QLabel*>("onlineStatusIcon"));
}

std::string rowText(QWidget& tab)
{
    return tab.findChild<QLabel*>("onlineStatusText")->text().toStdString();
}

// Builds the link exactly as the row writes it, colour and quotes included, so that the row's text
// can be compared as a whole. The target is the word the label sends out when the link is
// followed, not an address.
std::string rowLink(const char* target, const char* caption)
{
    return std::string("<a href=\"") + target + "\" style=\"color:#ffaa00\">" + caption + "</a>";
}

// Opens the connection page over the counting connection and drives its state row. The page is
// created on first use, so a test can decide which connection state the page finds when it opens.
class ConnectionRow : public SettingsFrame {
protected:
    // hideRow counts only in the call that creates the page; later calls return the existing page
    // and ignore it. A test that wants the row hidden has to pass true the first time it asks for
    // the page or its children.
    SettingsTabConnection& tab(bool hideRow = false)
    {
        // The callback is what the page's take-over button and similar actions run. Here it only
        // counts, so nothing is stored by it and a test has to call overtake() itself.
        if (!mTab)
            mTab = std::make_unique<SettingsTabConnection>(rig.objects(), nullptr, [this] { ++takeOvers; }, hideRow);
        return *mTab;
    }
    // Sets the state and then runs the event loop, so that an update the row receives through a
    // queued signal has arrived before the caller reads its text or icon.
    void becomes(application::dm::CurrentOnlineState state, hx::ErrorID error)
    {
        desired->set(state, error);
        turns();
    }
    // Drops the page while the rig, with the connection and configuration the page was built on,
    // is still there.
    void TearDown() override { mTab.reset(); }

    std::unique_ptr<SettingsTabConnection> mTab;
    int takeOvers = 0;
};

} // namespace

// Walks through the error numbers with the state that asks for user input. The whole text is
// compared, links included, along with the icon and the error the row remembers.
TEST_F(ConnectionRow, EachErrorHasItsTextAndTheOthersTheGeneralOneWithTheNumber)
{
    // The last two rows reach the general text. 100001 has no text of its own and is shown as its
    // number, and NoError is reported as '0', because the state demands input although no error
    // came with it.
    const struct {
        hx::ErrorID id;
        std::string text;
    } cases[] = {
        {hx::sl_ProtocollVersionToNew, "Die Version der Software ist mit dem Server nicht kompatibel. Bitte ändern Sie den Verbindungsserver."},
        {hx::sl_ProtocollVersionToOld, "Die Version der Software ist mit dem Server nicht kompatibel. Bitte updaten Sie oder ändern Sie den Verbindungsserver."},
        {hx::sl_DisconnectByUser, "Erzwungenes Neu verbinden ..."},
        {hx::sl_DisconnectByServer, "Der Verbindungsaufbau ist fehlgeschlagen. " + rowLink("open maintenance url", "Mehr Informationen")},
        {hx::sl_NotConnectedToInternet, "Keine funktionierende Verbindung zum Internet gefunden, prüfen Sie Ihre Netzwerkverbindung."},
        {hx::sl_UnknownNetworkProperties, "Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt."},
        {hx::sl_WrongProxyCredentials, "Die Login-Daten fürden Proxy-Server sind nicht korrekt, bitte geben Sie Ihre Daten "
                                           + rowLink("open proxy auth", "hier") + " ein!"},
        {hx::sl_InvalidServerAddress, "Der Server ist ungültig. Stellen Sie einen gültigen Server ein."},
        {hx::sl_ServerOverload, "Der Server nimmt derzeit keine weiteren Verbindungen an. Bitte probieren Sie es in einigen Minuten erneut. "
                                    + rowLink("open maintenance url", "Mehr Informationen")},
        {hx::sl_CouldntConnectSshNetworkOrTargetUrl, "Verbindung zum Server konnte nicht hergestellt werden. Stellen Sie einen gültigen Server ein."},
        {hx::sl_WrongSSHTunnelCredentials, "Die verschlüsselte Authentifizierung des Moduls ist fehlgeschlagen."},
        {static_cast<hx::ErrorID>(100001), "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem Fehlercode '100001' an den quvenal Support."},
        {hx::NoError, "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem Fehlercode '0' an den quvenal Support."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // In the first row the page does not exist yet, so it has to read the error when it opens.
        // In the later rows it is already open and has to follow the change.
        becomes(application::dm::NEED_USER_INPUT, c.id);
        tab();
        EXPECT_EQ(rowText(tab()), c.text);
        EXPECT_EQ(rowIcon(tab()), "offline");
        EXPECT_EQ(tab().row().shownError, c.id);
        // Returns to a state without an error between rows, so that each row begins with a real
        // change of state. The page stays open throughout.
        becomes(application::dm::OFFLINE, hx::NoError);
    }
}

TEST_F(ConnectionRow, TheFirstErrorStaysWhileTheConnectionRetries)
{
    using namespace application::dm;
    const std::string proxyText = "Die Login-Daten fürden Proxy-Server sind nicht korrekt, bitte geben Sie Ihre Daten "
        + rowLink("open proxy auth", "hier") + " ein!";
    const std::string noInternet = "Keine funktionierende Verbindung zum Internet gefunden, prüfen Sie Ihre Netzwerkverbindung.";
    // The text and the remembered error are separate. Going offline without an error puts
    // "Verbindungsaufbau ..." back but keeps the proxy error as the shown one, and so does going
    // online. While connecting, a later error does not displace the first; going offline with an
    // error does.
    const struct {
        const char* name;
        std::vector<std::pair<CurrentOnlineState, hx::ErrorID>> steps;
        std::string text;
        std::string icon;
        hx::ErrorID shown;
    } cases[] = {
        {"connecting without an error", {{CONNECTING, hx::NoError}}, "Verbindungsaufbau ...", "busy", hx::NoError},
        {"no internet shows at once", {{CONNECTING, hx::sl_NotConnectedToInternet}}, noInternet, "offline",
         hx::sl_NotConnectedToInternet},
        {"the proxy error stays through another", {{NEED_USER_INPUT, hx::sl_WrongProxyCredentials},
                                                  {CONNECTING, hx::sl_CouldntConnectSshNetworkOrTargetUrl}},
         proxyText, "offline", hx::sl_WrongProxyCredentials},
        {"offline without an error keeps the shown one", {{NEED_USER_INPUT, hx::sl_WrongProxyCredentials}, {OFFLINE, hx::NoError}},
         "Verbindungsaufbau ...", "offline", hx::sl_WrongProxyCredentials},
        {"offline with an error replaces it", {{NEED_USER_INPUT, hx::sl_WrongProxyCredentials}, {OFFLINE, hx::sl_NotConnectedToInternet}},
         noInternet, "offline", hx::sl_NotConnectedToInternet},
        {"online before the server registration", {{NEED_USER_INPUT, hx::sl_WrongProxyCredentials}, {ONLINE, hx::NoError}},
         "Registrieren am Server ...", "busy", hx::sl_WrongProxyCredentials},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The remembered error lives in the page, so the page has to go before each case. The
        // connection is then set to offline without an error before the new page opens, so that it
        // starts with nothing to remember.
        mTab.reset();
        becomes(OFFLINE, hx::NoError);
        tab();
        // The steps run through becomes() one at a time, each with its own turns of the event
        // loop. Setting them all first would let the row see only the last one.
        for (const auto& [state, error] : c.steps)
            becomes(state, error);
        EXPECT_EQ(rowText(tab()), c.text);
        EXPECT_EQ(rowIcon(tab()), c.icon);
        EXPECT_EQ(tab().row().shownError, c.shown);
    }
}

TEST_F(ConnectionRow, LinksOpenTheProxyLoginAgainAndAHiddenRowStillFollows)
{
    // The error is set before the page exists, and the row is hidden. The text must be there all
    // the same, as it is read when the page opens.
    becomes(application::dm::NEED_USER_INPUT, hx::sl_WrongProxyCredentials);
    tab(true);
    EXPECT_TRUE(tab().findChild<QLabel*>("onlineStatusText")->isHidden());
    EXPECT_TRUE(tab().findChild<QPushButton*>("pushButtonTakeOver")->isHidden());
    // rfind with start position 0 can only match at the very beginning, so this tests for a prefix
    // without comparing the whole text.
    EXPECT_EQ(rowText(tab()).rfind("Die Login-Daten", 0), 0u) << rowText(tab());
    QLabel* text = tab().findChild<QLabel*>("onlineStatusText");
    // Sends the label's signal as a click on the link would. The page is not shown here, so there
    // is no link on the screen to click.
    QMetaObject::invokeMethod(text, "linkActivated", Q_ARG(QString, "Open Proxy Auth"));
    EXPECT_FALSE(tab().row().proxyLogin) << "link words are case-sensitive";
    QMetaObject::invokeMethod(text, "linkActivated", Q_ARG(QString, "open proxy auth"));
    ASSERT_TRUE(tab().row().proxyLogin);
    // Kept for the comparison alone and never followed, since the login dialog behind it may be
    // gone once the link is used again. A different address shows that a new dialog was made and
    // the old one was not brought back.
    const ProxyNeedsAuth* first = tab().row().proxyLogin.get();
    QMetaObject::invokeMethod(text, "linkActivated", Q_ARG(QString, "open proxy auth"));
    EXPECT_NE(tab().row().proxyLogin.get(), first);
    // click() works on a hidden button too, as long as it is enabled, so the callback can be
    // checked although the row with its button is hidden.
    tab().findChild<QPushButton*>("pushButtonTakeOver")->click();
    EXPECT_EQ(takeOvers, 1);
    EXPECT_EQ(tab().findChild<QPushButton*>("pushButtonTakeOver")->text().toStdString(), "Übernehmen");
}

// The row's link is reached by Tab and followed by Return while the row shows one; without a
// link the row takes no focus.
TEST_F(ConnectionRow, TheRowsLinkIsReachedAndFollowedByKeyboard)
{
    QLabel* text = tab().findChild<QLabel*>("onlineStatusText");
    tab().show();
    QApplication::setActiveWindow(&tab());
    // Starts each search from the same check box and presses Tab until the row's label has the
    // focus. The bound of 30 ends the search when the label is not in the focus chain, where Tab
    // would go round for ever.
    const auto reachedByTab = [&] {
        tab().findChild<QCheckBox*>("checkBoxConfigureProxyManuel")->setFocus();
        for (int press = 0; press < 30; ++press) {
            if (QApplication::focusWidget() == text)
                return true;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return false;
    };
    // First the counterpart: with a text that holds no link the label must be skipped. The same
    // search then has to succeed once the proxy error brings a link, so the focus policy has to
    // follow the text.
    becomes(application::dm::OFFLINE, hx::NoError);
    EXPECT_FALSE(reachedByTab()) << rowText(tab());
    becomes(application::dm::NEED_USER_INPUT, hx::sl_WrongProxyCredentials);
    ASSERT_TRUE(reachedByTab()) << rowText(tab());
    QTest::keyClick(text, Qt::Key_Tab); // onto the link inside the row
    EXPECT_EQ(QApplication::focusWidget(), text);
    QTest::keyClick(text, Qt::Key_Return);
    turns();
    EXPECT_TRUE(tab().row().proxyLogin) << "Return follows the link";
}

namespace {

// Adds names for the connection page's fields and two helpers that imitate another process writing
// the settings file. The accessors go through tab(), so the first one used also opens the page.
class ConnectionTab : public ConnectionRow {
protected:
    QCheckBox* manual() { return tab().findChild<QCheckBox*>("checkBoxConfigureProxyManuel"); }
    QLineEdit* host() { return tab().findChild<QLineEdit*>("lineEditServerAdresse"); }
    QLineEdit* port() { return tab().findChild<QLineEdit*>("lineEditPort"); }
    QComboBox* agents() { return tab().findChild<QComboBox*>("comboBoxInternetBrowser"); }
    service::ProxySettings stored() { return rig.config().networkSettings(); }
    // Only drops the page. The next accessor builds a new one from what is stored at that moment,
    // so anything a test wants the page to find has to be stored before that.
    void reopen() { mTab.reset(); }
    // Asks QSettings for the path instead of composing it, so the helpers read and replace the
    // very file that the same organisation and application names lead to.
    static QString userFile()
    {
        return QSettings(QSettings::IniFormat, QSettings::UserScope, SettingsPersister::cOrganisation,
                         test_support::SettingsRig::cApplication)
            .fileName();
    }
    // Stores the record with the proxy "proxy.example" here and answers the file another process
    // leaves that stored it with its own proxy.
    QByteArray othersFileWithAnotherProxy(service::ProxySettings here, std::optional<bool> othersOffroad = {})
    {
        // Both records are made manual with a proxy of their own, so they differ in host, port
        // and, if asked for, the offroad switch. The rest of the record is the same in both.
        here.autodetect = false;
        here.addr = {"proxy.example", 8080};
        service::ProxySettings elsewhere = here;
        elsewhere.addr = {"proxy-of-the-other-process.example", 3128};
        // Without an argument the other process has the same offroad switch as this one, and the
        // two files differ in the proxy alone.
        elsewhere.behaviour.offroad = othersOffroad.value_or(here.behaviour.offroad);
        // The order matters: the other record is written first and its file read into memory, then
        // this process's record is written over it. On return the configuration holds the local
        // proxy, and the other file exists only as the returned bytes.
        rig.config().userNetworkSettings(elsewhere);
        QFile othersFile(userFile());
        // An EXPECT and not an ASSERT, because googletest's ASSERT macros return without a value
        // and so cannot be used in a function that returns one.
        EXPECT_TRUE(othersFile.open(QIODevice::ReadOnly));
        const QByteArray left = othersFile.readAll();
        rig.config().userNetworkSettings(here);
        return left;
    }
    // Another process's write: its file put in place as a whole by a rename.
    static void putInPlace(const QByteArray& othersFile)
    {
        // QSaveFile writes to a temporary file and renames it over the target on commit, so a
        // reader finds either the old file or the new one and never half of it. The configuration
        // object is not told about the change.
        QSaveFile replaced(userFile());
        ASSERT_TRUE(replaced.open(QIODevice::WriteOnly));
        replaced.write(othersFile);
        ASSERT_TRUE(replaced.commit());
    }
};

} // namespace

// The state everything else starts from: detection on, so the proxy fields and their captions are
// disabled, and the first of the 16 presets chosen. Opening the page must not count as a change.
TEST_F(ConnectionTab, AFreshConfigurationShowsNoProxyAndTheFirstPreset)
{
    EXPECT_EQ(tab().size(), QSize(516, 373));
    EXPECT_FALSE(manual()->isChecked());
    for (QWidget* part : std::initializer_list<QWidget*>{host(), port(), tab().findChild<QLabel*>("label_37"),
                                                          tab().findChild<QLabel*>("label_38")})
        EXPECT_FALSE(part->isEnabled());
    EXPECT_TRUE(host()->text().isEmpty());
    EXPECT_FALSE(tab().findChild<QCheckBox*>("checkBoxOffroadModus")->isChecked());
    EXPECT_EQ(agents()->count(), 16);
    EXPECT_EQ(agents()->currentText().toStdString(), "Internet Explorer 10.6");
    EXPECT_FALSE(tab().dataHasChanged());
    EXPECT_FALSE(tab().hasChangedDataWhichRequiresReconnect());
}

// Takes the page through three stored forms in turn: a manual proxy, detection, and manual without
// a proxy. The page is reopened between them, so each form is also read back.
TEST_F(ConnectionTab, WhatTakingOverStoresAndWhenItAsksForAReconnect)
{
    manual()->setChecked(true);
    EXPECT_TRUE(host()->isEnabled());
    host()->setText("proxy.example");
    port()->setText("8080");
    // dataHasChanged() compares the page with what is stored and goes back to false with the
    // take-over. The reconnect question is about what the last take-over changed, so it turns true
    // there and stays so until the next one.
    EXPECT_TRUE(tab().dataHasChanged());
    tab().overtake();
    EXPECT_FALSE(stored().autodetect);
    EXPECT_EQ(stored().addr.host, "proxy.example");
    EXPECT_EQ(stored().addr.port, 8080);
    EXPECT_FALSE(tab().dataHasChanged());
    EXPECT_TRUE(tab().hasChangedDataWhichRequiresReconnect()) << "kept after taking over";
    tab().overtake();
    EXPECT_FALSE(tab().hasChangedDataWhichRequiresReconnect()) << "nothing changed the second time";

    // Unchecked: the fields keep their text, disabled, and no proxy is stored.
    reopen();
    EXPECT_EQ(host()->text().toStdString(), "proxy.example");
    EXPECT_EQ(port()->text().toStdString(), "8080");
    manual()->setChecked(false);
    EXPECT_FALSE(host()->isEnabled());
    EXPECT_EQ(host()->text().toStdString(), "proxy.example");
    tab().overtake();
    // Detection stores an empty host and port 0 although the disabled fields still show the old
    // values. What is on the page and what is stored differ on purpose here.
    EXPECT_TRUE(stored().autodetect);
    EXPECT_EQ(stored().addr.host, "");
    EXPECT_EQ(stored().addr.port, 0);

    // Checked with neither host nor port: a manual setting without proxy; port 0 shows empty.
    reopen();
    manual()->setChecked(true);
    host()->clear();
    // A typed "0" is stored as port 0, which means no port. After reopening, the field is empty,
    // and the comparison must treat an empty field and 0 as equal or the page would report a
    // change nobody made.
    port()->setText("0");
    tab().overtake();
    EXPECT_FALSE(stored().autodetect);
    EXPECT_EQ(stored().addr.port, 0);
    reopen();
    EXPECT_TRUE(port()->text().isEmpty());
    EXPECT_FALSE(tab().dataHasChanged());
}

// The HTTP tunnel takes a proxy by host name or IPv4 address, with the port in its own field: a
// host it could never start with is refused when taken over, and the stored proxy stays.
TEST_F(ConnectionTab, AProxyHostTheTunnelCannotTakeIsRefusedAndTheStoredProxyStays)
{
    const struct {
        const char* host;
        const char* port;
        bool refused;
    } cases[] = {
        {"proxy.example", "3128", false},
        {"192.0.2.7", "", false},
        {"http://proxy.example", "3128", false},
        {"::1", "3128", true},
        {"[::1]", "3128", true},
        {"[::1]:3128", "", true},
        {"proxy.example:3128", "", true},
        {"proxy.example/pfad", "3128", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        service::ProxySettings before = stored();
        before.autodetect = false;
        before.addr = {"old.example", 8080};
        rig.config().userNetworkSettings(before);
        // Reopened after the old proxy was stored, so the page begins with "old.example" and the
        // manual switch on. Each row therefore starts as the change of a working proxy.
        reopen();
        host()->setText(QString::fromUtf8(c.host));
        port()->setText(QString::fromUtf8(c.port));
        // A host that will be refused does not count as a change, before the take-over as well as
        // after it. Otherwise the dialog would ask for a reconnect although nothing gets stored.
        EXPECT_EQ(tab().dataHasChanged(), !c.refused);
        tab().overtake();
        EXPECT_EQ(stored().addr.host, c.refused ? "old.example" : c.host);
        // A refusal concerns host and port together. Storing the typed port beside the old host
        // would make a proxy that nobody entered. An empty port text converts to 0.
        EXPECT_EQ(stored().addr.port, c.refused ? 8080 : QString::fromUtf8(c.port).toUInt());
        EXPECT_EQ(host()->text().toStdString(), c.host) << "the field keeps what was typed";
        EXPECT_EQ(borderOf(host()), c.refused ? cRed : "border-color:rgb(199,196,196)");
        EXPECT_EQ(tab().hasChangedDataWhichRequiresReconnect(), !c.refused);
    }
    // Detection chosen, the host left in the field is not asked of the tunnel: it is taken over.
    service::ProxySettings before = stored();
    before.autodetect = false;
    before.addr = {"old.example", 8080};
    rig.config().userNetworkSettings(before);
    reopen();
    // The same "[::1]" that is refused with the switch on. With the switch off the host is not
    // used, so the take-over goes through, detection is stored, and the border stays grey.
    host()->setText("[::1]");
    manual()->setChecked(false);
    EXPECT_TRUE(tab().dataHasChanged());
    tab().overtake();
    EXPECT_TRUE(stored().autodetect);
    EXPECT_EQ(borderOf(host()), "border-color:rgb(199,196,196)");
}

TEST_F(ConnectionTab, ADigitThatWouldMakeThePortTooLargeCannotBeTyped)
{
    manual()->setChecked(true);
    // A digit that would lift the number above 65535 is dropped and the ones before it stay. For
    // "70000" the field goes 7, 70, 700, 7000, and the last 0 is refused. "655350" keeps 65535,
    // the highest port, and loses its sixth digit.
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"70000", "7000"}, {"65536", "6553"}, {"655350", "65535"}, {"99999", "9999"}, {"8080", "8080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        port()->clear();
        // One insert a key, as typing goes through the validator after each one.
        for (const QChar digit : QString::fromLatin1(c.typed))
            port()->insert(digit);
        EXPECT_EQ(port()->text().toStdString(), c.kept);
    }
    port()->clear();
    // The same five characters in one insert are checked as a whole and leave the field empty,
    // where typing them would keep 7000. The next insert shows that the field still works
    // afterwards.
    port()->insert("70000");
    EXPECT_TRUE(port()->text().isEmpty()) << "a pasted number above the last port is refused whole";
    port()->insert("8080");
    tab().overtake();
    EXPECT_EQ(stored().addr.port, 8080);
}

// Digits are what the port is read from: a group separator of the person's language ("8.080"
// in German, "8,080" in English, "8 080" in French) would be kept in the field and stored as
// port 0, and "99.999" would get round the top.
TEST_F(ConnectionTab, ThePortTakesPlainDigitsUnderEveryLanguage)
{
    // A default-constructed QLocale is a copy of the current default, kept so the last line can
    // put it back. The default belongs to the whole process and would otherwise carry over into
    // later tests.
    const QLocale before;
    // Separators are refused like any other character that is no digit. For "99.999" the field
    // takes 9 and 99, refuses the dot, goes on to 999 and 9999, and refuses the last 9 because
    // 99999 is above the highest port.
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {{"8,080", "8080"}, {"8.080", "8080"}, {"8 080", "8080"}, {"99.999", "9999"}};
    for (const QLocale& language :
         {QLocale::c(), QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France)}) {
        // The language is set before the page is reopened, so the page and its port field are
        // built under it, as they would be on a computer with that language.
        QLocale::setDefault(language);
        reopen();
        manual()->setChecked(true);
        host()->setText("proxy.example");
        for (const auto& c : cases) {
            SCOPED_TRACE(language.name().toStdString() + " " + c.typed);
            port()->clear();
            for (const QChar key : QString::fromLatin1(c.typed))
                port()->insert(key);
            EXPECT_EQ(port()->text().toStdString(), c.kept);
            // Stored once for each text, because a field that looks right could still be read as
            // 0. The stored number has to be the same as the text that is kept.
            tab().overtake();
            EXPECT_EQ(std::to_string(stored().addr.port), c.kept);
        }
    }
    // Reached even when a comparison above has failed, since EXPECT records a failure and goes on.
    QLocale::setDefault(before);
}

TEST_F(ConnectionTab, PresetsAreStoredExactlyAndAForeignAgentIsKept)
{
    // The list shows a short caption while the configuration stores the full agent text behind it,
    // so the stored value is compared character by character.
    agents()->setCurrentText("Firefox 23.0");
    tab().findChild<QCheckBox*>("checkBoxOffroadModus")->setChecked(true);
    tab().overtake();
    EXPECT_EQ(stored().behaviour.userAgent, "Mozilla/5.0 (Windows NT 6.2; rv:22.0) Gecko/20130405 Firefox/23.0");
    EXPECT_TRUE(stored().behaviour.offroad);
    QString tooLarge = "70000";
    int at = 0;
    // The validator is asked directly, without typing. The check leaves open whether it calls the
    // number invalid or merely unfinished, since neither lets it through as a finished entry.
    EXPECT_NE(port()->validator()->validate(tooLarge, at), QValidator::Acceptable);

    service::ProxySettings foreign = stored();
    foreign.behaviour.userAgent = "Curl/8.0 (eigener Agent)";
    rig.config().userNetworkSettings(foreign);
    reopen();
    // The 16 presets and one further entry for the stored agent, which is also the selected one.
    // Without that entry the list would show a preset, and the next take-over would overwrite the
    // agent.
    EXPECT_EQ(agents()->count(), 17);
    EXPECT_EQ(agents()->currentText().toStdString(), "Curl/8.0 (eigener Agent)");
    EXPECT_FALSE(tab().dataHasChanged()) << "a kept agent is no change";
    tab().overtake();
    EXPECT_EQ(stored().behaviour.userAgent, "Curl/8.0 (eigener Agent)");
    EXPECT_FALSE(tab().hasChangedDataWhichRequiresReconnect());
}

// The proxy login belongs to the proxy-login dialog, which the row opens while the page is
// open: taking the page over afterwards keeps the login that dialog stored.
TEST_F(ConnectionTab, TakingOverKeepsAProxyLoginStoredWhileThePageWasOpen)
{
    service::ProxySettings before = stored();
    before.autodetect = false;
    before.addr.host = "proxy.example";
    before.addr.port = 3128;
    // The members are user, domain and password in this order, as the checks at the end of the
    // test read them. The old login has an empty domain, so a domain that failed to arrive would
    // show.
    before.login = {"alt", "", "altes Kennwort"};
    rig.config().userNetworkSettings(before);
    // Opens the page now, while the old login is stored. The new login is written only afterwards,
    // so a page that put back the record it had read on opening would bring "alt" back.
    tab();
    service::ProxySettings entered = stored();
    entered.login = {"neu", "FIRMA", "neues Kennwort"};
    rig.config().userNetworkSettings(entered);

    // A change on this page makes the take-over write the record. Taking over an untouched page
    // would prove little about the login.
    tab().findChild<QCheckBox*>("checkBoxOffroadModus")->setChecked(true);
    tab().overtake();
    EXPECT_EQ(stored().login.user, "neu");
    EXPECT_EQ(stored().login.password, "neues Kennwort");
    EXPECT_EQ(stored().login.domain, "FIRMA");
    EXPECT_TRUE(stored().behaviour.offroad);
    EXPECT_EQ(stored().addr.host, "proxy.example");
}

// The page stores the whole proxy record: what the person did not change on it must stay as
// another settings page of this process, or another process, stored it while the page was open.
TEST_F(ConnectionTab, TakingOverKeepsWhatAnotherPageOrProcessStoredWhileThePageWasOpen)
{
    // Two pages over the same configuration. Both are built before either stores anything, so each
    // has read the fresh record without a proxy.
    SettingsTabConnection other(rig.objects(), nullptr, {}, false);
    tab();
    other.findChild<QCheckBox*>("checkBoxConfigureProxyManuel")->setChecked(true);
    other.findChild<QLineEdit*>("lineEditServerAdresse")->setText("proxy.example");
    other.findChild<QLineEdit*>("lineEditPort")->setText("8080");
    other.overtake();
    // This page still shows no proxy, but its person touched only the offroad switch. The result
    // has to combine the two: the proxy from the other page and offroad from this one.
    tab().findChild<QCheckBox*>("checkBoxOffroadModus")->setChecked(true);
    tab().overtake();
    EXPECT_FALSE(stored().autodetect) << "the other page's proxy";
    EXPECT_EQ(stored().addr.host, "proxy.example");
    EXPECT_EQ(stored().addr.port, 8080);
    EXPECT_TRUE(stored().behaviour.offroad);

    const QByteArray othersFile = othersFileWithAnotherProxy(stored(), /*othersOffroad=*/false);
    // The page opens on this process's record, with its own proxy and offroad on, and only then is
    // the other file put in place. The person changes the agent alone, so proxy and offroad must
    // come from the file as it is at the take-over.
    reopen();
    tab();
    putInPlace(othersFile);
    agents()->setCurrentIndex(2);
    tab().overtake();
    EXPECT_EQ(stored().addr.host, "proxy-of-the-other-process.example");
    EXPECT_FALSE(stored().behaviour.offroad) << "the other process's offroad switch";
    // Entry 2 of the page's own table, the one selected by index above, so the test does not
    // repeat the agent's text.
    EXPECT_EQ(stored().behaviour.userAgent, SettingsTabConnection::cUserAgents[2].second);
}

// The proxy login's OK puts the login into the record as the file holds it then: a proxy that
// another process stored while the dialog was open stays.
TEST_F(ConnectionTab, TheProxyLoginKeepsAProxyAnotherProcessStoredWhileItWasOpen)
{
    const QByteArray othersFile = othersFileWithAnotherProxy(service::ProxySettings());
    // The dialog is built before the file is replaced, so what it could have read on opening is
    // the local proxy. onAccept() then runs the work of its OK without a click.
    ProxyNeedsAuth login(nullptr, rig.objects());
    putInPlace(othersFile);
    login.findChild<QLineEdit*>("proxyUser")->setText("alice");
    login.findChild<QLineEdit*>("proxyPassword")->setText("geheim");
    login.onAccept();
    EXPECT_EQ(stored().addr.host, "proxy-of-the-other-process.example");
    EXPECT_EQ(stored().addr.port, 3128);
    EXPECT_EQ(stored().login.user, "alice");
    EXPECT_EQ(stored().login.password, "geheim");
}

namespace {

// Opens the service page on first use and stores a server for it. As on the connection page, the
// callback only counts, so a test that needs the dialog's take-over calls overtake() itself.
class SupportTab : public SettingsFrame {
protected:
    SettingsTabSupportInRH& tab()
    {
        if (!mTab)
            mTab = std::make_unique<SettingsTabSupportInRH>(rig.objects(), nullptr, [this] { ++takeOvers; }, false);
        return *mTab;
    }
    void TearDown() override { mTab.reset(); }
    QLineEdit* server() { return tab().findChild<QLineEdit*>("lineEditQuvenalServerAddress"); }
    std::string stored() { return rig.config().getServerAddress().url().toString(); }
    void storeServer(const std::string& text)
    {
        rig.config().setServerAddress(application::dm::Url_w_SSH_Auth(application::dm::Url(sl::Url(text)), sl::Url_w_SSH_Auth()));
    }

    std::unique_ptr<SettingsTabSupportInRH> mTab;
    int takeOvers = 0;
};

// The real configuration with its log folder where a test puts it: the folder a user names with
// the logging options may hold any character.
class LogFolderConfiguration : public application::dm::Configuration_w_Qt {
public:
    // The folder is a static member because the rig creates the configuration itself and offers no
    // way to hand one in. A test sets it before rig.create() and clears it when done.
    std::string getLoggingFileOutputPath() const override { return folder; }
    static inline std::string folder;
};

// What the page hands to the desktop, answered as the test asks.
class FolderOpenerRecorder {
public:
    // Replaces the program-wide desktop opener for the recorder's lifetime, so no file manager
    // starts. The function holds a pointer to this object, and the destructor takes it out again
    // before the object is gone. The fixed answer tells the page whether the opening worked.
    explicit FolderOpenerRecorder(bool answer)
    {
        tools::setDesktopOpener([this, answer](const QUrl& url) {
            opened.push_back(url);
            return answer;
        });
    }
    ~FolderOpenerRecorder() { tools::setDesktopOpener({}); }
    std::vector<QUrl> opened;
};

} // namespace

TEST_F(SupportTab, TheServerFieldIsStoredAsHttpsOn443RefusedWithoutAHostOrResetToTheDefault)
{
    // Built from the configuration's own first maker server, so the test keeps to the rule that an
    // empty field means the default and not to a particular host name.
    const std::string cDefault = "https://" + rig.config().makerServer(0) + ":443/";
    // A part of a host name takes at most 63 characters.
    const std::string longestLabel = std::string(63, 'a') + ".example";
    const std::string tooLongLabel = std::string(64, 'a') + ".example";
    const struct {
        const char* name;
        const char* typed;
        bool changed; // before taking over
        std::string storedAfter;
        std::string fieldAfter;
        bool refused;
    } cases[] = {
        {"unchanged", nullptr, false, "https://host.example:443/", "host.example", false},
        {"another host with its own port", "other.example:8443", true, "https://other.example:443/", "other.example", false},
        {"the same host with another scheme and port", "http://host.example:80/x", false, "https://host.example:443/x",
         "host.example", false},
        {"cleared", "", true, cDefault, rig.config().makerServer(0), false},
        {"blanks only", "   ", true, cDefault, rig.config().makerServer(0), false},
        {"a scheme without a host", "http:///pfad", false, "https://host.example:443/", "http:///pfad", true},
        {"a port without a host", ":8080", false, "https://host.example:443/", ":8080", true},
        // Addresses carry no IPv6 host: refused rather than read as another host.
        {"an IPv6 address", "::1", false, "https://host.example:443/", "::1", true},
        {"an IPv6 address in brackets with a port", "[::1]:22", false, "https://host.example:443/", "[::1]:22", true},
        {"a part of the name of 63 characters", longestLabel.c_str(), true, "https://" + longestLabel + ":443/",
         longestLabel, false},
        {"a part of the name longer than 63 characters", tooLongLabel.c_str(), false, "https://host.example:443/",
         tooLongLabel, true},
        // ssh takes the ASCII form only, which the field shows once it is stored.
        {"a German name with an umlaut", "bücher.de", true, "https://xn--bcher-kva.de:443/", "xn--bcher-kva.de", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page goes before the address is stored, so the accessor in the next check opens a
        // new one that reads it. An open page would keep the field of the row before.
        mTab.reset();
        storeServer("https://host.example:443");
        EXPECT_EQ(server()->text().toStdString(), "host.example");
        if (c.typed)
            server()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(tab().dataHasChanged(), c.changed);
        tab().overtake();
        EXPECT_EQ(stored(), c.storedAfter);
        EXPECT_EQ(server()->text().toStdString(), c.fieldAfter);
        EXPECT_EQ(borderOf(server()), c.refused ? cRed : "border-color:rgb(199,196,196)");
        // False for every row, but for two reasons: an accepted address is now the stored one, and
        // a refused one is not counted as a change.
        EXPECT_FALSE(tab().dataHasChanged()) << "what was taken over";
        EXPECT_EQ(tab().hasChangedDataWhichRequiresReconnect(), c.changed) << "kept after taking over";
    }
}

TEST_F(SupportTab, LoggingAndTheComputerNameOnTheRemoteHostAndTheCustomerModule)
{
    rig.config().setComputerIdentity(application::dm::ComputerIdentity("werkstatt-pc"), "s3cret");
    // The button follows the check box on the page and not the stored setting: it is enabled a few
    // lines below, before anything has been taken over.
    EXPECT_FALSE(tab().findChild<QPushButton*>("openLogDirectory")->isEnabled());
    EXPECT_FALSE(tab().findChild<QGroupBox*>("computerNameGroup")->isHidden());
    EXPECT_EQ(tab().findChild<QLabel*>("computerName")->text().toStdString(), "werkstatt-pc");
    tab().findChild<QCheckBox*>("checkBoxLoggingActivated")->setChecked(true);
    EXPECT_TRUE(tab().findChild<QPushButton*>("openLogDirectory")->isEnabled());
    EXPECT_TRUE(tab().dataHasChanged());
    tab().overtake();
    EXPECT_TRUE(rig.config().isLoggingToFileEnabled());
    EXPECT_FALSE(tab().dataHasChanged());
    EXPECT_TRUE(tab().hasChangedDataWhichRequiresReconnect());

    // The reset discards the identity and takes the dialog's pages over at once.
    mTab.reset();
    // The pending reconnect belonged to the page that was dropped. A new page starts without one,
    // so the request seen after the reset comes from the reset alone.
    EXPECT_FALSE(tab().hasChangedDataWhichRequiresReconnect());
    // The name is cleared in the configuration and the label changes to "noch festzulegen" at
    // once. The callback is called once, so that the dialog takes over all of its pages.
    tab().findChild<QPushButton*>("reestimateComputerName")->click();
    EXPECT_EQ(takeOvers, 1);
    EXPECT_EQ(rig.config().getComputerIdentity().name(), "");
    EXPECT_EQ(tab().findChild<QLabel*>("computerName")->text().toStdString(), "noch festzulegen");
    EXPECT_TRUE(tab().hasChangedDataWhichRequiresReconnect());

    mTab.reset();
    // The page is dropped first, since it was built on the objects of the rig that is now made
    // again. With melko::guest the same page has to hide the whole name group.
    rig.create<CountingDesiredConnection>(melko::guest);
    EXPECT_TRUE(tab().findChild<QGroupBox*>("computerNameGroup")->isHidden());
}

// Two dialogs open at once (the tray's and the connection view's, or one of the customer module
// and one of the remote host): what one stored stays when the other takes over fields its person
// did not touch.
TEST_F(SupportTab, TakingOverKeepsTheServerAndLogChoiceAnotherDialogStoredWhileThePageWasOpen)
{
    storeServer("https://host.example:443");
    rig.config().setEnableLoggingOutputInFile(false);
    // Both pages have read host.example and logging off. The first stores only a new server, the
    // second only the log switch, and both changes have to survive.
    SettingsTabSupportInRH other(rig.objects(), nullptr, {}, false);
    tab();
    other.findChild<QLineEdit*>("lineEditQuvenalServerAddress")->setText("other.example");
    other.overtake();
    tab().findChild<QCheckBox*>("checkBoxLoggingActivated")->setChecked(true);
    tab().overtake();
    EXPECT_EQ(stored(), "https://other.example:443/");
    EXPECT_TRUE(rig.config().isLoggingToFileEnabled());
    // This page still shows logging as off, as it did when it opened. Taking it over again must
    // not write that, since its person never touched the switch.
    other.overtake();
    EXPECT_EQ(stored(), "https://other.example:443/");
    EXPECT_TRUE(rig.config().isLoggingToFileEnabled()) << "the other page's choice";
    // Taken over once more (Apply, then OK), the page stores nothing it has not changed since.
    rig.config().setEnableLoggingOutputInFile(false);
    tab().overtake();
    EXPECT_FALSE(rig.config().isLoggingToFileEnabled()) << "a switch taken over before was stored again";
}

// What the other dialog stored is no change of this page's: a page whose person touched nothing
// neither stores nor asks for the reconnect (the remote host's restart question), and one whose
// person did asks as before.
TEST_F(SupportTab, ServerAndLogChoiceAnotherDialogStoredAskForNoReconnectHere)
{
    // The page opens with host.example and logging off, and then another dialog stores
    // other.example and logging on. Whether this page asks is measured against what it opened
    // with: the first row leaves both as they were, so it stays silent although both differ from
    // what is stored.
    const struct {
        const char* typed;
        bool logging;
        bool asks;
    } rows[] = {{"host.example", false, false}, {"third.example", false, true}, {"host.example", true, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.typed) + (row.logging ? ", logging" : ""));
        storeServer("https://host.example:443");
        rig.config().setEnableLoggingOutputInFile(false);
        SettingsTabSupportInRH page(rig.objects(), nullptr, {}, false);
        storeServer("https://other.example:443");
        rig.config().setEnableLoggingOutputInFile(true);
        page.findChild<QLineEdit*>("lineEditQuvenalServerAddress")->setText(row.typed);
        page.findChild<QCheckBox*>("checkBoxLoggingActivated")->setChecked(row.logging);
        EXPECT_EQ(page.hasChangedDataWhichRequiresReconnect(), row.asks);
        page.overtake();
        // The answer must not change with the take-over: the silent page stays silent, and a page
        // with a change of its own still asks.
        EXPECT_EQ(page.hasChangedDataWhichRequiresReconnect(), row.asks) << "after the take-over";
    }
}

// The reset takes the dialog's pages over at once: a server and a log choice the user has typed
// on this page but not yet applied are taken over with it, not overwritten by the stored ones.
TEST_F(SupportTab, TheComputerNameResetTakesOverWhatWasTypedOnThePage)
{
    storeServer("https://host.example:443");
    rig.config().setEnableLoggingOutputInFile(false);
    rig.config().setComputerIdentity(application::dm::ComputerIdentity("werkstatt-pc"), "s3cret");
    server()->setText("other.example");
    tab().findChild<QCheckBox*>("checkBoxLoggingActivated")->setChecked(true);

    // The click resets the name and runs the callback. In this fixture the callback only counts,
    // so the dialog's part follows by hand. What must not happen between the two is a refill of
    // the page from the configuration, which would lose the typed server.
    tab().findChild<QPushButton*>("reestimateComputerName")->click();
    ASSERT_EQ(takeOvers, 1);
    tab().overtake(); // what the dialog's take-over runs on every page

    EXPECT_EQ(stored(), "https://other.example:443/");
    EXPECT_TRUE(rig.config().isLoggingToFileEnabled());
    EXPECT_EQ(server()->text().toStdString(), "other.example");
    EXPECT_EQ(tab().findChild<QLabel*>("computerName")->text().toStdString(), "noch festzulegen");
    EXPECT_TRUE(tab().hasChangedDataWhichRequiresReconnect());
}

// "Verzeichnis öffnen ..." shows the log folder itself, made first, whatever characters its name
// holds: a "#", "?" or "%" in it is part of the name, not the start of a fragment, a query or an
// escape that would open another folder. An opener that fails is only logged.
TEST_F(SupportTab, TheLogFolderOpensAsTheFolderItIsNamed)
{
    test_support::TempFolder base;
    // Each name has a character with a meaning in URLs, or a blank or an umlaut. "100%41" is the
    // telling one: read as an escape it would become "100A", a different folder.
    for (const char* name : {"Logging", "log#2", "frage?antwort", "100%41", "quvenal Software", "Protokolle äöü"}) {
        SCOPED_TRACE(name);
        // The folder is set before the rig is made, and the page is dropped before that, so
        // configuration and page both start with the new name.
        LogFolderConfiguration::folder = base / name;
        mTab.reset();
        rig.create<CountingDesiredConnection, LogFolderConfiguration>();
        FolderOpenerRecorder desktop(true);
        tab().findChild<QCheckBox*>("checkBoxLoggingActivated")->setChecked(true);
        tab().findChild<QPushButton*>("openLogDirectory")->click();
        ASSERT_EQ(desktop.opened.size(), 1u);
        const QUrl& url = desktop.opened.front();
        const QFileInfo folder(QString::fromStdString(LogFolderConfiguration::folder));
        EXPECT_TRUE(folder.isDir());
        EXPECT_TRUE(url.isLocalFile()) << url.toEncoded().toStdString();
        // The canonical path resolves links and relative parts, so two spellings of one folder
        // compare as equal. It is empty for a path that does not exist, which is why the folder's
        // existence is checked first.
        EXPECT_EQ(QFileInfo(url.toLocalFile()).canonicalFilePath().toStdString(), folder.canonicalFilePath().toStdString())
            << url.toEncoded().toStdString();
    }

    test_support::ConsoleLog log(hx::LogError);
    // The recorder of the last round ended with the loop body, so a new one takes its place. The
    // page from that round is still open with logging on, and its button can be used again.
    FolderOpenerRecorder refusing(false);
    tab().findChild<QPushButton*>("openLogDirectory")->click();
    EXPECT_EQ(refusing.opened.size(), 1u);
    const std::string written = log.stop();
    EXPECT_NE(written.find("Could not open logging folder"), std::string::npos) << written;
    // The name is static and would otherwise still be set for later tests that use this
    // configuration class.
    LogFolderConfiguration::folder.clear();
}

// The name comes from the host name, which may hold any bytes: both pages show it as written.
TEST_F(SupportTab, TheComputerNameIsShownAsWrittenOnTheAccessAndSupportPages)
{
    // Has a tag and an entity in it. Shown as rich text it would come out as a bold "pc" followed
    // by "&1", so both the text and the plain format are checked.
    const std::string name = "<b>pc</b>&amp;1";
    rig.config().setComputerIdentity(application::dm::ComputerIdentity(name), "s3cret");
    SettingsTabAccessOnRH access(rig.objects(), nullptr);
    for (QLabel* label : {access.findChild<QLabel*>("labelID"), tab().findChild<QLabel*>("computerName")}) {
        EXPECT_EQ(label->text().toStdString(), name) << label->objectName().toStdString();
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
}

// The groups' sheets name the light face for everything in them; the computer name keeps the
// bold face on both pages.
TEST_F(SupportTab, TheComputerNameShowsTheBoldFaceUnderItsGroupsLightSheet)
{
    SettingsTabAccessOnRH access(rig.objects(), nullptr);
    for (QLabel* label : {access.findChild<QLabel*>("labelID"), tab().findChild<QLabel*>("computerName")}) {
        SCOPED_TRACE(label->objectName().toStdString());
        // Fonts from a style sheet take effect when a widget is polished, which normally comes
        // with being shown. These pages are never shown, so the polishing is asked for by hand
        // before the font is read.
        label->ensurePolished();
        EXPECT_EQ(label->font().family().toStdString(), "Interstate-Bold");
    }
    EXPECT_TRUE(tab().findChild<QLabel*>("computerName")->font().bold());
}

// The bundled typefaces are wider than the ones the page was drawn for: every button grows to
// its text, keeping its height and never getting narrower than the page's 140.
TEST_F(SupportTab, EveryButtonOfThePageIsWideEnoughForItsText)
{
    // Widths are set by the layout, and the layout runs when the page is shown. Before that the
    // buttons would still have the sizes of the form.
    tab().show();
    turns();
    for (const char* name : {"openLogDirectory", "reestimateComputerName", "pushButtonTakeOver"}) {
        SCOPED_TRACE(name);
        auto* button = tab().findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        EXPECT_EQ(button->height(), 26);
    }
    EXPECT_GE(tab().findChild<QPushButton*>("reestimateComputerName")->width(), 140);
}

// A host name may be longer than the row: the name takes all the room its button leaves and
// shows cut with an ellipsis, keeping the page's tool tip; a name that fits shows whole again.
TEST_F(SupportTab, ALongComputerNameTakesTheRowAndShowsCutAShortOneWhole)
{
    const QString whole = "buchhaltung-arbeitsplatz-07.verwaltung.example";
    rig.config().setComputerIdentity(application::dm::ComputerIdentity(whole.toStdString()), "s3cret");
    tab().show();
    turns();
    auto* name = tab().findChild<QLabel*>("computerName");
    auto* reset = tab().findChild<QPushButton*>("reestimateComputerName");
    const int spacing = name->parentWidget()->layout()->spacing();
    // right() is the last pixel inside the label, hence the 1. A label from 0 to 199 with a
    // spacing of 6 would need its button at 206. Equality means that the name takes all the room
    // up to the button.
    EXPECT_EQ(name->geometry().right() + 1 + spacing, reset->geometry().left()) << "no room left beside the name";
    expectShownCutButWhole(name, whole, "Der Name ihres Computers, um diesen aus der Ferne ereichen zu können. ");
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    rig.config().setComputerIdentity(application::dm::ComputerIdentity("werkstatt-pc"), "s3cret");
    // Fills the open page from the configuration again, so the same label goes from a cut name to
    // one that fits.
    tab().prefillView();
    EXPECT_EQ(name->text(), "werkstatt-pc");
}

namespace {

// Opens the extended page on first use. The company field gets its border from a company that is
// looked up, and in this fixture none is found by itself.
class ExtendedTab : public SettingsFrame {
protected:
    SettingsTabExtentedInRH& tab()
    {
        if (!mTab)
            mTab = std::make_unique<SettingsTabExtentedInRH>(rig.objects(), nullptr);
        return *mTab;
    }
    void TearDown() override { mTab.reset(); }
    QLineEdit* id() { return tab().findChild<QLineEdit*>("lineEditSupporterID"); }
    // Orange marks a company ID for which no company is known. It is recognised by the colour
    // value in the field's sheet.
    bool orange() { return id()->styleSheet().contains("rgb(240,170,0)"); }
    void reopen() { mTab.reset(); }

    std::unique_ptr<SettingsTabExtentedInRH> mTab;
};

} // namespace

TEST_F(ExtendedTab, TheCompanyIdIsShownAsStoredWhateverItsLengthAndStoredNormalised)
{
    // Nine digits are shown as "F" and three groups, and stored as bare digits. Twelve thousand
    // odd, "12345", is too short for that form and is shown as it is. On storing, the F goes and
    // so does white space, including tabs, line breaks and no-break spaces: "12 34" becomes
    // "1234".
    const struct {
        const char* name;
        const char* stored;
        std::string shown;
        const char* typed; // nullptr leaves the field
        std::string storedAfter;
    } cases[] = {
        {"none stored", "", "", nullptr, ""},
        {"nine digits", "123456789", "F 123 456 789", nullptr, "123456789"},
        {"a short stored ID stays", "12345", "12345", nullptr, "12345"},
        {"typed with F and blanks", "", "", "F 987 654 321", "987654321"},
        {"an invalid text is stored without blanks", "", "", "12 34", "1234"},
        {"pasted with a line break", "", "", "123456789\n", "123456789"},
        {"pasted with a tab and a no-break space", "", "", "F\t123\xc2\xa0" "456 789", "123456789"},
        {"cleared", "123456789", "F 123 456 789", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reopen();
        rig.config().setPreferedCompanyAccount(c.stored);
        EXPECT_EQ(id()->text().toStdString(), c.shown);
        // Lets the page react to the ID before the border is read, and the same is done after
        // typing. The colour has to be orange even for the empty field.
        turns();
        EXPECT_TRUE(orange()) << "no company is known offline: " << id()->styleSheet().toStdString();
        if (c.typed)
            id()->setText(QString::fromUtf8(c.typed));
        turns();
        EXPECT_TRUE(orange());
        EXPECT_TRUE(tab().findChild<QLabel*>("companyName")->text().isEmpty());
        tab().overtake();
        EXPECT_EQ(rig.config().getPreferedCompanyAccount(), c.storedAfter);
    }
}

// The company writes its own record: its name and e-mail are shown as written, never as markup.
TEST_F(ExtendedTab, AFoundCompanysNameAndMailAreShownAsPlainText)
{
    // A company name with a link in it and a mail address with markup that would change size and
    // layout. Shown as rich text, the first would offer a link of the company's choosing.
    const std::string name = "<a href='https://example.invalid/'>Klicken</a> & Co";
    const std::string mail = "<font size=7 color=red>Zugang gesperrt</font><table width=3000>";
    SmartPtr<application::dm::CompanyAccount> account(new application::dm::CompanyAccount);
    account->bind(nullptr, nullptr, "CompanyAccount~F123456789");
    account->namedByUser(name);
    account->email(mail);
    // Hands the found company to the page directly, which does what a finished lookup leads to
    // without a connection. The green border confirms that the page took the record as found.
    tab().setCompanySpecificViews(account);
    EXPECT_TRUE(id()->styleSheet().contains("rgb(161,207,6)")) << "found";
    const struct {
        const char* label;
        std::string text;
    } shown[] = {{"companyName", name}, {"companyMail", mail}};
    for (const auto& s : shown) {
        auto* label = tab().findChild<QLabel*>(s.label);
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << s.label;
        EXPECT_EQ(label->text().toStdString(), s.text);
    }
}

// First without a computer record, where the print key is stored and the F12 switch has nowhere to
// go, then with one, where both module switches are read from the record and written back to it.
TEST_F(ExtendedTab, ThePrintKeyIsStoredAndTheModuleSwitchesOnlyWithAComputerRecord)
{
    EXPECT_EQ(tab().size(), QSize(516, 373));
    EXPECT_FALSE(tab().computer());
    tab().findChild<QCheckBox*>("checkBoxPrintForSupportRequest")->setChecked(true);
    // Checked although there is no record to store it in. The take-over has to manage without one
    // and still store the print key.
    tab().findChild<QCheckBox*>("checkBoxDeactivateF12")->setChecked(true);
    tab().overtake();
    EXPECT_TRUE(rig.config().getPrintKeyForSupportRequest());
    EXPECT_FALSE(tab().hasChangedDataWhichRequiresReconnect());

    reopen();
    // The double has to be registered before the page is built again, since the page looks for the
    // computer when it opens.
    rig.objects().localRepository().creator().registerType<test_support::LocalComputerDouble>();
    auto* local = dynamic_cast<test_support::LocalComputerDouble*>(
        rig.objects().instance<application::dm::LocalComputer>().get());
    ASSERT_TRUE(local);
    local->record = test_support::computerNamed("Computer~werkstatt-pc");
    // The F12 switch is set on the record before the page opens and the file transfer is left
    // alone, so the page must show one box checked and the other not. Both are then flipped to see
    // each direction written.
    local->record->deactivateHotKey(true);
    EXPECT_TRUE(tab().findChild<QCheckBox*>("checkBoxPrintForSupportRequest")->isChecked());
    EXPECT_TRUE(tab().findChild<QCheckBox*>("checkBoxDeactivateF12")->isChecked());
    EXPECT_FALSE(tab().findChild<QCheckBox*>("checkBoxDeactivateFiletransfer")->isChecked());
    tab().findChild<QCheckBox*>("checkBoxDeactivateF12")->setChecked(false);
    tab().findChild<QCheckBox*>("checkBoxDeactivateFiletransfer")->setChecked(true);
    tab().overtake();
    EXPECT_FALSE(local->record->isHotKeyDeactivated());
    EXPECT_TRUE(local->record->isFileTransferForbidden());
}

// Two remote-host dialogs open at once, from the tray and from the connection view: the
// switches and the company ID one stored stay when the other takes over without touching them.
TEST_F(ExtendedTab, TakingOverKeepsWhatAnotherDialogStoredWhileThePageWasOpen)
{
    rig.objects().localRepository().creator().registerType<test_support::LocalComputerDouble>();
    auto* local = dynamic_cast<test_support::LocalComputerDouble*>(
        rig.objects().instance<application::dm::LocalComputer>().get());
    ASSERT_TRUE(local);
    local->record = test_support::computerNamed("Computer~werkstatt-pc");
    SettingsTabExtentedInRH other(rig.objects(), nullptr);
    // Opens this page before the other one stores anything, so it has read an empty company ID and
    // all switches off. Taking those over as if they were entered would undo the other dialog's
    // work.
    tab();
    other.findChild<QLineEdit*>("lineEditSupporterID")->setText("F 123 456 789");
    other.findChild<QCheckBox*>("checkBoxPrintForSupportRequest")->setChecked(true);
    other.findChild<QCheckBox*>("checkBoxDeactivateFiletransfer")->setChecked(true);
    other.overtake();
    tab().findChild<QCheckBox*>("checkBoxDeactivateF12")->setChecked(true);
    tab().overtake();
    EXPECT_EQ(rig.config().getPreferedCompanyAccount(), "123456789");
    EXPECT_TRUE(rig.config().getPrintKeyForSupportRequest());
    EXPECT_TRUE(local->record->isFileTransferForbidden());
    EXPECT_TRUE(local->record->isHotKeyDeactivated());
}

TEST_F(AccessTab, TakingOverKeepsTheSwitchesAnotherDialogStoredWhileThePageWasOpen)
{
    // A settings password has to be stored here, because the page does not store the settings
    // switch as on without one.
    rig.config().setSettingsAccessPassword(std::string("einstellen"));
    SettingsTabAccessOnRH first(rig.objects(), nullptr);
    SettingsTabAccessOnRH second(rig.objects(), nullptr);
    // Each page changes one switch and leaves the other as it was when both opened. After both
    // have taken over, both changes must be there.
    first.findChild<QCheckBox*>("checkBoxRemoteAccess")->setChecked(false);
    first.overtake();
    second.findChild<QCheckBox*>("checkBoxUseSettingsPW")->setChecked(true);
    second.overtake();
    EXPECT_FALSE(rig.config().getAllowRemoteAccess());
    EXPECT_TRUE(rig.config().passwordForSettingsDialogRequested());
    first.overtake();
    EXPECT_TRUE(rig.config().passwordForSettingsDialogRequested()) << "the other page's switch";
    // A switch a page stored is not stored again by its next take-over (Apply, then OK).
    rig.config().setAllowRemoteAccess(true);
    // Both switches are put back behind the pages' backs, while the pages still show their own
    // choice. A page that compared with its opening state alone would take these for changes and
    // store them again.
    rig.config().setEnablePasswordForSettingsDialog(false);
    first.overtake();
    second.overtake();
    EXPECT_TRUE(rig.config().getAllowRemoteAccess()) << "a switch taken over before was stored again";
    EXPECT_FALSE(rig.config().passwordForSettingsDialogRequested()) << "a switch taken over before was stored again";
}

namespace {

// Runs whole dialogs over the real configuration, with a launcher that records process starts and
// a connection that counts reconnects. A dialog deletes itself when it closes, so the tests hold
// it by a QPointer, which becomes null at that moment.
class SettingsDialogsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The launcher is in the service repository before the rig builds its objects, so a
        // restart of the service asks this recorder and starts no process.
        execute = SmartPtr<test_support::RecordingExecuteService>(new test_support::RecordingExecuteService);
        services.registerType(service::ExecuteService::cTypeName, SmartPtr<service::Service>(execute.get()));
        rig.create<CountingDesiredConnection>();
        desired = dynamic_cast<CountingDesiredConnection*>(rig.objects().instance<application::dm::DesiredConnection>().get());
        rig.config().setServerAddress(
            application::dm::Url_w_SSH_Auth(application::dm::Url(sl::Url("https://host.example:443")), sl::Url_w_SSH_Auth()));
    }
    void TearDown() override
    {
        // Tests may end with dialogs still open. They are deleted here, while the rig they work on
        // still exists, and the turns let their pending events run out.
        test_support::deleteOpenSettingsDialogs();
        turns();
    }
    template <class W> static W* child(QWidget* dialog, const char* name) { return dialog->findChild<W*>(name); }
    static void ok(QWidget* dialog) { child<QPushButton>(dialog, "pushButtonOkay")->click(); }
    // Answers the restart question with the button of that text; false without a question.
    static bool answer(QWidget* dialog, const char* button)
    {
        // The question is a child dialog, and a closed one may still be waiting for its deletion.
        // Only a visible one counts, so a test can also rely on false meaning that nothing was
        // asked.
        for (QUVbasicDialog* question : dialog->findChildren<QUVbasicDialog*>())
            for (QPushButton* push : question->findChildren<QPushButton*>())
                if (push->text() == QString::fromUtf8(button) && question->isVisible()) {
                    push->click();
                    turns();
                    return true;
                }
        return false;
    }
    std::string storedServer() { return rig.config().getServerAddress().url().getServer(); }

    // Declared before the rig, which is given its address: members are built in this order and
    // destroyed in reverse, so the repository is there for the rig's whole life.
    service::ServiceRepository services;
    SmartPtr<test_support::RecordingExecuteService> execute;
    test_support::SettingsRig rig{&services};
    CountingDesiredConnection* desired = nullptr;
};

} // namespace

TEST_F(SettingsDialogsTest, TheCustomerModulesDialogTakesOverOnOkAndAsksForTheReconnectOnce)
{
    // Three rounds with the same kind of dialog: OK without a change, OK with a proxy, and closing
    // without OK. Each has to end with the dialog deleted.
    QPointer<SettingsAdHoc> dialog = SettingsAdHoc::createAndShow(rig.objects(), nullptr);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Einstellungen");
    QListWidget* pages = child<QListWidget>(dialog, "listViewOptions");
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->item(0)->text().toStdString(), "Verbindung");
    EXPECT_EQ(pages->item(1)->text().toStdString(), "Service");
    EXPECT_EQ(child<QStackedWidget>(dialog, "stackedWidgetOptions")->currentIndex(), 0);
    // Choosing a row in the list has to turn the stack beside it, so the two indexes always name
    // the same page after a choice.
    pages->setCurrentRow(1);
    EXPECT_EQ(child<QStackedWidget>(dialog, "stackedWidgetOptions")->currentIndex(), 1);
    EXPECT_EQ(child<QPushButton>(dialog, "pushButtonOkay")->size(), QSize(96, 26));
    EXPECT_FALSE(child<QLabel>(dialog, "onlineStatusText")->isHidden()) << "the row shows in this dialog only";
    ok(dialog);
    turns();
    EXPECT_FALSE(dialog) << "closed and deleted";
    EXPECT_EQ(desired->reconnectAsks, 0);

    dialog = SettingsAdHoc::createAndShow(rig.objects(), nullptr);
    child<QCheckBox>(dialog, "checkBoxConfigureProxyManuel")->setChecked(true);
    child<QLineEdit>(dialog, "lineEditServerAdresse")->setText("proxy.example");
    ok(dialog);
    turns();
    EXPECT_EQ(rig.config().networkSettings().addr.host, "proxy.example");
    EXPECT_EQ(desired->reconnectAsks, 2) << "by the pages' take-over and once more by the dialog";

    // Escape and the close button write nothing.
    dialog = SettingsAdHoc::createAndShow(rig.objects(), nullptr);
    // A changed field makes this round meaningful: the dialog has something it could write, and
    // the proxy from the round before must still be stored.
    child<QLineEdit>(dialog, "lineEditServerAdresse")->setText("anders.example");
    dialog->reject();
    turns();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(rig.config().networkSettings().addr.host, "proxy.example");
}

// The page list takes no focus, so that Tab stays on the fields; Ctrl+Tab and Ctrl+PageDown
// turn to the next page, Ctrl+Shift+Tab (which comes as Backtab) and Ctrl+PageUp to the
// previous one, round at either end, wherever the focus is in the dialog.
TEST_F(SettingsDialogsTest, TheControlKeysTurnThePagesThatTheListTakesNoFocusFor)
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The direction in pages: 1 for the next page, -1 for the previous one.
        int step;
    } keys[] = {
        {"Ctrl+Tab", Qt::Key_Tab, ctrl, 1},
        {"Ctrl+PageDown", Qt::Key_PageDown, ctrl, 1},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, ctrlShift, -1},
        {"Ctrl+PageUp", Qt::Key_PageUp, ctrl, -1},
    };
    // The openers differ in the dialog class and its arguments, so each is wrapped to return a
    // plain QDialog. The two client dialogs and the remote host's have different numbers of pages,
    // which the loop reads from the list.
    const std::function<QDialog*()> dialogs[] = {
        [&] { return SettingsAdHoc::createAndShow(rig.objects(), nullptr); },
        [&] { return SettingsConnection::createAndShow(rig.objects(), nullptr, {}); },
        [&] { return SettingsRH::createAndShow(rig.objects(), nullptr); },
    };
    for (const auto& open : dialogs) {
        for (const auto& c : keys) {
            QPointer<QDialog> dialog = open();
            SCOPED_TRACE(dialog->metaObject()->className() + std::string(" ") + c.name);
            QApplication::setActiveWindow(dialog);
            // The focus starts on a button and not on a field or the list, so the keys have to
            // work for the dialog as a whole.
            child<QPushButton>(dialog, "pushButtonOkay")->setFocus();
            QListWidget* list = child<QListWidget>(dialog, "listViewOptions");
            EXPECT_EQ(list->focusPolicy(), Qt::NoFocus);
            auto* pages = child<QStackedWidget>(dialog, "stackedWidgetOptions");
            const int count = list->count();
            std::vector<int> shown, expected;
            for (int press = 1; press <= count; ++press) {
                // The focused widget is looked up again for each press, because turning the page
                // may move the focus.
                QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
                EXPECT_EQ(list->currentRow(), pages->currentIndex()) << "the list marks the page shown";
                shown.push_back(pages->currentIndex());
                // The page after so many presses, counted round. C++ keeps the sign in %, so the
                // count is added before the second %. With 4 pages and step -1 this gives 3, 2, 1,
                // 0; with 2 pages, 1 and 0.
                expected.push_back((press * c.step % count + count) % count);
            }
            EXPECT_EQ(shown, expected) << "round to the first page again";
            delete dialog;
        }
    }
}

// A screen reader names each field by its own caption, not both of a pair by their group's
// title, and the icon button by its tool tip.
TEST_F(SettingsDialogsTest, TheRemoteHostsFieldsHaveTheNamesAScreenReaderReads)
{
    QPointer<SettingsRH> dialog = SettingsRH::createAndShow(rig.objects(), nullptr);
    // The captions of the password pairs repeat, so field and caption are listed one by one. The
    // point is that each field answers with the text beside it.
    const std::pair<const char*, const char*> cases[] = {
        {"lineEditPasswordAccess", "Passwort:"},
        {"lineEditPasswordAccessConfirm", "Passwort bestätigen:"},
        {"lineEditPasswordSettings", "Passwort:"},
        {"lineEditPasswortSettingsConfirm", "Passwort bestätigen:"},
        {"lineEditSupporterID", "Firmen-ID"},
        {"pushButtonCompanyIDFAQLink", "Weitere Informationen"},
        {"lineEditServerAdresse", "Server-Adresse:"},
        {"lineEditPort", "Port:"},
        {"lineEditQuvenalServerAddress", "Server-Adresse:"},
    };
    for (const auto& [widget, name] : cases) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(child<QWidget>(dialog, widget));
        ASSERT_NE(read, nullptr) << widget;
        EXPECT_EQ(read->text(QAccessible::Name).toStdString(), name) << widget;
    }
    // A list box is named by its choice; its caption is told as its label.
    QAccessibleInterface* agents = QAccessible::queryAccessibleInterface(child<QWidget>(dialog, "comboBoxInternetBrowser"));
    std::vector<std::string> labels;
    // Each relation is a pair of the related element and the kind of relation. All label names are
    // collected, since a group title may be among them too; the caption only has to be one of
    // them.
    for (const auto& [label, relation] : agents->relations(QAccessible::Label))
        labels.push_back(label->text(QAccessible::Name).toStdString());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "User-Agent:"), labels.end()) << labels.size();
}

// The dialogs' buttons draw no focus of their own: the one that has the keyboard, "OK" when the
// dialog opens, shows a dark edge.
TEST_F(SettingsDialogsTest, TheButtonThatHasTheKeyboardShowsADarkEdge)
{
    QPointer<SettingsAdHoc> dialog = SettingsAdHoc::createAndShow(rig.objects(), nullptr);
    // Without an active window no widget has the keyboard focus, and the edge would never be
    // drawn.
    QApplication::setActiveWindow(dialog);
    QCoreApplication::processEvents();
    for (const char* name : {"pushButtonOkay", "pushButtonTakeOver"}) {
        SCOPED_TRACE(name);
        auto* button = child<QPushButton>(dialog, name);
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        EXPECT_EQ(test_support::focusEdgeOf(button), test_support::focusedEdge());
    }
    // The loop has ended with the focus on the take-over button, so OK must have lost its dark
    // edge. This rules out a button that always draws it.
    EXPECT_NE(test_support::focusEdgeOf(child<QPushButton>(dialog, "pushButtonOkay")), test_support::focusedEdge())
        << "without the keyboard its own edge";
    delete dialog;
    QPointer<SettingsRH> host = SettingsRH::createAndShow(rig.objects(), nullptr);
    auto* reset = child<QPushButton>(host, "reestimateComputerName");
    ASSERT_NE(reset, nullptr);
    // The button is on page 2, and a widget on a hidden page cannot take the focus, so the page is
    // turned first.
    host->findChild<QStackedWidget*>()->setCurrentIndex(2);
    QApplication::setActiveWindow(host);
    reset->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(reset->hasFocus());
    EXPECT_EQ(test_support::focusEdgeOf(reset), test_support::focusedEdge());
    delete host;
}

// The connection line that opens the dialog sits in the events strip, whose sheet gives every
// child the bold face; the main window's gives every child the light one.
TEST_F(SettingsDialogsTest, TheDialogShowsTheSameFacesWhateverSheetItsParentHas)
{
    QWidget strip;
    strip.setStyleSheet("font-family: Interstate-Bold;");
    QWidget window;
    window.setStyleSheet("font-family: Interstate-Light;");
    const char* const buttons[] = {"pushButtonOkay", "pushButtonTakeOver"};
    std::vector<std::string> alone;
    // The dialog without a parent gives the faces to compare with. The same buttons are then read
    // with each parent, so a sheet that reaches through to the dialog shows as a difference.
    QPointer<SettingsAdHoc> dialog = SettingsAdHoc::createAndShow(rig.objects(), nullptr);
    for (const char* name : buttons)
        alone.push_back(child<QPushButton>(dialog, name)->font().family().toStdString());
    EXPECT_EQ(alone.front(), "Interstate-Light");
    for (QWidget* parent : {&strip, &window}) {
        SCOPED_TRACE(parent->styleSheet().toStdString());
        dialog = SettingsAdHoc::createAndShow(rig.objects(), parent);
        for (std::size_t i = 0; i < std::size(buttons); ++i)
            EXPECT_EQ(child<QPushButton>(dialog, buttons[i])->font().family().toStdString(), alone[i]) << buttons[i];
        EXPECT_EQ(child<QLabel>(dialog, "onlineStatusText")->font().family().toStdString(), "Interstate-Light");
    }
}

// Three rounds: OK without a change, OK with one, and closing with an unsaved change. The caller
// is to be called back in the second alone.
TEST_F(SettingsDialogsTest, TheConnectionDialogCallsBackAfterItClosedOnlyForAChange)
{
    QWidget owner;
    int calls = 0;
    bool closedFirst = false;
    // Declared before the callback, which looks at it through a reference. It is filled only when
    // the dialog has been made.
    QPointer<SettingsConnection> dialog;
    const boost::function<void()> onClose = [&] {
        ++calls;
        // True when the dialog is already deleted or at least hidden at the moment of the call, so
        // the caller never acts behind a dialog that is still on the screen.
        closedFirst = !dialog || !dialog->isVisible();
    };
    dialog = SettingsConnection::createAndShow(rig.objects(), &owner, onClose);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_TRUE(child<QLabel>(dialog, "onlineStatusText")->isHidden());
    ok(dialog);
    turns();
    EXPECT_EQ(calls, 0) << "nothing changed";

    dialog = SettingsConnection::createAndShow(rig.objects(), &owner, onClose);
    child<QCheckBox>(dialog, "checkBoxLoggingActivated")->setChecked(true);
    ok(dialog);
    EXPECT_EQ(calls, 0) << "posted";
    turns();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(closedFirst);
    EXPECT_TRUE(rig.config().isLoggingToFileEnabled());
    // This dialog leaves the reconnect to its caller, unlike the customer module's dialog, which
    // asks for it itself.
    EXPECT_EQ(desired->reconnectAsks, 0) << "the caller reconnects";

    dialog = SettingsConnection::createAndShow(rig.objects(), &owner, onClose);
    // Logging is on from the round before. Switching it off and closing the dialog must leave it
    // on.
    child<QCheckBox>(dialog, "checkBoxLoggingActivated")->setChecked(false);
    dialog->close();
    turns();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(rig.config().isLoggingToFileEnabled());
}

// Follows one dialog through a refused OK, a refused take-over button and an accepted OK with its
// restart. In each refusal nothing at all may be stored, also not the server, which has no part in
// the password mismatch.
TEST_F(SettingsDialogsTest, TheRemoteHostsDialogConfirmsThePasswordsBeforeTheRestartQuestion)
{
    test_support::ConsoleLog log(8);
    QPointer<SettingsRH> dialog = SettingsRH::createAndShow(rig.objects(), nullptr);
    QListWidget* pages = child<QListWidget>(dialog, "listViewOptions");
    ASSERT_EQ(pages->count(), 4);
    EXPECT_EQ(pages->item(3)->text().toStdString(), "Erweitert");
    // The service page is selected on purpose, so it can be seen that the refused OK turns to the
    // access page, index 0.
    pages->setCurrentRow(2);
    child<QLineEdit>(dialog, "lineEditQuvenalServerAddress")->setText("neu.example");
    child<QLineEdit>(dialog, "lineEditPasswordAccess")->setText("eins");
    child<QLineEdit>(dialog, "lineEditPasswordAccessConfirm")->setText("zwei");

    ok(dialog);
    turns();
    EXPECT_FALSE(answer(dialog, "Ja")) << "no question before the passwords match";
    EXPECT_EQ(takeMessages(*child<QWidget>(dialog, "SettingsTabAccessOnRH")).size(), 1u);
    EXPECT_EQ(child<QStackedWidget>(dialog, "stackedWidgetOptions")->currentIndex(), 0);
    EXPECT_EQ(pages->currentRow(), 2) << "the list keeps its selection";
    EXPECT_EQ(storedServer(), "host.example");

    // The pages' take-over button is refused the same way.
    child<QPushButton>(dialog, "pushButtonTakeOver")->click();
    EXPECT_EQ(takeMessages(*child<QWidget>(dialog, "SettingsTabAccessOnRH")).size(), 1u);
    EXPECT_EQ(storedServer(), "host.example");
    // No access password was stored before, so the stored pair must still equal an empty one.
    EXPECT_EQ(rig.config().getComputerAccessPassword(), Configuration::PasswordPair());

    // Correcting the one field is enough: the server typed earlier is still on its page and is
    // stored together with the password.
    child<QLineEdit>(dialog, "lineEditPasswordAccessConfirm")->setText("eins");
    ok(dialog);
    turns();
    EXPECT_TRUE(dialog->isVisible()) << "open until the question is answered";
    ASSERT_TRUE(answer(dialog, "Ja"));
    turns();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(storedServer(), "neu.example");
    EXPECT_TRUE(service::SecurityService::verifyPswd(rig.config().getComputerAccessPassword(), "eins"));
    ASSERT_EQ(execute->starts.size(), 1u);
    const auto& start = execute->starts[0];
    test_support::expectRestarterStart(start);
    // A result after the dialog has gone reaches nothing.
    start.started(hx::hx_CouldNotExecuteProcess, -1);
    EXPECT_EQ(log.stop().find("ServiceRestart Problem"), std::string::npos);
}

// A found company's name and e-mail come from its record, whatever their length: the page list
// and the page stay where the dialog puts them, and the texts keep to their column beside the logo.
TEST_F(SettingsDialogsTest, AFoundCompanysLongNameAndMailLeaveThePageListAndThePageInPlace)
{
    QPointer<SettingsRH> dialog = SettingsRH::createAndShow(rig.objects(), nullptr);
    QListWidget* list = child<QListWidget>(dialog, "listViewOptions");
    list->setCurrentRow(3);
    turns();
    auto* tab = dynamic_cast<SettingsTabExtentedInRH*>(child<QWidget>(dialog, "SettingsTabExtentedInRH"));
    ASSERT_NE(tab, nullptr);
    // Measured before the company arrives, so the later comparison shows whether the long texts
    // have pushed anything aside.
    const int listWidth = list->width();
    const int pageLeft = tab->mapTo(dialog, QPoint()).x();
    ASSERT_EQ(listWidth, 150);

    SmartPtr<application::dm::CompanyAccount> account(new application::dm::CompanyAccount);
    account->bind(nullptr, nullptr, "CompanyAccount~F123456789");
    const QString name = "Müller & Söhne Gebäudetechnik und Fernwartung GmbH & Co. KG";
    const QString mail = "kundendienst.fernwartung@mueller-und-soehne-gebaeudetechnik.example";
    account->namedByUser(name.toStdString());
    account->email(mail.toStdString());
    tab->setCompanySpecificViews(account);
    turns();
    EXPECT_EQ(list->width(), listWidth);
    EXPECT_EQ(tab->mapTo(dialog, QPoint()).x(), pageLeft);
    const int logoLeft = child<QWidget>(tab, "labelCompanyLogo")->geometry().left();
    for (const auto& shown : {std::make_pair("companyName", name), std::make_pair("companyMail", mail)}) {
        SCOPED_TRACE(shown.first);
        EXPECT_LT(child<QWidget>(tab, shown.first)->geometry().right(), logoLeft);
        // Cut, the text shows an ellipsis and keeps its whole as the tool tip.
        auto* label = qobject_cast<ElidedLabel*>(child<QLabel>(tab, shown.first));
        ASSERT_NE(label, nullptr) << "a plain label cuts its text without a sign";
        EXPECT_EQ(label->text(), shown.second);
        // The tool tip is the name turned into rich text with its special characters escaped, so
        // the "&" in it is shown as written.
        EXPECT_EQ(label->toolTip(), Qt::convertFromPlainText(shown.second, Qt::WhiteSpaceNormal));
        bool elided = false;
        QObject::connect(label, &ElidedLabel::repaintAndElided, label, [&elided] { elided = true; });
        label->repaint();
        EXPECT_TRUE(elided);
    }
}

// The access page opens first and names the computer, whose name may be as long as a host name
// can be: it shows cut with an ellipsis in its row, and the page list and the page stay in place.
// Selected and copied, the name is the whole name.
TEST_F(SettingsDialogsTest, ALongComputerNameLeavesThePageListAndTheAccessPageInPlace)
{
    const QString whole = "buchhaltung-arbeitsplatz-07.verwaltung.mueller-und-soehne.example";
    rig.config().setComputerIdentity(application::dm::ComputerIdentity(whole.toStdString()), "s3cret");
    QPointer<SettingsRH> dialog = SettingsRH::createAndShow(rig.objects(), nullptr);
    turns();
    QWidget* page = child<QWidget>(dialog, "SettingsTabAccessOnRH");
    EXPECT_EQ(child<QListWidget>(dialog, "listViewOptions")->width(), 150);
    // The list's 150 pixels and a gap of 10 put the page at 160. A name that widened its row would
    // move one of the two numbers.
    EXPECT_EQ(page->mapTo(dialog, QPoint()).x(), 160);
    expectShownCutButWhole(child<QLabel>(page, "labelID"), whole, "Eindeutige Kennung des Systems");
}

// After a refused OK the access page shows while the list still marks the page that was
// selected: that row and the page keys reach the other pages from there.
TEST_F(SettingsDialogsTest, AfterARefusedOkTheMarkedRowAndThePageKeysStillTurnThePage)
{
    // Opens a dialog, marks the given row and lets OK fail on two different passwords. It returns
    // with page 0 shown and the chosen row still marked, the state both halves of the test start
    // from.
    const auto refusedOn = [this](int row) {
        QPointer<SettingsRH> dialog = SettingsRH::createAndShow(rig.objects(), nullptr);
        child<QListWidget>(dialog, "listViewOptions")->setCurrentRow(row);
        child<QLineEdit>(dialog, "lineEditPasswordAccess")->setText("eins");
        child<QLineEdit>(dialog, "lineEditPasswordAccessConfirm")->setText("zwei");
        ok(dialog);
        turns();
        EXPECT_EQ(child<QStackedWidget>(dialog, "stackedWidgetOptions")->currentIndex(), 0);
        return dialog;
    };
    QPointer<SettingsRH> dialog = refusedOn(2);
    QListWidget* list = child<QListWidget>(dialog, "listViewOptions");
    // The row is already the current one, so the click changes no selection. A dialog that
    // listened only for a changed row would stay on the access page.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(child<QStackedWidget>(dialog, "stackedWidgetOptions")->currentIndex(), 2) << "a click on the marked row";
    delete dialog;

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Counted from the page shown, which is 0: one forward is 1, one back goes round to 3.
        int shown;
    } keys[] = {{Qt::Key_Tab, Qt::ControlModifier, 1}, {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 3}};
    for (const auto& c : keys) {
        // Counted from the marked row, Ctrl+Tab on row 3 would lead to 0 and not to 1. And where
        // the target is the marked row itself, the page has to turn although the list's selection
        // does not change.
        for (int marked : {1, 3}) {
            dialog = refusedOn(marked);
            SCOPED_TRACE("marked row " + std::to_string(marked) + ", to page " + std::to_string(c.shown));
            QApplication::setActiveWindow(dialog);
            child<QPushButton>(dialog, "pushButtonOkay")->setFocus();
            QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
            EXPECT_EQ(child<QStackedWidget>(dialog, "stackedWidgetOptions")->currentIndex(), c.shown)
                << "the page next to the one shown";
            EXPECT_EQ(child<QListWidget>(dialog, "listViewOptions")->currentRow(), c.shown);
            delete dialog;
        }
    }
}

TEST_F(SettingsDialogsTest, DecliningTheRestartStoresNothingAndAFailedRestartIsLogged)
{
    QPointer<SettingsRH> dialog = SettingsRH::createAndShow(rig.objects(), nullptr);
    child<QLineEdit>(dialog, "lineEditQuvenalServerAddress")->setText("neu.example");
    ok(dialog);
    turns();
    // "Nein" closes the dialog as well, but the typed server is dropped and no restart is started.
    ASSERT_TRUE(answer(dialog, "Nein"));
    turns();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(storedServer(), "host.example");
    EXPECT_TRUE(execute->starts.empty());

    // Without a reconnect need OK takes over at once; the restart result is only logged.
    dialog = SettingsRH::createAndShow(rig.objects(), nullptr);
    child<QCheckBox>(dialog, "checkBoxPrintForSupportRequest")->setChecked(true);
    ok(dialog);
    turns();
    EXPECT_FALSE(dialog);
    EXPECT_TRUE(rig.config().getPrintKeyForSupportRequest());
    test_support::ConsoleLog log(8);
    // A dialog on the stack that is never shown, so its result handler can be called directly:
    // once with an error and once with success.
    SettingsRH kept(rig.objects(), nullptr);
    kept.onRestartProcessResult(static_cast<hx::ErrorID>(100001), 42);
    kept.onRestartProcessResult(hx::NoError, 42);
    const std::string written = log.stop();
    EXPECT_NE(written.find("ServiceRestart Problem - "), std::string::npos) << written;
    // Looks for a second occurrence behind the first. None may be there, which shows that the
    // successful result was not logged as a problem.
    EXPECT_EQ(written.find("ServiceRestart Problem - ", written.find("ServiceRestart Problem - ") + 1), std::string::npos);
}

// Return in a field of any page is OK, also after Tab has passed over the page's own buttons:
// it never resets the computer's identity or opens the log folder or the FAQ.
TEST_F(SettingsDialogsTest, ReturnInAFieldOfAnyPageIsOkAndPressesNoButtonOfThePage)
{
    // The identity and the log switch give the page's buttons something to do. A pressed reset
    // would empty the name, and the log folder's button is enabled only with logging on.
    rig.config().setComputerIdentity(application::dm::ComputerIdentity("werkstatt-pc"), "s3cret");
    rig.config().setEnableLoggingOutputInFile(true);
    // The dialog on the page, its proxy fields open; the page's usable fields and buttons.
    const auto onPage = [](QDialog* dialog, int page, std::vector<QLineEdit*>& edits, std::vector<QPushButton*>& buttons) {
        QApplication::setActiveWindow(dialog);
        if (auto* proxy = child<QCheckBox>(dialog, "checkBoxConfigureProxyManuel"))
            proxy->setChecked(true);
        child<QListWidget>(dialog, "listViewOptions")->setCurrentRow(page);
        QWidget* shown = child<QStackedWidget>(dialog, "stackedWidgetOptions")->currentWidget();
        for (QLineEdit* edit : shown->findChildren<QLineEdit*>())
            if (edit->isVisible() && edit->isEnabled())
                edits.push_back(edit);
        for (QPushButton* button : shown->findChildren<QPushButton*>())
            if (button->isVisible() && button->isEnabled())
                buttons.push_back(button);
    };
    const std::function<QDialog*()> dialogs[] = {
        [&] { return SettingsAdHoc::createAndShow(rig.objects(), nullptr); },
        [&] { return SettingsRH::createAndShow(rig.objects(), nullptr); },
    };
    int buttonsPassed = 0;
    for (const auto& open : dialogs) {
        // This dialog is opened only to read how many pages it has, and is deleted before the real
        // rounds begin.
        std::unique_ptr<QDialog> counted(open());
        const int pages = child<QListWidget>(counted.get(), "listViewOptions")->count();
        counted.reset();
        for (int page = 0; page < pages; ++page) {
            // Return closes the dialog, so each field needs a new one, and the fields are known
            // only once it is open. The loop therefore has no end condition of its own and stops
            // when the index passes the last usable field of the page.
            for (size_t field = 0;; ++field) {
                QPointer<QDialog> dialog = open();
                std::vector<QLineEdit*> edits;
                std::vector<QPushButton*> buttons;
                onPage(dialog, page, edits, buttons);
                if (field >= edits.size()) {
                    delete dialog;
                    break;
                }
                SCOPED_TRACE(dialog->metaObject()->className() + std::string(" ") + edits[field]->objectName().toStdString());
                // A push button in a dialog can become the default button by taking the focus.
                // Going over all of them before returning to the field would leave such a button
                // in charge of Return.
                for (QPushButton* button : buttons)
                    button->setFocus(Qt::TabFocusReason);
                buttonsPassed += static_cast<int>(buttons.size());
                edits[field]->setFocus(Qt::BacktabFocusReason);
                // Catches an opened folder or web page: the list has to stay empty, and no program
                // is started on the desktop should a button be pressed after all.
                FolderOpenerRecorder desktop(true);
                QTest::keyClick(edits[field], Qt::Key_Return);
                turns();
                EXPECT_FALSE(dialog) << "closed by OK";
                EXPECT_EQ(rig.config().getComputerIdentity().name(), "werkstatt-pc");
                EXPECT_TRUE(desktop.opened.empty());
                // Normally the dialog is already gone and the pointer null, where delete does
                // nothing. If OK did not close it, this keeps it from staying around for the next
                // field.
                delete dialog;
            }
        }
    }
    // Makes sure that buttons were passed over at all. If the pages offered none, the rounds above
    // would succeed without having tested anything.
    EXPECT_GT(buttonsPassed, 0);
}
