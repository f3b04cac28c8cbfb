#pragma once
// The widget tree of the in-session view: a fixed white 340 x 474 page with the supporter
// header (picture, caption, billing-time meter, name and telephone), the state strip, and the
// chat and history pages, each topped by two tab buttons of which only the other page's one
// is connected. The view's logic fills the labels and binds the panels.
class ButtonWithChatCounter;
class ElidedLabel;
class InRemoteAccessStateView;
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

class Ui_InRemoteAccessView {
public:
    QVBoxLayout* verticalLayout_3 = nullptr;
    QFrame* frameSupporter = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    Label_w_Gravatar* labelSupporterGravatar = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QLabel* label_3 = nullptr;
    QFrame* line_2 = nullptr;
    QLabel* labelTaxameter = nullptr;
    ElidedLabel* labelSupporterName = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QLabel* labelPhoneID = nullptr;
    ElidedLabel* labelPhone = nullptr;
    InRemoteAccessStateView* widgetStateView = nullptr;
    QStackedWidget* stackedWidgetChatAndHistory = nullptr;
    QWidget* pageChat = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label = nullptr;
    ButtonWithChatCounter* pushButtonChat = nullptr;
    QPushButton* pushButtonHistory = nullptr;
    QLabel* label_2 = nullptr;
    SingleChatView* chatView = nullptr;
    QWidget* pageHistory = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label_4 = nullptr;
    ButtonWithChatCounter* pushButtonChat_2 = nullptr;
    QPushButton* pushButtonHistory_2 = nullptr;
    QLabel* label_5 = nullptr;
    SingleHistoryView* historyView = nullptr;

    // The view must have the slots onToChat() and onToHistory().
    void setupUi(QWidget* view);
    void retranslateUi(QWidget* view);
};
