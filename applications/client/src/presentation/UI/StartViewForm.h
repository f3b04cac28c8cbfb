#pragma once
// The widget tree of the customer's start screen: the "Fernwartung" page with the session
// number field and "Starten", and the "Support-Anfrage" page with the company-ID page and the
// case-input page, each under a tab bar of its own. The start view's behaviour addresses the
// widgets by their object names, and style sheets select them by those names.
#include <QString>

class QFormLayout;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QVBoxLayout;
class QWidget;

class Ui_StartView {
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QStackedWidget* stackedWidget = nullptr;

    // the "Fernwartung" page
    QWidget* pageStartRemoteSupport = nullptr;
    QFrame* frame = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* pushButtonRemoteSupport_2 = nullptr;
    QPushButton* pushButtonSupportRequest_2 = nullptr;
    QLabel* label = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* lineEditRemoteSupportId = nullptr;
    QLabel* labelRAIDCorrect = nullptr;
    QPushButton* pushButtonStartRemoteSupport = nullptr;
    QFrame* frameRemoteSupportInfo = nullptr;
    QLabel* labelInputHint = nullptr;
    QLabel* labelWrongSessionId = nullptr;
    QLabel* labelAGBLinks = nullptr;

    // the "Support-Anfrage" page
    QWidget* pageRequestSupport = nullptr;
    QFrame* frame_2 = nullptr;
    QLabel* label_5 = nullptr;
    QPushButton* pushButtonRemoteSupport = nullptr;
    QLabel* pushButtonSupportRequest = nullptr;
    QLabel* label_4 = nullptr;
    QStackedWidget* stackedWidget_2 = nullptr;
    QWidget* pageStartRequestSupport = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QFrame* frame_3 = nullptr;
    QLabel* label_15 = nullptr;
    QLineEdit* lineEditCompanyId = nullptr;
    QLabel* labelCIDCorrect = nullptr;
    QPushButton* pushButtonRequestSupport = nullptr;
    QFrame* frameRequestSupportInfo_2 = nullptr;
    QLabel* labelRequestSupportHint = nullptr;
    QLabel* labelCompanyAgbLink = nullptr;
    QWidget* pageEnterRequestSupport = nullptr;
    QLabel* label_23 = nullptr;
    QFormLayout* formLayout_2 = nullptr;
    QLabel* label_17 = nullptr;
    QLabel* label_19 = nullptr;
    QLabel* label_20 = nullptr;
    QLineEdit* lineEditClientCompany = nullptr;
    QLineEdit* lineEditClientName = nullptr;
    QLineEdit* lineEditClientPhone = nullptr;
    QLabel* labelClientCompanyHint = nullptr;
    QLabel* labelClientNameHint = nullptr;
    QLabel* labelClientPhoneHint = nullptr;
    QFrame* line_7 = nullptr;
    QLabel* label_24 = nullptr;
    QTextEdit* textEditSupportRequest = nullptr;
    QLabel* label_16 = nullptr;
    QFrame* line_8 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QPushButton* pushButtonCreateSupportRequest = nullptr;
    QPushButton* pushButtonAbortSupportRequest = nullptr;

    // Builds the "Fernwartung" page on the view, sets its texts, connects its widgets to the
    // view's slots that it has and shows it.
    void setupUi(QWidget* view);
    // The same for the "Support-Anfrage" page, behind the first, once, with its company-ID page
    // shown; until then its members stay null.
    void setupRequestSupportPage(QWidget* view);
    void retranslateUi(QWidget* view);

private:
    void buildRemoteSupportPage();
    void buildRequestSupportPage();
    void buildCompanyIdPage();
    void buildCaseInputPage();
    void connectRemoteSupportPage(QWidget* view);
    void connectRequestSupportPage(QWidget* view);
    void retranslateRequestSupportPage();
};
