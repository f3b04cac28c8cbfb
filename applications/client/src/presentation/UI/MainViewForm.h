#pragma once
// The widget tree of the main window: dark header with logo, company name, help and settings
// buttons, the current-events strip, the content stack and the dark footer, on a page that
// scrolls only on a screen lower than it. Style sheets select the widgets by their object names.
#include <QString>

class CurrentEventsView;
class ElidedLabel;
class Label_w_Gravatar;
class QDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

class Ui_MainView {
public:
    QScrollArea* pageScrollArea = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QFrame* HeaderFrame = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    Label_w_Gravatar* labelCompanyLogo = nullptr;
    ElidedLabel* labelCompanyName = nullptr;
    QPushButton* pushButtonHelp = nullptr;
    QFrame* lineBeforeSettings = nullptr;
    QPushButton* pushButtonSettings = nullptr;
    CurrentEventsView* widgetCurrentEvents = nullptr;
    QStackedWidget* MainStackedWidget = nullptr;
    QFrame* FooterFrame = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* labelProductName = nullptr;
    QLabel* labelVersion = nullptr;

    void setupUi(QDialog* window);
    void retranslateUi(QDialog* window);

private:
    QWidget* buildPageScrollArea(QDialog* window);
};
