#include "presentation/UI/ProxyNeedsAuth.h"

#include "domainmodel/config/Configuration.h"
#include "domainmodel/online/DesiredConnection.h"
#include "presentation/UI/WideRuns.h"
#include "presentation/settings/SettingsDialogs.h"
#include "service/DO_Repository.h"
#include "tools/Fonts.h"
#include "tools/HtmlSnippets.h"
#include "tools/StyleSheets.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

// The form of the dialog, laid out by hand at fixed places.
class Ui_ProxyNeedsAuth {
public:
    QPushButton* openNetworkSettings;
    QFrame* line;
    QWidget* verticalLayoutWidget;
    QVBoxLayout* verticalLayout;
    QLabel* proxyDescriptionText;
    QLineEdit* proxyUser;
    QLineEdit* proxyPassword;
    QLineEdit* proxyDomain;
    QCheckBox* useForAllUsers;
    QLabel* label;
    QPushButton* cancelButton;
    QPushButton* acceptButton;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName("ProxyNeedsAuth");
        dialog->resize(410, 255);
        dialog->setMinimumSize(410, 255);
        dialog->setMaximumSize(410, 255);
        dialog->setWindowIcon(QIcon(":/shared/mirzo.ico"));
        dialog->setStyleSheet("background-color: rgb(255, 255, 255);\nfont-family: \"Interstate-Light\";");

        openNetworkSettings = new QPushButton(dialog);
        openNetworkSettings->setObjectName("openNetworkSettings");
        openNetworkSettings->setGeometry(130, 230, 261, 23);
        openNetworkSettings->setCursor(Qt::PointingHandCursor);
        openNetworkSettings->setStyleSheet("\nQPushButton {\n\tcolor: rgb(225, 169, 45);\n\ttext-decoration: underline;\n"
                                           "\ttext-align: right;\n}\n\nQPushButton:pressed {\n\tborder: none;\n}");
        openNetworkSettings->setAutoDefault(false);
        openNetworkSettings->setFlat(true);

        line = new QFrame(dialog);
        line->setObjectName("line");
        line->setGeometry(9, 180, 391, 16);
        line->setStyleSheet("color: rgb(220, 219, 219);");
        line->setFrameShadow(QFrame::Plain);
        line->setLineWidth(2);
        line->setFrameShape(QFrame::HLine);

        verticalLayoutWidget = new QWidget(dialog);
        verticalLayoutWidget->setObjectName("verticalLayoutWidget");
        verticalLayoutWidget->setGeometry(90, 0, 301, 181);
        verticalLayout = new QVBoxLayout(verticalLayoutWidget);
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        proxyDescriptionText = new QLabel(verticalLayoutWidget);
        proxyDescriptionText->setObjectName("proxyDescriptionText");
        proxyDescriptionText->setWordWrap(true);
        verticalLayout->addWidget(proxyDescriptionText);
        proxyUser = addLineEdit("proxyUser");
        proxyPassword = addLineEdit("proxyPassword");
        proxyPassword->setEchoMode(QLineEdit::Password);
        proxyDomain = addLineEdit("proxyDomain");
        useForAllUsers = new QCheckBox(verticalLayoutWidget);
        useForAllUsers->setObjectName("useForAllUsers");
        useForAllUsers->setEnabled(true);
        useForAllUsers->setMinimumHeight(35);
        verticalLayout->addWidget(useForAllUsers, 0, Qt::AlignBottom);

        label = new QLabel(dialog);
        label->setObjectName("label");
        label->setGeometry(10, 40, 64, 64);
        label->setMinimumSize(64, 64);
        label->setMaximumSize(64, 64);
        label->setPixmap(QPixmap(":/shared_app_elements/res/label_security.png"));
        label->setScaledContents(true);

        cancelButton = addButton(dialog, "cancelButton", 296,
                                 "QPushButton {\nborder: 1px solid;\nborder-color: rgb(202,202,202);\nbackground-color: white;\n"
                                 "color: rgb(57,58,66);\n}\n\nQPushButton:hover {\nborder-color: rgb(202,202,202);\n"
                                 "background-color: rgb(234,234,234);\ncolor: rgb(57,58,66);\n}");
        acceptButton = addButton(dialog, "acceptButton", 192,
                                 "QPushButton {\nborder: 1px solid;\nborder-color: rgb(202,202,202);\n"
                                 "background-color: rgb(234,234,234);\ncolor: rgb(57,58,66);\n}\n\nQPushButton:hover {\n"
                                 "border: none;\nbackground-color: rgb(240,170,0);\ncolor: rgb(255,255,255);\n}");

