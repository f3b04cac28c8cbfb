#pragma once
// The one dialog of the interface for short messages, questions, small inputs and progress. Each
// static entry point builds a new dialog, shows it without a nested event loop and hands the
// answer back through actions or a small answer interface; the dialog hides and deletes itself
// (on the next turn of the event loop) once it closes, so any number may be open at once. A
// dialog is modal exactly when it has a parent. Every question is answered at most once: by its
// buttons, by Escape (which answers as the dialog's cancel, also to an answer interface) or by
// its time-out; a dialog closed by its owner (resetInstance), or whose answer interface or parent
// went away, answers nothing. Main thread only.

#include "delegate/CallBack.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <boost/function.hpp>

class QAbstractButton;
class QCheckBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace presentation {
class ScrolledText;
}

namespace service {
class ServiceRepository;
}

// Told the answer of an input or password dialog: `accepted` is true for "OK", `text` the
// field's content, `checked` the check box's state (false without one).
class ifQUVdialogResponseInput : public QObject {
public:
    using QObject::QObject;
    virtual void response(bool accepted, const QString& text, bool checked) = 0;
};

// Told which of three buttons answered: 1, 2 or 3 (3 also for Escape).
class ifQUVdialogResponse3Button : public QObject {
public:
    using QObject::QObject;
    virtual void response(int answer) = 0;
};

// Told that the user cancelled a progress dialog.
class ifProgressBar : public QObject {
public:
    using QObject::QObject;
    virtual void onKiller() = 0;
};

class QUVbasicDialog : public QDialog, public hx::delegate::CallBack {
    Q_OBJECT
public:
    enum PixmapLabel { LabelNone = 0, LabelError = 1, LabelWarning = 2, LabelQuestion = 3, LabelSecurity = 4, LabelInfo = 5 };
    using Action = boost::function<void()>;
    using CheckBoxAction = boost::function<void(bool)>;
    using TimeOutEvent = boost::function<void()>;

    // Read when a dialog is built. The texts always have a pixel size of 14; fontSize is kept
    // for callers that read it.
    static QString windowIcon;
    static QString backgroundColor;
    static QString textFont;
    static int fontSize;
    static void configureBasicSettings(const QString& windowIcon, const QString& backgroundColor,
                                       const QString& textFont, int fontSize);

    // An icon text that is an e-mail address shows that person's 92 x 92 avatar; any other
    // non-empty icon text is an image path shown at 64 x 64.
    static bool showInfoDialog(QWidget* parent, PixmapLabel kind, const QString& title, const QString& text,
                               const Action& okAction);
    static bool showSecurityRestrictionDialog(QWidget* parent, const QString& functionName, const Action& action);
    static QUVbasicDialog* showYesNoDialog(QWidget* parent, const QString& title, const QString& iconText,
                                           const QString& text, const Action& yesAction, const Action& noAction,
                                           service::ServiceRepository* services, const QString& avatarBaseUrl);
    static QUVbasicDialog* showYesNoDialog_w_Timeout(QWidget* parent, const QString& title, const QString& iconText,
                                                     const QString& text, unsigned int timeoutMs,
                                                     const Action& yesAction, const Action& noAction,
                                                     const TimeOutEvent& timeOutAction,
                                                     service::ServiceRepository* services,
                                                     const QString& avatarBaseUrl);
    // "OK" runs only the check-box action with the box's state; Escape only the close action.
    static QUVbasicDialog* showOkDialog_w_Checkbox(QWidget* parent, const QString& title, const QString& iconText,
                                                   const QString& text, const QString& checkBoxText,
                                                   const CheckBoxAction& checkBoxAction, const Action& closeAction);
    static bool threeButton(QWidget* parent, PixmapLabel kind, const QString& title, const QString& text,
                            const QString& label1, const QString& label2, const QString& label3,
                            const Action& action1, const Action& action2, const Action& action3);
    static bool threeButton(ifQUVdialogResponse3Button* answer, QWidget* parent, PixmapLabel kind,
                            const QString& title, const QString& text, const QString& label1,
                            const QString& label2, const QString& label3);
    static bool input(ifQUVdialogResponseInput* answer, QWidget* parent, const QString& title,
                      const QString& iconText, const QString& text, const QString& initialText);
    // The password dialogs stay open after "OK": their owner closes them (resetInstance) or asks
    // again (inputPasswordSetNewText). "Abbrechen" and Escape answer as a cancel and close.
    static QUVbasicDialog* createAndShowInputPassword(ifQUVdialogResponseInput* answer, QWidget* parent,
                                                      const QString& title, const QString& iconText,
                                                      const QString& text);
    static QUVbasicDialog* createAndShowInputPasswordwSaveCheckBox(ifQUVdialogResponseInput* answer,
                                                                   QWidget* parent, const QString& title,
                                                                   const QString& iconText, const QString& text,
                                                                   const QString& checkBoxText);
    // Progress dialogs are returned unshown; the caller shows them.
    static QUVbasicDialog* progressCreate(QWidget* parent, const QString& title, const QString& iconText,
                                          const QString& text, ifProgressBar* progress, int maximum);
    static QUVbasicDialog* progressCreate(QWidget* parent, const QString& title, const QString& iconText,
                                          const QString& text, const Action& cancelAction, int maximum);
    // At or past the maximum the dialog closes without telling anybody. Null dialogs are ignored.
    static void progressSet(QUVbasicDialog* dialog, int value);
    static void progressClose(QUVbasicDialog* dialog);
    static void inputPasswordSetNewText(QUVbasicDialog* dialog, const QString& text);
    // Greys out or frees the input dialog's "OK"; the field stays editable meanwhile.
    static void inputSetAcceptEnabled(QUVbasicDialog* dialog, bool enabled);
    // The resource path of the kind's picture; empty for LabelNone and unknown kinds.
    static QString pixmapLabel(PixmapLabel kind);
    static QUVbasicDialog* createInstance(QWidget* parent);

