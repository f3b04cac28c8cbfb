#pragma once
// The widget tree of the state strip in the in-session view: four 22 x 22 state icons between
// thin lines and the emergency-stop button at the right end, a line along the bottom.
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

class Ui_InRemoteAccessStateView {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QLabel* labelRemoteAccessState = nullptr;
    QFrame* line_4 = nullptr;
    QLabel* labelShowScreenState = nullptr;
    QFrame* line_2 = nullptr;
    QLabel* labelFileTransferState = nullptr;
    QFrame* line_3 = nullptr;
    QLabel* labelRecordingState = nullptr;
    QPushButton* pushButtonEmergencyStop = nullptr;
    QFrame* line = nullptr;

    void setupUi(QWidget* view);
    void retranslateUi(QWidget* view);
};
