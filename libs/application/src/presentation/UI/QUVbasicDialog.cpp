// The services first: Qt's "emit" keyword would clash with their signals.
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/LinkFocus.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/UI/ScrolledText.h"
#include "presentation/UI/WebLinks.h"
#include "presentation/UI/WideRuns.h"

#include "FuncAndLine.h"
#include "delegate/Signals.h"
#include "threading/Posting.h"
#include "time/TimeOutTimer.h"
#include "tools/DefaultPictures.h"
#include "tools/Fonts.h"
#include "tools/Identifiers.h"
#include "tools/Pixmaps.h"
#include "tools/StyleSheets.h"

#include <QCheckBox>
#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <utility>

// Resources are registered at global scope; a static library's initialiser might be dropped.
static void initBasicDialogResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(application_shared);
        return true;
    }();
    (void)registered;
}

QString QUVbasicDialog::windowIcon = ":/shared/mirzo.ico";
QString QUVbasicDialog::backgroundColor = "#f7f7f7";
QString QUVbasicDialog::textFont = "Interstate-Light";
int QUVbasicDialog::fontSize = 8;

namespace {

constexpr int cBasicDialogPixelSize = 14;
constexpr int cBasicDialogWidth = 400;
constexpr int cBasicDialogMinimumHeight = 120;
constexpr int cBasicDialogIconSide = 64;
constexpr int cBasicDialogAvatarSide = 92;

const char* const cBasicDialogPrimaryButton =
    "QPushButton {\nborder: 1px solid;\nborder-color: rgb(202,202,202);\nbackground-color: rgb(234,234,234);\n"
    "color: rgb(57,58,66);\n}\n\nQPushButton:hover {\nborder: none;\nbackground-color: rgb(240,170,0);\n"
    "color: rgb(255,255,255);\n}";
const char* const cBasicDialogSecondaryButton =
    "QPushButton {\nborder: 1px solid;\nborder-color: rgb(202,202,202);\nbackground-color: white;\n"
    "color: rgb(57,58,66);\n}\n\nQPushButton:hover {\nborder-color: rgb(202,202,202);\n"
    "background-color: rgb(234,234,234);\ncolor: rgb(57,58,66);\n}";
const char* const cBasicDialogLineEdit =
    "QLineEdit { border: 1px solid;\nborder-color: rgb(199, 196, 196);\npadding-left: 5;\npadding-right: 5;} ";

QString basicDialogTr(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

// A screen reader names an input or a bar of the dialog by the words above it, which are not
// its buddy.
void nameAfterText(QWidget* widget, const QLabel* text)
{
    if (text)
        widget->setAccessibleName(QTextDocumentFragment::fromHtml(text->text()).toPlainText());
}

// What the icon of a dialog kind tells at a glance, in words a screen reader can say; another
// picture has no name.
QString basicDialogIconName(const QString& path)
{
    const std::pair<QUVbasicDialog::PixmapLabel, const char*> kinds[] = {
        {QUVbasicDialog::LabelError, "Fehler"},
        {QUVbasicDialog::LabelWarning, "Warnung"},
        {QUVbasicDialog::LabelQuestion, "Frage"},
        {QUVbasicDialog::LabelSecurity, "Sicherheitshinweis"},
        {QUVbasicDialog::LabelInfo, "Information"},
    };
    for (const auto& [kind, name] : kinds)
        if (QUVbasicDialog::pixmapLabel(kind) == path)
            return basicDialogTr(name);
    return QString();
}

// A parent's style sheet without a selector reaches every child, a dialog included, and beats
// the palette and font the dialog sets itself: the nearer sheet below wins over it, and its
// selectors keep it to this dialog and its rows. "none" takes back a background a parent's sheet
// gave the rows, so that they are drawn as without any sheet (a transparent one would still
// have the sheet draw them, a check box without its box); the rows' own sheets still win.
QString basicDialogSheet()
{
    return QString("QUVbasicDialog {\nbackground-color: %1;\n}\n"
                   "QUVbasicDialog, QUVbasicDialog QWidget {\nfont-family: \"%2\";\n}\n"
                   "QUVbasicDialog QWidget {\nbackground-color: none;\n}")
        .arg(QUVbasicDialog::backgroundColor, QUVbasicDialog::textFont);
}

QFont basicDialogFont()
{
    QFont font(QUVbasicDialog::textFont);
    font.setPixelSize(cBasicDialogPixelSize);
    return font;
}

// Runs a copy and clears the stored one first, so that an action which closes the dialog again
// cannot run it twice.
template <class F, class... A> void basicDialogRunOnce(F& stored, A... arguments)
{
    F action;
    action.swap(stored);
    if (action)
        action(arguments...);
}

} // namespace

void QUVbasicDialog::configureBasicSettings(const QString& icon, const QString& background, const QString& font,
                                            int size)
{
    windowIcon = icon;
    backgroundColor = background;
    textFont = font;
    fontSize = size;
}

QUVbasicDialog::QUVbasicDialog(QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint)
{
    // No close button: a dialog is left through its buttons or Escape, which answer it.
    setWindowFlags((windowFlags() & ~Qt::WindowCloseButtonHint) | Qt::CustomizeWindowHint);
    initBasicDialogResources();
    QDialog::setWindowIcon(QIcon(windowIcon));
    QPalette colours = palette();
    colours.setBrush(QPalette::All, QPalette::Window, QColor(backgroundColor));
    setPalette(colours);
    setAutoFillBackground(true);
    setFont(basicDialogFont());
    setStyleSheet(basicDialogSheet());
    setModal(parent != nullptr);
}

bool QUVbasicDialog::event(QEvent* event)
{
    if (event->type() == QEvent::Polish)
        giveRowsTheBackgroundColour();
    return QDialog::event(event);
}

// The button box hands the focus on to its first button, and Qt's walk along the focus chain
// takes the box for a stop of its own: Tab from the last button came back to the first one
// instead of going on to the field. The walk goes over the buttons themselves.
bool QUVbasicDialog::focusNextPrevChild(bool next)
{
    QWidget* firstButton = mButtons ? mButtons->focusProxy() : nullptr;
    if (!firstButton)
        return QDialog::focusNextPrevChild(next);
    mButtons->setFocusProxy(nullptr);
    const bool moved = QDialog::focusNextPrevChild(next);
    mButtons->setFocusProxy(firstButton);
    return moved;
}

// Under a style sheet a widget no longer takes its parent's palette: each row gets the dialog's
// background colour itself, from which the style draws the edges of the check box and the bar.
// Runs before the rows are polished.
void QUVbasicDialog::giveRowsTheBackgroundColour()
{
    for (QWidget* row : findChildren<QWidget*>()) {
        QPalette colours = row->palette();
        colours.setBrush(QPalette::All, QPalette::Window, QColor(backgroundColor));
        row->setPalette(colours);
    }
}

QUVbasicDialog::~QUVbasicDialog()
{
    stopTimer();
    disconnect_all();
}

QUVbasicDialog* QUVbasicDialog::createInstance(QWidget* parent)
{
    return new QUVbasicDialog(parent);
}

QString QUVbasicDialog::pixmapLabel(PixmapLabel kind)
{
    switch (kind) {
    case LabelError:
        return ":/shared_app_elements/res/label_error.png";
    case LabelWarning:
        return ":/shared_app_elements/res/label_warning.png";
    case LabelQuestion:
        return ":/shared_app_elements/res/label_question.png";
    case LabelSecurity:
        return ":/shared_app_elements/res/label_security.png";
    case LabelInfo:
        return ":/shared_app_elements/res/label_info.png";
    case LabelNone:
        break;
    }
    return QString();
}

// ---- entry points ----

bool QUVbasicDialog::showInfoDialog(QWidget* parent, PixmapLabel kind, const QString& title, const QString& text,
                                    const Action& okAction)
{
    QUVbasicDialog* dialog = createInstance(parent);
    dialog->mOkAction = okAction;
    dialog->mCloseAction = okAction;
    dialog->createDialogStructure(title, pixmapLabel(kind), nullptr, QString());
    dialog->createAccept(text);
    dialog->addDefaultButtonHandler();
    dialog->show();
    return true;
}

bool QUVbasicDialog::showSecurityRestrictionDialog(QWidget* parent, const QString& functionName, const Action& action)
{
    const QString text =
        basicDialogTr("%0 ist nicht erlaubt. In den Einstellungen des Remote-Hosts kann diese Funktion zugelassen werden.")
            .replace("%0", functionName);
    return showInfoDialog(parent, LabelError, basicDialogTr("Sicherheitshinweis"), text, action);
}

QUVbasicDialog* QUVbasicDialog::showYesNoDialog(QWidget* parent, const QString& title, const QString& iconText,
                                                const QString& text, const Action& yesAction, const Action& noAction,
                                                service::ServiceRepository* services, const QString& avatarBaseUrl)
{
    QUVbasicDialog* dialog = createInstance(parent);
    dialog->mYesAction = yesAction;
    dialog->mNoAction = noAction;
    dialog->mCloseAction = noAction;
    dialog->createDialogStructure(title, iconText, services, avatarBaseUrl);
    dialog->createYesNo(text);
    dialog->addDefaultButtonHandler();
    dialog->show();
    return dialog;
}

QUVbasicDialog* QUVbasicDialog::showYesNoDialog_w_Timeout(QWidget* parent, const QString& title,
                                                          const QString& iconText, const QString& text,
                                                          unsigned int timeoutMs, const Action& yesAction,
                                                          const Action& noAction, const TimeOutEvent& timeOutAction,
                                                          service::ServiceRepository* services,
                                                          const QString& avatarBaseUrl)
{
    QUVbasicDialog* dialog =
        showYesNoDialog(parent, title, iconText, text, yesAction, noAction, services, avatarBaseUrl);
    dialog->setTimeout(timeoutMs, timeOutAction);
    return dialog;
}

QUVbasicDialog* QUVbasicDialog::showOkDialog_w_Checkbox(QWidget* parent, const QString& title,
                                                        const QString& iconText, const QString& text,
                                                        const QString& checkBoxText,
                                                        const CheckBoxAction& checkBoxAction,
                                                        const Action& closeAction)
{
    QUVbasicDialog* dialog = createInstance(parent);
    dialog->mCheckBoxAction = checkBoxAction;
    dialog->mCloseAction = closeAction;
    dialog->createDialogStructure(title, iconText, nullptr, QString());
    dialog->createFieldText(text);
    dialog->addCheckbox(checkBoxText);
    dialog->addButton(basicDialogTr("OK"), QDialogButtonBox::AcceptRole, true);
    dialog->addDefaultButtonHandler();
    dialog->show();
    return dialog;
}

bool QUVbasicDialog::threeButton(QWidget* parent, PixmapLabel kind, const QString& title, const QString& text,
                                 const QString& label1, const QString& label2, const QString& label3,
                                 const Action& action1, const Action& action2, const Action& action3)
{
    QUVbasicDialog* dialog = createInstance(parent);
    dialog->mYesAction = action1;
    dialog->mNoAction = action2;
    dialog->mCloseAction = action3;
    dialog->createDialogStructure(title, pixmapLabel(kind), nullptr, QString());
    dialog->createThreeButtons(text, label1, label2, label3, true);
    dialog->addDefaultButtonHandler();
    dialog->show();
    return true;
}

bool QUVbasicDialog::threeButton(ifQUVdialogResponse3Button* answer, QWidget* parent, PixmapLabel kind,
                                 const QString& title, const QString& text, const QString& label1,
                                 const QString& label2, const QString& label3)
{
    QUVbasicDialog* dialog = createInstance(parent);
    dialog->mThreeButtonInterface = answer;
    dialog->watchAnswerInterface(answer);
    dialog->createDialogStructure(title, pixmapLabel(kind), nullptr, QString());
    dialog->createThreeButtons(text, label1, label2, label3, false);
    dialog->show();
    return true;
}

QUVbasicDialog* QUVbasicDialog::createForInput(ifQUVdialogResponseInput* answer, QWidget* parent,
                                               const QString& title, const QString& iconText)
{
    QUVbasicDialog* dialog = createInstance(parent);
    dialog->mInputInterface = answer;
    dialog->watchAnswerInterface(answer);
    dialog->createDialogStructure(title, iconText, nullptr, QString());
    return dialog;
}

bool QUVbasicDialog::input(ifQUVdialogResponseInput* answer, QWidget* parent, const QString& title,
                           const QString& iconText, const QString& text, const QString& initialText)
{
    QUVbasicDialog* dialog = createForInput(answer, parent, title, iconText);
    dialog->createInput(text, initialText);
    dialog->show();
    return true;
}

QUVbasicDialog* QUVbasicDialog::createAndShowInputPassword(ifQUVdialogResponseInput* answer, QWidget* parent,
                                                           const QString& title, const QString& iconText,
                                                           const QString& text)
{
    QUVbasicDialog* dialog = createForInput(answer, parent, title, iconText);
    dialog->createInputPassword(text);
    dialog->show();
    return dialog;
}

QUVbasicDialog* QUVbasicDialog::createAndShowInputPasswordwSaveCheckBox(ifQUVdialogResponseInput* answer,
                                                                        QWidget* parent, const QString& title,
                                                                        const QString& iconText,
                                                                        const QString& text,
                                                                        const QString& checkBoxText)
{
    QUVbasicDialog* dialog = createForInput(answer, parent, title, iconText);
    dialog->createInputPasswordwCheckBox(checkBoxText, text);
    dialog->show();
    return dialog;
}

QUVbasicDialog* QUVbasicDialog::progressCreate(QWidget* parent, const QString& title, const QString& iconText,
                                               const QString& text, ifProgressBar* progress, int maximum)
{
    QUVbasicDialog* dialog = createInstance(parent);
    dialog->mProgressInterface = progress;
    dialog->watchAnswerInterface(progress);
    dialog->createDialogStructure(title, iconText, nullptr, QString());
    dialog->createProgressbar(text, maximum);
    dialog->addDefaultButtonHandler();
    return dialog;
}

QUVbasicDialog* QUVbasicDialog::progressCreate(QWidget* parent, const QString& title, const QString& iconText,
                                               const QString& text, const Action& cancelAction, int maximum)
{
    QUVbasicDialog* dialog = createInstance(parent);
    dialog->mCloseAction = cancelAction;
    dialog->createDialogStructure(title, iconText, nullptr, QString());
    dialog->createProgressbar(text, maximum);
    dialog->addDefaultButtonHandler();
    return dialog;
}

void QUVbasicDialog::progressSet(QUVbasicDialog* dialog, int value)
{
    if (!dialog)
        return;
    if (dialog->mProgressBar && value < dialog->mProgressBar->maximum()) {
        dialog->mProgressBar->setValue(value);
        return;
    }
    progressClose(dialog);
}

void QUVbasicDialog::progressClose(QUVbasicDialog* dialog)
{
    if (!dialog)
        return;
    if (dialog->mProgressBar)
        dialog->mProgressBar->reset();
    dialog->closeSilently();
}

void QUVbasicDialog::inputPasswordSetNewText(QUVbasicDialog* dialog, const QString& text)
{
    if (!dialog)
        return;
    dialog->hide();
    if (dialog->mText) {
        dialog->mTextArea->setText(dialog->fittedText(text));
        presentation::takeFocusOnlyForLinks(dialog->mText);
    }
    if (dialog->mLineEdit) {
        dialog->mLineEdit->clear();
        nameAfterText(dialog->mLineEdit, dialog->mText);
    }
    dialog->show();
    if (dialog->mLineEdit)
        dialog->mLineEdit->setFocus();
}

void QUVbasicDialog::inputSetAcceptEnabled(QUVbasicDialog* dialog, bool enabled)
{
    if (!dialog || !dialog->mButtons)
        return;
    // The buttons' sheets give their text one colour in every state: a greyed-out "OK" needs its own.
    const QString greyedText = "\n\nQPushButton:disabled {\ncolor: rgb(160,160,160);\n}";
    for (QAbstractButton* button : dialog->mButtons->buttons()) {
        if (dialog->mButtons->buttonRole(button) != QDialogButtonBox::AcceptRole)
            continue;
        if (!enabled && !button->styleSheet().contains("QPushButton:disabled"))
            button->setStyleSheet(button->styleSheet() + greyedText);
        button->setEnabled(enabled);
    }
}

// ---- one dialog ----

void QUVbasicDialog::resetInstance()
{
    closeSilently();
}

void QUVbasicDialog::closeSilently()
{
    stopTimer();
    hide();
    disconnect_all();
    deleteLater();
}

void QUVbasicDialog::stopTimer()
{
    if (mTimerId == -1)
        return;
    hx::time::TimeOutTimer::stop(mTimerId);
    mTimerId = -1;
}

void QUVbasicDialog::setTimeout(unsigned int milliseconds, const TimeOutEvent& timeOutAction)
{
    stopTimer();
    mTimeOutAction = timeOutAction;
    // Fires on the timer thread; the call comes back to this dialog's thread and is cut once the
    // dialog has closed.
    hx::delegate::signal<void()> call;
    call.connect(this, &QUVbasicDialog::onTimeOut, hx::threading::currentThreadInfo());
    mTimerId = hx::time::TimeOutTimer::start(
        static_cast<int>(std::min<unsigned int>(milliseconds, INT32_MAX)), boost::function<void()>(call),
        MakeMSVCLikeFuncAndLine("void QUVbasicDialog::setTimeout(unsigned int, const TimeOutEvent &)", 158));
}

void QUVbasicDialog::onTimeOut()
{
    mTimerId = -1;
    QPointer<QUVbasicDialog> alive(this);
    basicDialogRunOnce(mTimeOutAction);
    if (alive)
        closeSilently();
}

void QUVbasicDialog::watchAnswerInterface(QObject* answer)
{
    // Nobody is left to hear the answer: the question goes away unanswered.
    if (answer)
        QObject::connect(answer, &QObject::destroyed, this, &QUVbasicDialog::closeSilently);
}

// ---- answers ----

void QUVbasicDialog::onUserResponse(QAbstractButton* button)
{
    QPointer<QUVbasicDialog> alive(this);
    // An action may end the parent, and with it this dialog.
    if (buttonRoleIs(button, QDialogButtonBox::YesRole))
        basicDialogRunOnce(mYesAction);
    else if (buttonRoleIs(button, QDialogButtonBox::NoRole))
        basicDialogRunOnce(mNoAction);
    else if (buttonRoleIs(button, QDialogButtonBox::AcceptRole)) {
        basicDialogRunOnce(mOkAction);
        if (alive && mCheckBox)
            basicDialogRunOnce(mCheckBoxAction, mCheckBox->isChecked());
    } else if (buttonRoleIs(button, QDialogButtonBox::RejectRole))
        basicDialogRunOnce(mCloseAction);
    if (!alive)
        return;
    closeSilently();
    if (buttonRoleIs(button, QDialogButtonBox::YesRole))
        QDialog::accept();
    else {
        mCloseAction.clear(); // answered already: the reject below must not answer again
        reject();
    }
}

void QUVbasicDialog::responseThreeButtons(QAbstractButton* button)
{
    const int answer = buttonRoleIs(button, QDialogButtonBox::NoRole)    ? 2
                       : buttonRoleIs(button, QDialogButtonBox::YesRole) ? 1
                                                                          : 3;
    QPointer<ifQUVdialogResponse3Button> listener;
    listener.swap(mThreeButtonInterface);
    closeSilently();
    if (listener)
        listener->response(answer);
    if (answer == 1)
        QDialog::accept();
    else
        QDialog::reject();
}

void QUVbasicDialog::answerInput(bool accepted)
{
    QPointer<ifQUVdialogResponseInput> listener = mInputInterface;
    // A cancel is final; an "OK" of a password dialog may be followed by another try.
    if (!accepted || !(mLineEdit && mLineEdit->echoMode() == QLineEdit::Password))
        mInputInterface.clear();
    if (listener)
        listener->response(accepted, mLineEdit ? mLineEdit->text() : QString(), mCheckBox && mCheckBox->isChecked());
}

void QUVbasicDialog::responseInput(QAbstractButton* button)
{
    const bool accepted = buttonRoleIs(button, QDialogButtonBox::AcceptRole);
    QPointer<QUVbasicDialog> alive(this);
    answerInput(accepted);
    if (!alive)
        return;
    closeSilently();
    if (accepted)
        QDialog::accept();
    else
        QDialog::reject();
}

void QUVbasicDialog::responseInputPassword(QAbstractButton* button)
{
    const bool accepted = buttonRoleIs(button, QDialogButtonBox::AcceptRole);
    QPointer<QUVbasicDialog> alive(this);
    answerInput(accepted);
    // The owner closes the dialog on a cancel; one that does not leaves no open dialog behind.
    if (alive && !accepted && isVisible())
        reject();
}

void QUVbasicDialog::stopProgressBar(bool)
{
    mProgressInterface.clear();
    if (mProgressBar)
        mProgressBar->reset();
    done(99);
    closeSilently();
}

void QUVbasicDialog::reject()
{
    // Escape, the window's close request, or a button's own ending: whatever is still waiting
    // for an answer hears the cancel once.
    QPointer<QUVbasicDialog> alive(this);
    basicDialogRunOnce(mCloseAction);
    if (alive) {
        QPointer<ifProgressBar> progress;
        progress.swap(mProgressInterface);
        if (progress)
            progress->onKiller();
    }
    if (alive && mInputInterface)
        answerInput(false);
    if (alive && mThreeButtonInterface) {
        QPointer<ifQUVdialogResponse3Button> listener;
        listener.swap(mThreeButtonInterface);
        listener->response(3);
    }
    if (!alive)
        return;
    closeSilently();
    QDialog::reject();
}

bool QUVbasicDialog::buttonRoleIs(QAbstractButton* button, QDialogButtonBox::ButtonRole role)
{
    auto* box = button ? qobject_cast<QDialogButtonBox*>(button->parentWidget()) : nullptr;
    return box && box->buttonRole(button) == role;
}

// ---- structure ----

void QUVbasicDialog::createDialogStructure(const QString& title, const QString& iconText,
                                           service::ServiceRepository* services, const QString& avatarBaseUrl)
{
    setWindowTitle(title);
    setMinimumSize(cBasicDialogWidth, cBasicDialogMinimumHeight);
    setMaximumWidth(cBasicDialogWidth);

    mButtons = new QDialogButtonBox(Qt::Horizontal, this);
    mButtons->setObjectName("buttons");
    mButtons->setCenterButtons(false);

    mSeparator = new QWidget(this);
    mSeparator->setObjectName("separator");
    mSeparator->setFixedHeight(2);
    mSeparator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mSeparator->setAttribute(Qt::WA_StyledBackground, true);
    mSeparator->setStyleSheet("background-color: #dcdbdb;");

    mTopLayout = new QHBoxLayout();
    addLabel(mTopLayout, iconText, services, avatarBaseUrl);
    mFormLayout = new QFormLayout();
    mTopLayout->addLayout(mFormLayout);

    mMainLayout = new QVBoxLayout(this);
    mMainLayout->setSpacing(9);
    mMainLayout->addLayout(mTopLayout);
    mMainLayout->addWidget(mSeparator);
    mMainLayout->addWidget(mButtons);
}

void QUVbasicDialog::addLabel(QLayout* layout, const QString& iconText, service::ServiceRepository* services,
                              const QString& avatarBaseUrl)
{
    QLabel* label = tools::isEmailAddress(iconText) ? createGravatarLabel(iconText, avatarBaseUrl, services)
                                                    : createPixmapLabel(iconText);
    if (!label)
        return;
    mIcon = label;
    mIcon->setObjectName("icon");
    layout->addWidget(mIcon);
}

QLabel* QUVbasicDialog::createPixmapLabel(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    const QPixmap picture(path);
    if (picture.isNull())
        return nullptr;
    auto* label = new QLabel(this);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setFixedSize(cBasicDialogIconSide, cBasicDialogIconSide);
    label->setAlignment(Qt::AlignCenter);
    tools::setPixelSizeTo(label, cBasicDialogPixelSize);
    tools::assignScaled(label, &picture);
    label->setAccessibleName(basicDialogIconName(path));
    return label;
}

QLabel* QUVbasicDialog::createGravatarLabel(const QString& email, const QString& avatarBaseUrl,
                                            service::ServiceRepository* services)
{
    // Without the address as its text, which nobody sees and a screen reader would read as
    // the picture's name.
    auto* label = new Label_w_Gravatar(this);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setAlignment(Qt::AlignLeft);
    label->setFixedSize(cBasicDialogAvatarSide, cBasicDialogAvatarSide);
    label->setEmailAddress(email.toStdString(), avatarBaseUrl, services,
                           tools::createLinkForDefaultSupporterImage("92"));
    return label;
}

void QUVbasicDialog::createFieldText(const QString& text)
{
    if (text.isEmpty())
        return;
    mText = new QLabel(this);
    mText->setObjectName("text");
    mText->setTextFormat(Qt::RichText);
    mText->setFont(basicDialogFont());
    mText->setText(fittedText(text));
    mText->setWordWrap(true);
    mText->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    mText->setAlignment(Qt::AlignLeft);
    // Links open in the desktop browser, which is handed http and https addresses only.
    mText->setOpenExternalLinks(false);
    mText->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    presentation::takeFocusOnlyForLinks(mText);
    QObject::connect(mText, &QLabel::linkActivated, this, [](const QString& link) { tools::openWebLink(QUrl(link)); });
    mTextArea = new presentation::ScrolledText(mText, this);
    mFormLayout->addRow(mTextArea);
}

// The row wraps by words in the dialog's fixed width: a name or address wider than the row
// (a long host name) would run past its edge and be cut there, so such a run gets places to break.
// Measured in the plain face, a run gets them from three quarters of the row on, which leaves
// room for a bold one; no word of the dialogs' own texts is that wide.
QString QUVbasicDialog::fittedText(const QString& text) const
{
    const QMargins margins = mMainLayout->contentsMargins();
    int width = cBasicDialogWidth - margins.left() - margins.right();
    if (mIcon)
        width -= mIcon->width() + mTopLayout->spacing();
    return text_runs::withWideRunsBroken(text, QFontMetrics(basicDialogFont()), width * 3 / 4);
}

QPushButton* QUVbasicDialog::addButton(const QString& text, QDialogButtonBox::ButtonRole role, bool primary)
{
    QPushButton* button = mButtons->addButton(text, role);
    button->setFixedSize(94, 26);
    button->setCursor(Qt::PointingHandCursor);
    tools::setPixelSizeTo(button, cBasicDialogPixelSize);
    // Return answers for the button that has the focus, and for the first one while none has it.
    button->setDefault(primary);
    button->setAutoDefault(true);
    button->setStyleSheet(primary ? cBasicDialogPrimaryButton : cBasicDialogSecondaryButton);
    tools::markKeyboardFocus(button);
    return button;
}

void QUVbasicDialog::createAccept(const QString& text)
{
    createFieldText(text);
    addButton(basicDialogTr("OK"), QDialogButtonBox::AcceptRole, true);
}

void QUVbasicDialog::createYesNo(const QString& text)
{
    createFieldText(text);
    addButton(basicDialogTr("Ja"), QDialogButtonBox::YesRole, true);
    addButton(basicDialogTr("Nein"), QDialogButtonBox::NoRole, false);
}

void QUVbasicDialog::createThreeButtons(const QString& text, const QString& label1, const QString& label2,
                                        const QString& label3, bool actionsOnly)
{
    createFieldText(text);
    const QDialogButtonBox::ButtonRole roles[] = {QDialogButtonBox::YesRole, QDialogButtonBox::NoRole,
                                                  QDialogButtonBox::RejectRole};
    const QString labels[] = {label1, label2, label3};
    for (int i = 0; i < 3; ++i)
        addButton(labels[i], roles[i], i == 0)->setFont(basicDialogFont());
    // The interface variant has no actions: its own handler answers and closes.
    if (!actionsOnly)
        QObject::connect(mButtons, &QDialogButtonBox::clicked, this, &QUVbasicDialog::responseThreeButtons);
}

void QUVbasicDialog::createInputRow(bool password, const QString& initialText)
{
    mLineEdit = new QLineEdit(this);
    mLineEdit->setObjectName("input");
    mLineEdit->setFixedHeight(25);
    mLineEdit->setStyleSheet(cBasicDialogLineEdit + QString::fromStdString(tools::getContextMenuStyle()));
    tools::setPixelSizeTo(mLineEdit, cBasicDialogPixelSize);
    if (password)
        mLineEdit->setEchoMode(QLineEdit::Password);
    else
        mLineEdit->setText(initialText);
    mFormLayout->addRow(mLineEdit);
    nameAfterText(mLineEdit, mText);
    mLineEdit->setFocus();
}

void QUVbasicDialog::createInput(const QString& text, const QString& initialText)
{
    createFieldText(text);
    createInputRow(false, initialText);
    addButton(basicDialogTr("OK"), QDialogButtonBox::AcceptRole, true);
    addButton(basicDialogTr("Abbrechen"), QDialogButtonBox::RejectRole, false);
    QObject::connect(mButtons, &QDialogButtonBox::clicked, this, &QUVbasicDialog::responseInput);
}

void QUVbasicDialog::createInputPassword(const QString& text)
{
    createFieldText(text);
    createInputRow(true, QString());
    addButton(basicDialogTr("OK"), QDialogButtonBox::AcceptRole, true);
    addButton(basicDialogTr("Abbrechen"), QDialogButtonBox::RejectRole, false);
    QObject::connect(mButtons, &QDialogButtonBox::clicked, this, &QUVbasicDialog::responseInputPassword);
}

void QUVbasicDialog::createInputPasswordwCheckBox(const QString& checkBoxText, const QString& text)
{
    createFieldText(text);
    createInputRow(true, QString());
    addCheckbox(checkBoxText);
    addButton(basicDialogTr("OK"), QDialogButtonBox::AcceptRole, true);
    addButton(basicDialogTr("Abbrechen"), QDialogButtonBox::RejectRole, false);
    QObject::connect(mButtons, &QDialogButtonBox::clicked, this, &QUVbasicDialog::responseInputPassword);
}

void QUVbasicDialog::createProgressbar(const QString& text, int maximum)
{
    createFieldText(text);
    mProgressBar = new QProgressBar(this);
    mProgressBar->setObjectName("progressBar");
    mProgressBar->setTextVisible(false);
    mProgressBar->setAlignment(Qt::AlignCenter);
    mProgressBar->setRange(0, maximum);
    // Its height follows its font: without a size of its own a parent's style sheet gives it a larger one.
    tools::setPixelSizeTo(mProgressBar, cBasicDialogPixelSize);
    mFormLayout->addRow(mProgressBar);
    nameAfterText(mProgressBar, mText);
    QPushButton* cancel = addButton(basicDialogTr("Abbrechen"), QDialogButtonBox::RejectRole, true);
    if (!mCloseAction)
        QObject::connect(cancel, &QPushButton::clicked, this, &QUVbasicDialog::stopProgressBar);
}

void QUVbasicDialog::addCheckbox(const QString& text)
{
    mCheckBox = new QCheckBox(text, this);
    mCheckBox->setObjectName("checkBox");
    mCheckBox->setChecked(false);
    tools::setPixelSizeTo(mCheckBox, cBasicDialogPixelSize);
    mFormLayout->addRow(mCheckBox);
}

void QUVbasicDialog::addDefaultButtonHandler()
{
    QObject::connect(mButtons, &QDialogButtonBox::clicked, this, &QUVbasicDialog::onUserResponse);
}
