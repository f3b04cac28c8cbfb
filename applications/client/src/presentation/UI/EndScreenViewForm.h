#pragma once
// The widget tree of the summary page of an ended case: the supporter header of the in-session
// form, "Fernzugriff beendet" in place of the state strip, and the recorded chat and history on
// two pages with the same tab row.
class ButtonWithChatCounter;
class ElidedLabel;
class Label_w_Gravatar;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class SingleChatView;
class SingleHistoryView;

class Ui_EndScreenView {
public:
    QVBoxLayout* verticalLayout_3 = nullptr;
    QFrame* frameSupporter = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    Label_w_Gravatar* labelSupporterGravatar = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QLabel* label_3 = nullptr;
    QFrame* line = nullptr;
    QLabel* labelTaxameter = nullptr;
    ElidedLabel* labelSupporterName = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QLabel* labelPhoneID = nullptr;
    ElidedLabel* labelPhone = nullptr;
    QFrame* frame_2 = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QLabel* labelRemoteAccessState = nullptr;
    QFrame* line_4 = nullptr;
    QLabel* label_6 = nullptr;
    QFrame* line_2 = nullptr;
    QStackedWidget* stackedWidgetChatAndHistory = nullptr;
    QWidget* pageChat = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label_5 = nullptr;
    ButtonWithChatCounter* pushButtonChat = nullptr;
    QPushButton* pushButtonHistory = nullptr;
    QLabel* label_4 = nullptr;
    SingleChatView* chatView = nullptr;
    QWidget* pageHistory = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label = nullptr;
    QPushButton* pushButtonChat_2 = nullptr;
    ButtonWithChatCounter* pushButtonHistory_2 = nullptr;
    QLabel* label_2 = nullptr;
    SingleHistoryView* historyView = nullptr;

    // The view must have the slots onToChat() and onToHistory().
    void setupUi(QWidget* view);
    void retranslateUi(QWidget* view);
};