    ~QUVbasicDialog() override;

    // Closes without any answer.
    void resetInstance();
    void stopTimer();
    // A one-shot time-out on the process clock: runs only the action, then closes.
    void setTimeout(unsigned int milliseconds, const TimeOutEvent& timeOutAction);

    // Building blocks of the entry points.
    void createDialogStructure(const QString& title, const QString& iconText, service::ServiceRepository* services,
                               const QString& avatarBaseUrl);
    void createFieldText(const QString& text);
    QString fittedText(const QString& text) const;
    void createAccept(const QString& text);
    void createYesNo(const QString& text);
    void createThreeButtons(const QString& text, const QString& label1, const QString& label2, const QString& label3,
                            bool actionsOnly);
    void createInput(const QString& text, const QString& initialText);
    void createInputPassword(const QString& text);
    void createInputPasswordwCheckBox(const QString& checkBoxText, const QString& text);
    void createProgressbar(const QString& text, int maximum);
    QLabel* createPixmapLabel(const QString& path);
    QLabel* createGravatarLabel(const QString& email, const QString& avatarBaseUrl,
                                service::ServiceRepository* services);
    void addLabel(QLayout* layout, const QString& iconText, service::ServiceRepository* services,
                  const QString& avatarBaseUrl);
    void addCheckbox(const QString& text);
    void addDefaultButtonHandler();
    static bool buttonRoleIs(QAbstractButton* button, QDialogButtonBox::ButtonRole role);

public Q_SLOTS:
    void onUserResponse(QAbstractButton* button);
    void responseThreeButtons(QAbstractButton* button);
    void responseInput(QAbstractButton* button);
    void responseInputPassword(QAbstractButton* button);
    void stopProgressBar(bool checked);
    void reject() override;

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    explicit QUVbasicDialog(QWidget* parent);
    static QUVbasicDialog* createForInput(ifQUVdialogResponseInput* answer, QWidget* parent, const QString& title,
                                          const QString& iconText);

    void onTimeOut();
    void closeSilently();
    void giveRowsTheBackgroundColour();
    QPushButton* addButton(const QString& text, QDialogButtonBox::ButtonRole role, bool primary);
    void createInputRow(bool password, const QString& initialText);
    void answerInput(bool accepted);
    void watchAnswerInterface(QObject* answer);

    QVBoxLayout* mMainLayout = nullptr;
    QHBoxLayout* mTopLayout = nullptr;
    QFormLayout* mFormLayout = nullptr;
    QDialogButtonBox* mButtons = nullptr;
    QWidget* mSeparator = nullptr;
    QLabel* mText = nullptr;
    presentation::ScrolledText* mTextArea = nullptr;
    QLabel* mIcon = nullptr;
    QLineEdit* mLineEdit = nullptr;
    QProgressBar* mProgressBar = nullptr;
    QCheckBox* mCheckBox = nullptr;

    // The answer interfaces belong to the callers; a gone one is never called.
    QPointer<ifProgressBar> mProgressInterface;
    QPointer<ifQUVdialogResponseInput> mInputInterface;
    QPointer<ifQUVdialogResponse3Button> mThreeButtonInterface;

    Action mYesAction;
    Action mNoAction;
    Action mOkAction;
    CheckBoxAction mCheckBoxAction;
    Action mCloseAction;
    TimeOutEvent mTimeOutAction;
    long mTimerId = -1;
};
