#pragma once
// The widget tree of the customer's waiting screen: the sender's details and the request text
// in a grey frame above, the confirmation, the hint to keep the module open and the button that
// withdraws the request below. 340 pixels wide.

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTextEdit;
class QVBoxLayout;
class QWidget;

class Ui_WaitingView {
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QFrame* frame = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label = nullptr;
    QLabel* labelClientCompanyName = nullptr;
    QLabel* labelClientName = nullptr;
    QLabel* labelClientPhone = nullptr;
    QLabel* label_5 = nullptr;
    QTextEdit* textEditDescription = nullptr;
    QFrame* frame_2 = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_2 = nullptr;
    QFrame* frame_3 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label_6 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QLabel* label_7 = nullptr;
    QLabel* label_8 = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QPushButton* pushButtonAbortSupportRequest = nullptr;

    void setupUi(QWidget* view);
    void retranslateUi(QWidget* view);

private:
    void buildDetails(QWidget* view);
    void buildNotes(QWidget* view);
};
