#pragma once
// The widget tree of the current-events strip: one stacked page per situation of the customer,
// the connection line among them. Style sheets select the pages by their object names.
class ConnectionStateView;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

class Ui_CurrentEventsView {
public:
    QVBoxLayout* verticalLayout_5 = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* pageWelcome = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* labelWelcomeText = nullptr;
    QWidget* pageConnectionView = nullptr;
    QVBoxLayout* verticalLayout_7 = nullptr;
    ConnectionStateView* widgetConnectionState = nullptr;
    QWidget* pageSupportCaseInput = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* labelInputSupportCase = nullptr;
    QWidget* pageInRemoteAccess = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QLabel* labelInRemoteAccess = nullptr;
    QWidget* pageInChat = nullptr;
    QVBoxLayout* verticalLayout_8 = nullptr;
    QLabel* labelInChat = nullptr;
    QWidget* pageWaiting = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    QLabel* labelWaiting = nullptr;
    QWidget* pageSupporterDisconnected = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* labelStateIcon = nullptr;
    QLabel* labelStateText = nullptr;
    QWidget* pageSwitchVersion = nullptr;
    QVBoxLayout* verticalLayout_9 = nullptr;
    QLabel* labelSwitchVersion = nullptr;

    void setupUi(QWidget* view);
    void retranslateUi(QWidget* view);
};