        retranslateUi(dialog);
        // The fields in their order on the screen, then the check box and the buttons.
        QWidget::setTabOrder(proxyUser, proxyPassword);
        QWidget::setTabOrder(proxyPassword, proxyDomain);
        QWidget::setTabOrder(proxyDomain, useForAllUsers);
        QWidget::setTabOrder(useForAllUsers, acceptButton);
        QWidget::setTabOrder(acceptButton, cancelButton);
        QWidget::setTabOrder(cancelButton, openNetworkSettings);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(translate("Anmeldedaten erforderlich"));
        openNetworkSettings->setText(translate("Verbindungseinstellungen öffnen"));
        proxyDescriptionText->setText(translate("Der Proxy-Server $1 benötigt einen Benutzernamen und ein Kennwort."));
        proxyUser->setPlaceholderText(translate("Benutzername"));
        proxyPassword->setPlaceholderText(translate("Passwort"));
        proxyDomain->setPlaceholderText(translate("Domäne"));
        // A placeholder names nothing to a screen reader.
        for (QLineEdit* field : {proxyUser, proxyPassword, proxyDomain})
            field->setAccessibleName(field->placeholderText());
        useForAllUsers->setText(translate("für alle Benutzer verwenden"));
        cancelButton->setText(translate("Abbrechen"));
        acceptButton->setText(translate("Ok"));
    }

    // The column of the fields leaves the description room for two lines beside the domain
    // field, and a host name of some length takes three or more in the bundled faces: the
    // column grows by what it lacks, and the line, the buttons and the dialog by as much.
    void growToFitDescription(QDialog* dialog)
    {
        dialog->ensurePolished();
        breakWideRunsOfDescription();
        const int lacking = verticalLayout->totalHeightForWidth(verticalLayoutWidget->width())
            - verticalLayoutWidget->height();
        if (lacking <= 0)
            return;
        verticalLayoutWidget->resize(verticalLayoutWidget->width(), verticalLayoutWidget->height() + lacking);
        for (QWidget* below : std::initializer_list<QWidget*>{line, cancelButton, acceptButton, openNetworkSettings})
            below->move(below->x(), below->y() + lacking);
        dialog->setFixedSize(dialog->width(), dialog->height() + lacking);
    }

private:
    static QString translate(const char* text) { return QCoreApplication::translate("ProxyNeedsAuth", text); }

    // The text wraps by words: a host name without a place to break the line (its parts joined
    // by dots alone) would run past the column's edge, where its end and the port were cut off.
    void breakWideRunsOfDescription()
    {
        proxyDescriptionText->setText(text_runs::withWideRunsBroken(
            proxyDescriptionText->text(), proxyDescriptionText->fontMetrics(), verticalLayoutWidget->width() * 3 / 4));
    }

    QLineEdit* addLineEdit(const char* name)
    {
        auto* edit = new QLineEdit(verticalLayoutWidget);
        edit->setObjectName(name);
        edit->setMinimumSize(0, 25);
        edit->setMaximumSize(16777215, 25);
        edit->setStyleSheet("border: 1px solid;\nborder-color: rgb(199, 196, 196);\npadding-left: 5;\npadding-right: 5;");
        verticalLayout->addWidget(edit);
        return edit;
    }

    static QPushButton* addButton(QDialog* dialog, const char* name, int x, const char* style)
    {
        auto* button = new QPushButton(dialog);
        button->setObjectName(name);
        button->setGeometry(x, 200, 94, 26);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setMinimumSize(94, 26);
        button->setMaximumSize(94, 26);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
        button->setStyleSheet(style);
        tools::markKeyboardFocus(button);
        return button;
    }
};

