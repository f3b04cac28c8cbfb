#include "presentation/UI/CurrentEventsViewForm.h"

#include "presentation/UI/ConnectionStateView.h"
#include "presentation/UI/CurrentPageStack.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A page paints its style sheet's background and borders only with this attribute.
QWidget* currentEventsPage(QStackedWidget* stack, const char* name, const QString& styleSheet)
{
    auto* page = new QWidget(stack);
    page->setObjectName(name);
    page->setAttribute(Qt::WA_StyledBackground, true);
    page->setStyleSheet(styleSheet);
    stack->addWidget(page);
    return page;
}

// The light pages: white with a thin line below; `reset` is how the page's own rule begins.
QString currentEventsLightSheet(const char* name, const char* reset)
{
    return QString("#%1 {\n%2;\nbackground-color: rgb(255, 255, 255);\nborder-bottom: 1px solid rgb(220,219,219);\n}")
        .arg(name, reset);
}

// The dark pages: the connection line's colour with a thin line above.
QString currentEventsDarkSheet(const char* name)
{
    return QString("#%1 {\nbackground-color: rgb(57,58,66);\nborder-top: 1px solid rgb(220,219,219);\n}").arg(name);
}

QVBoxLayout* currentEventsPageLayout(QWidget* page, const char* name)
{
    auto* layout = new QVBoxLayout(page);
    layout->setObjectName(name);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// One text label filling a light page, 20 pixels in from the left.
QLabel* currentEventsTextLabel(QWidget* page, QVBoxLayout* layout, const char* name)
{
    auto* label = new QLabel(page);
    label->setObjectName(name);
    QFont font = label->font();
    font.setFamily("Interstate-Bold");
    label->setFont(font);
    label->setStyleSheet("margin-left: 20px;");
    layout->addWidget(label);
    return label;
}

} // namespace

