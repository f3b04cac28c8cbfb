#pragma once
// The widget tree of a summary window: the dark header with the company's logo, name and the
// help button, the information line, the stack that takes the summary page, and the dark footer
// with product and version.
class ElidedLabel;
class Label_w_Gravatar;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

class Ui_SingleEndView {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QFrame* HeaderFrame = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    Label_w_Gravatar* labelCompanyLogo = nullptr;
    ElidedLabel* labelCompanyName = nullptr;
    QPushButton* pushButtonHelp = nullptr;
    QWidget* widgetCurrentEvents = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QLabel* labelInformation = nullptr;
    QStackedWidget* MainStackedWidget = nullptr;
    QFrame* FooterFrame = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* labelProductName = nullptr;
    QLabel* labelVersion = nullptr;

    void setupUi(QWidget* window);
    void retranslateUi(QWidget* window);
};