namespace {

// Deletes the dialog unless its parent did so already.
struct ProxyNeedsAuthRelease {
    QPointer<ProxyNeedsAuth> dialog;
    void operator()(ProxyNeedsAuth*) const { delete dialog.data(); }
};

std::string proxyNeedsAuthText(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

boost::shared_ptr<ProxyNeedsAuth> ProxyNeedsAuth::createAndShowQueryForActiveProxy(
    QWidget* parent, application::service::DO_Repository& repository)
{
    auto* dialog = new ProxyNeedsAuth(parent, repository);
    boost::shared_ptr<ProxyNeedsAuth> holder(dialog, ProxyNeedsAuthRelease{dialog});
    dialog->show();
    return holder;
}

ProxyNeedsAuth::ProxyNeedsAuth(QWidget* parent, application::service::DO_Repository& repository)
    : QDialog(nullptr), application::DM_AccessTools(&repository),
      mConfiguration(repository.instance<application::dm::Configuration>())
{
    setParent(parent);
    setModal(parent != nullptr);
    // setParent resets the window flags.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setupUI();
}

ProxyNeedsAuth::~ProxyNeedsAuth()
{
    disconnect_all();
}

void ProxyNeedsAuth::setupUI()
{
    if (mForm)
        return;
    mForm = std::make_unique<Ui_ProxyNeedsAuth>();
    mForm->setupUi(this);
    for (QWidget* widget : std::initializer_list<QWidget*>{mForm->proxyDescriptionText, mForm->proxyUser,
                                                          mForm->proxyDomain, mForm->proxyPassword, mForm->useForAllUsers,
                                                          mForm->acceptButton, mForm->cancelButton, mForm->openNetworkSettings})
        tools::setPixelSizeTo(widget, 14);
    QObject::connect(mForm->openNetworkSettings, &QPushButton::clicked, this, &ProxyNeedsAuth::onConnectionSettings);
    QObject::connect(mForm->acceptButton, &QPushButton::clicked, this, &ProxyNeedsAuth::onAccept);
    QObject::connect(mForm->cancelButton, &QPushButton::clicked, this, &ProxyNeedsAuth::onReject);
    prefillDialogWithSettings();
    // Left to itself the focus would start on the link button, the first child made, where a
    // typed name goes nowhere and a blank opens the connection settings.
    mForm->proxyUser->setFocus(Qt::OtherFocusReason);
}

void ProxyNeedsAuth::prefillDialogWithSettings()
{
    SmartPtr<application::dm::DesiredConnection> desired = objects()->instance<application::dm::DesiredConnection>();
    const ::service::ProxySettings used = desired ? desired->lastUsedProxy() : ::service::ProxySettings();
    const QString proxy = (QString::fromUtf8(used.addr.host.c_str()) + ":" + QString::number(used.addr.port)).trimmed();
    tools::replaceMacros(mForm->proxyDescriptionText, "$1", proxy.toUtf8().constData());
    mForm->proxyUser->setText(QString::fromUtf8(used.login.user.c_str()));
    // The password stays empty: a stored secret is never shown, not even masked.
    if (used.behaviour.authenticationNeedsDomain) {
        mForm->proxyDomain->setText(QString::fromUtf8(used.login.domain.c_str()));
        mForm->proxyDomain->show();
    } else {
        mForm->proxyDomain->hide();
    }
    mForm->growToFitDescription(this);
}

void ProxyNeedsAuth::enterLoginInto(::service::ProxySettings& settings) const
{
    settings.login.user = proxyNeedsAuthText(mForm->proxyUser->text());
    settings.login.domain = proxyNeedsAuthText(mForm->proxyDomain->text());
    if (!mForm->proxyPassword->text().isEmpty())
        settings.login.password = proxyNeedsAuthText(mForm->proxyPassword->text());
}

void ProxyNeedsAuth::onAccept()
{
    mConfiguration->changeUserNetworkSettings([this](::service::ProxySettings& settings) {
        enterLoginInto(settings);
        if (mForm->useForAllUsers->checkState() == Qt::Checked)
            mConfiguration->sharedProxyLogin(settings);
    });
    forceUseOfChangedSettings();
    close();
}

void ProxyNeedsAuth::onReject()
{
    close();
}

void ProxyNeedsAuth::onConnectionSettings()
{
    hx::delegate::signal<void()> changed;
    changed.connect(this, &ProxyNeedsAuth::onConnectionSettingsChanged, hx::threading::currentThreadInfo());
    SettingsConnection::createAndShow(*objects(), this, changed);
}

void ProxyNeedsAuth::forceUseOfChangedSettings()
{
    SmartPtr<application::dm::DesiredConnection> desired = objects()->instance<application::dm::DesiredConnection>();
    if (desired)
        desired->reconnectIfSettingsChanged();
}

void ProxyNeedsAuth::onConnectionSettingsChanged()
{
    forceUseOfChangedSettings();
    close();
}