void Ui_CurrentEventsView::setupUi(QWidget* view)
{
    // A container may have named the strip already.
    if (view->objectName().isEmpty())
        view->setObjectName("CurrentEventsView");
    view->resize(340, 42);
    view->setMinimumHeight(42);
    view->setMaximumHeight(42);
    view->setStyleSheet("color: rgb(57,58,66);\nfont-family: Interstate-Light;");

    verticalLayout_5 = new QVBoxLayout(view);
    verticalLayout_5->setObjectName("verticalLayout_5");
    verticalLayout_5->setSpacing(0);
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);

    stackedWidget = new CurrentPageStack(view);
    stackedWidget->setObjectName("stackedWidget");
    QFont boldFont = stackedWidget->font();
    boldFont.setFamily("Interstate-Bold");
    stackedWidget->setFont(boldFont);
    stackedWidget->setStyleSheet("font-family: Interstate-Bold;");
    verticalLayout_5->addWidget(stackedWidget);

    pageWelcome = currentEventsPage(stackedWidget, "pageWelcome", currentEventsLightSheet("pageWelcome", "border: none"));
    verticalLayout_2 = currentEventsPageLayout(pageWelcome, "verticalLayout_2");
    labelWelcomeText = currentEventsTextLabel(pageWelcome, verticalLayout_2, "labelWelcomeText");

    pageConnectionView = currentEventsPage(stackedWidget, "pageConnectionView", currentEventsDarkSheet("pageConnectionView"));
    verticalLayout_7 = currentEventsPageLayout(pageConnectionView, "verticalLayout_7");
    widgetConnectionState = new ConnectionStateView(pageConnectionView);
    widgetConnectionState->setObjectName("widgetConnectionState");
    widgetConnectionState->setMinimumSize(340, 42);
    verticalLayout_7->addWidget(widgetConnectionState);

    pageSupportCaseInput = currentEventsPage(stackedWidget, "pageSupportCaseInput",
                                             currentEventsLightSheet("pageSupportCaseInput", "border: 0"));
    verticalLayout = currentEventsPageLayout(pageSupportCaseInput, "verticalLayout");
    labelInputSupportCase = currentEventsTextLabel(pageSupportCaseInput, verticalLayout, "labelInputSupportCase");

    pageInRemoteAccess = currentEventsPage(stackedWidget, "pageInRemoteAccess",
                                           currentEventsLightSheet("pageInRemoteAccess", "border: 0"));
    verticalLayout_4 = currentEventsPageLayout(pageInRemoteAccess, "verticalLayout_4");
    labelInRemoteAccess = currentEventsTextLabel(pageInRemoteAccess, verticalLayout_4, "labelInRemoteAccess");

    pageInChat = currentEventsPage(stackedWidget, "pageInChat", currentEventsLightSheet("pageInChat", "border: 0"));
    verticalLayout_8 = currentEventsPageLayout(pageInChat, "verticalLayout_8");
    labelInChat = currentEventsTextLabel(pageInChat, verticalLayout_8, "labelInChat");

    pageWaiting = currentEventsPage(stackedWidget, "pageWaiting", currentEventsLightSheet("pageWaiting", "border: 0"));
    verticalLayout_6 = currentEventsPageLayout(pageWaiting, "verticalLayout_6");
    labelWaiting = currentEventsTextLabel(pageWaiting, verticalLayout_6, "labelWaiting");

    pageSupporterDisconnected = currentEventsPage(stackedWidget, "pageSupporterDisconnected",
                                                  currentEventsDarkSheet("pageSupporterDisconnected"));
    horizontalLayout = new QHBoxLayout(pageSupporterDisconnected);
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSpacing(10);
    horizontalLayout->setContentsMargins(20, 0, 20, 0);
    labelStateIcon = new QLabel(pageSupporterDisconnected);
    labelStateIcon->setObjectName("labelStateIcon");
    labelStateIcon->setFixedSize(16, 16);
    labelStateIcon->setPixmap(QPixmap(":/shared/status_offline.png"));
    labelStateIcon->setScaledContents(true);
    horizontalLayout->addWidget(labelStateIcon);
    labelStateText = new QLabel(pageSupporterDisconnected);
    labelStateText->setObjectName("labelStateText");
    labelStateText->setStyleSheet("color: rgb(234,234,234);\nfont-family: Interstate;");
    // The longest text of the strip: in a wider face than the one it was measured for it takes
    // a second line rather than losing its end.
    labelStateText->setWordWrap(true);
    horizontalLayout->addWidget(labelStateText);

    pageSwitchVersion = currentEventsPage(stackedWidget, "pageSwitchVersion",
                                          currentEventsLightSheet("pageSwitchVersion", "border: none"));
    verticalLayout_9 = currentEventsPageLayout(pageSwitchVersion, "verticalLayout_9");
    labelSwitchVersion = currentEventsTextLabel(pageSwitchVersion, verticalLayout_9, "labelSwitchVersion");

    // The first page stays current: the view picks its page once its fonts are set, and each
    // page shown before would be styled and laid out for nothing.
    retranslateUi(view);
}

void Ui_CurrentEventsView::retranslateUi(QWidget* view)
{
    view->setWindowTitle(QString());
    labelWelcomeText->setText(QCoreApplication::translate("CurrentEventsView", "Willkommen im Varnisk"));
    labelInputSupportCase->setText(QCoreApplication::translate("CurrentEventsView", "Ihre Support-Anfrage"));
    labelInRemoteAccess->setText(QCoreApplication::translate("CurrentEventsView", "Ihre Fernwartung"));
    labelInChat->setText(QCoreApplication::translate("CurrentEventsView", "Chat"));
    labelWaiting->setText(QCoreApplication::translate("CurrentEventsView", "Warten auf Supporter"));
    labelStateText->setText(
        QCoreApplication::translate("CurrentEventsView", "Ihr Supporter hat die Verbindung verloren."));
    labelSwitchVersion->setText(QCoreApplication::translate("CurrentEventsView", "Versionswechsel"));
}
