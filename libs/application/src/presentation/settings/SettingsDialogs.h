#pragma once
// The three settings dialogs, one form each: the customer module's (SettingsAdHoc: pages
// "Verbindung" and "Service"), the connection settings opened from a connection problem
// (SettingsConnection: the same pages, and a callback after OK when the connection must be
// made again) and the remote host's (SettingsRH: "Zugriff", "Verbindung", "Service",
// "Erweitert"). Only OK and the pages' take-over buttons write; every other way out writes
// nothing. Each createAndShow makes a new dialog that deletes itself when it closes; it is
// modal exactly when it has a parent. On a screen smaller than the dialog it takes the room
// there is and its page scrolls. The remote host's dialog confirms the access page's
// passwords before any take-over, and a change that needs a new connection is taken over only
// together with a restart of the installed remote host with administrator rights. Main thread.

#include "delegate/CallBack.h"
#include "presentation/settings/SettingsBaseDialogForm.h"
#include "presentation/settings/SettingsTabs.h"
#include "startup/Applet/DM_AccessTools.h"

#include <QDialog>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

class QCloseEvent;
class QListWidgetItem;
class SettingsTab;
class SettingsTabConnection;
class SettingsTabSupportInRH;

// What the three dialogs share: the form, the page list and the way they end.
class SettingsBaseDialog : public QDialog, public hx::delegate::CallBack, public application::DM_AccessTools {
    Q_OBJECT
public:
    ~SettingsBaseDialog() override;

public Q_SLOTS:
    virtual void changePage(QListWidgetItem* current, QListWidgetItem* previous);
    void onFinished(int result);

protected:
    SettingsBaseDialog(application::service::DO_Repository& repository, QWidget* parent);

    // Builds the form once, with the list and button font sizes, then the pages.
    void setup(QWidget* parent, int listPixelSize);
    virtual void addTabs() = 0;
    virtual void onPushButtonOkayClicked() = 0;
    virtual void addTab(SettingsTab* tab, const QString& name);
    void closeEvent(QCloseEvent* event) override;
    void fitIntoScreen();
    int rowOf(QListWidgetItem* current, QListWidgetItem* previous) const;
    // The page next (+1) or previous (-1) to the one shown, round at either end.
    void turnPage(int step);
    // Marks the row and shows its page, also when the list marks it already.
    void showRow(int row);

    application::service::DO_Repository& mRepository;
    boost::shared_ptr<Ui::SettingsBaseDialog> mForm;
};

class SettingsAdHoc : public SettingsBaseDialog {
    Q_OBJECT
public:
    static SettingsAdHoc* createAndShow(application::service::DO_Repository& repository, QWidget* parent);
    SettingsAdHoc(application::service::DO_Repository& repository, QWidget* parent);

    void overtake();
    bool needReconnect() const;

protected:
    void addTabs() override;
    void addTab(SettingsTab* tab, const QString& name) override;
    void onPushButtonOkayClicked() override;

    SettingsTabs mTabs;
};

class SettingsConnection : public SettingsBaseDialog {
    Q_OBJECT
public:
    // onClose runs after OK, posted, when a page changed what the connection depends on.
    static SettingsConnection* createAndShow(application::service::DO_Repository& repository, QWidget* parent,
                                             const boost::function<void()>& onClose);
    SettingsConnection(application::service::DO_Repository& repository, QWidget* parent,
                       const boost::function<void()>& onClose);
    ~SettingsConnection() override;

    void showTab(int index);
    void onOvertakeClicked();
    void changePage(QListWidgetItem* current, QListWidgetItem* previous) override;

protected:
    void addTabs() override;
    void onPushButtonOkayClicked() override;

    boost::shared_ptr<SettingsTabConnection> mConnectionTab;
    boost::shared_ptr<SettingsTabSupportInRH> mSupportTab;
    boost::function<void()> mOnClose;
};

class SettingsRH : public SettingsBaseDialog {
    Q_OBJECT
public:
    static constexpr const char* cRestartArguments[] = {"--StartMode", "AsServiceRestarter"};
    static constexpr unsigned cRestartWaitMs = 600000;

    static SettingsRH* createAndShow(application::service::DO_Repository& repository, QWidget* parent);
    SettingsRH(application::service::DO_Repository& repository, QWidget* parent);

    // Every take-over of the remote host's pages confirms the access passwords first; a refusal
    // shows the access page and takes nothing over.
    bool overtake();
    bool needReconnect() const;
    bool passwordConfirmed();
    void restartService();
    void onRestartAccepted();
    void onRestartDenied();
    void onRestartProcessResult(hx::ErrorID error, long processId);

protected:
    void addTabs() override;
    void addTab(SettingsTab* tab, const QString& name) override;
    void onPushButtonOkayClicked() override;
    void showAccessPage();

    SettingsTabs mTabs;
};
