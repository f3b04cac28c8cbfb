#include "presentation/UI/InRemoteAccessStateViewForm.h"

#include "tools/StyleSheets.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QLabel* stateStripIcon(QWidget* view, QHBoxLayout* row, const char* name, const char* picture)
{
    auto* label = new QLabel(view);
    label->setObjectName(name);
    label->setFixedSize(22, 22);
    label->setLineWidth(0);
    label->setPixmap(QPixmap(picture));
    row->addWidget(label);
    return label;
}

QFrame* stateStripLine(QWidget* view, QBoxLayout* layout, const char* name, QFrame::Shape shape)
{
    auto* line = new QFrame(view);
    line->setObjectName(name);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet("color: rgb( 220,219,219);");
    if (shape == QFrame::VLine)
        line->setMinimumHeight(23);
    layout->addWidget(line);
    return line;
}

} // namespace

void Ui_InRemoteAccessStateView::setupUi(QWidget* view)
{
    if (view->objectName().isEmpty())
        view->setObjectName("InRemoteAccessStateView");
    view->resize(317, 43);
    view->setMinimumHeight(42);
    view->setMaximumHeight(43);
    view->setStyleSheet("font-family: Interstate-Light;");

    verticalLayout = new QVBoxLayout(view);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName("horizontalLayout_3");
    horizontalLayout_3->setSpacing(10);
    horizontalLayout_3->setContentsMargins(20, 10, 20, 10);
    verticalLayout->addLayout(horizontalLayout_3);

    labelRemoteAccessState =
        stateStripIcon(view, horizontalLayout_3, "labelRemoteAccessState", ":/client/remote_control_normal.png");
    line_4 = stateStripLine(view, horizontalLayout_3, "line_4", QFrame::VLine);
    labelShowScreenState =
        stateStripIcon(view, horizontalLayout_3, "labelShowScreenState", ":/client/remote_view_normal.png");
    line_2 = stateStripLine(view, horizontalLayout_3, "line_2", QFrame::VLine);
    labelFileTransferState =
        stateStripIcon(view, horizontalLayout_3, "labelFileTransferState", ":/shared/file_transfer_normal.png");
    line_3 = stateStripLine(view, horizontalLayout_3, "line_3", QFrame::VLine);
    labelRecordingState = stateStripIcon(view, horizontalLayout_3, "labelRecordingState", ":/shared/record_normal.png");
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    pushButtonEmergencyStop = new QPushButton(view);
    pushButtonEmergencyStop->setObjectName("pushButtonEmergencyStop");
    pushButtonEmergencyStop->setFixedSize(100, 22);
    pushButtonEmergencyStop->setCursor(Qt::PointingHandCursor);
    pushButtonEmergencyStop->setFocusPolicy(Qt::TabFocus);
    // The main window is a dialog, where a button that had the focus stays its default: Return
    // anywhere in it would switch the remote access off.
    pushButtonEmergencyStop->setAutoDefault(false);
    pushButtonEmergencyStop->setStyleSheet(
        "QPushButton {\nborder: 1px solid rgb(202,202,202);\nbackground-color: rgb(255,255,255);\n"
        "color: rgb(57,58,66);\nfont-family: Interstate-Light;\n}\n"
        "QPushButton:hover {\nborder: 1px solid rgb(201,47,6);\nbackground-color: rgb(255,255,255);\n"
        "color: rgb(201,47,6);\n}\n"
        "QPushButton:disabled {\nborder: 1px solid rgba(202,202,202,40);\nbackground-color: rgba(255,255,255,40);\n"
        "color: rgba(57,58,66,40);\n}");
    tools::markKeyboardFocus(pushButtonEmergencyStop);
    horizontalLayout_3->addWidget(pushButtonEmergencyStop);

    line = stateStripLine(view, verticalLayout, "line", QFrame::HLine);
    verticalLayout->setAlignment(line, Qt::AlignBottom);

    retranslateUi(view);
}

void Ui_InRemoteAccessStateView::retranslateUi(QWidget* view)
{
    // The icons keep their pictures: an empty text would clear them.
    view->setWindowTitle(QString());
    pushButtonEmergencyStop->setToolTip(
        QCoreApplication::translate("InRemoteAccessStateView", "Deaktiviert den Fernzugriff"));
    pushButtonEmergencyStop->setText(QCoreApplication::translate("InRemoteAccessStateView", "NOT-AUS (F12)"));
}
