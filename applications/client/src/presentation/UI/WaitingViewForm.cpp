#include "presentation/UI/WaitingViewForm.h"

#include "tools/Pixmaps.h"
#include "tools/StyleSheets.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <utility>

namespace {

const char* const cWaitingBold = "font-family: Interstate-Bold; font-weight: bold; color: rgb(57,58,66);";
const char* const cWaitingLight = "font-family: Interstate-Light; color: rgb(57,58,66);";

QLabel* waitingLabel(QWidget* parent, const char* name, const QString& style)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(style);
    return label;
}

QLabel* waitingPicture(QWidget* parent, const char* name, const char* path, QSize size)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFixedSize(size);
    const QPixmap picture(path);
    tools::assignScaled(label, &picture);
    return label;
}

QHBoxLayout* waitingRow(const char* name, int spacing, QMargins margins)
{
    auto* row = new QHBoxLayout;
    row->setObjectName(name);
    row->setSpacing(spacing);
    row->setContentsMargins(margins);
    return row;
}

} // namespace

void Ui_WaitingView::setupUi(QWidget* view)
{
    view->setObjectName("WaitingView");
    view->resize(340, 465);
    view->setMinimumSize(340, 0);
    view->setMaximumSize(340, 16777215);
    QFont font = view->font();
    font.setFamily("Interstate");
    view->setFont(font);
    view->setStyleSheet("QWidget#WaitingView { background-color: rgb(255, 255, 255); }");
    view->setWindowTitle(QString());

    verticalLayout_2 = new QVBoxLayout(view);
    verticalLayout_2->setObjectName("verticalLayout_2");
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    buildDetails(view);
    buildNotes(view);
    retranslateUi(view);
    QObject::connect(pushButtonAbortSupportRequest, SIGNAL(clicked()), view, SLOT(onAbortSupportRequest()));
}

void Ui_WaitingView::buildDetails(QWidget* view)
{
    frame = new QFrame(view);
    frame->setObjectName("frame");
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Plain);
    frame->setStyleSheet("QFrame#frame { background-color: rgb(247,247,247); border: none; "
                         "border-bottom: 1px solid rgb(220,219,219); }");
    verticalLayout = new QVBoxLayout(frame);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    label = waitingLabel(frame, "label", QString(cWaitingBold) + " margin-left: 20px; margin-top: 20px; margin-bottom: 10px;");
    verticalLayout->addWidget(label);
    for (auto [member, name] : {std::pair<QLabel**, const char*>{&labelClientCompanyName, "labelClientCompanyName"},
                                {&labelClientName, "labelClientName"},
                                {&labelClientPhone, "labelClientPhone"}}) {
        *member = waitingLabel(frame, name, QString(cWaitingLight) + " margin-left: 20px; margin-top: 5px;");
        (*member)->setWordWrap(true); // what the customer typed can be longer than the view is wide
        verticalLayout->addWidget(*member);
    }
    label_5 = waitingLabel(frame, "label_5",
                           QString(cWaitingBold) + " margin-left: 20px; margin-top: 10px; margin-bottom: 10px;");
    verticalLayout->addWidget(label_5);

    textEditDescription = new QTextEdit(frame);
    textEditDescription->setObjectName("textEditDescription");
    textEditDescription->setReadOnly(true);
    textEditDescription->setTabChangesFocus(true);
    textEditDescription->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textEditDescription->setFrameShape(QFrame::NoFrame);
    textEditDescription->setMaximumHeight(80);
    textEditDescription->setStyleSheet("QTextEdit { margin-left: 20px; margin-right: 20px; margin-bottom: 10px; "
                                       "background-color: rgb(247,247,247); border: none; color: rgb(57,58,66); "
                                       "font-family: Interstate-Light; }");
    verticalLayout->addWidget(textEditDescription);
    verticalLayout->addStretch(1);
    verticalLayout_2->addWidget(frame);
}

void Ui_WaitingView::buildNotes(QWidget* view)
{
    frame_2 = new QFrame(view);
    frame_2->setObjectName("frame_2");
    frame_2->setFrameShape(QFrame::NoFrame);
    verticalLayout_3 = new QVBoxLayout(frame_2);
    verticalLayout_3->setObjectName("verticalLayout_3");
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);

    horizontalLayout = waitingRow("horizontalLayout", 5, QMargins(20, 20, 20, 5));
    label_3 = waitingPicture(frame_2, "label_3", ":/client/check_green.png", QSize(20, 14));
    label_2 = waitingLabel(frame_2, "label_2", cWaitingBold);
    label_2->setWordWrap(true);
    label_2->setMinimumHeight(18);
    horizontalLayout->addWidget(label_3, 0, Qt::AlignBottom);
    horizontalLayout->addWidget(label_2, 1, Qt::AlignBottom);
    verticalLayout_3->addLayout(horizontalLayout);

    frame_3 = new QFrame(frame_2);
    frame_3->setObjectName("frame_3");
    frame_3->setStyleSheet("QFrame#frame_3 { border: none; border-bottom: 1px solid rgb(220,219,219); }");
    horizontalLayout_2 = waitingRow("horizontalLayout_2", 5, QMargins(44, 0, 20, 10));
    frame_3->setLayout(horizontalLayout_2);
    label_4 = waitingPicture(frame_3, "label_4", ":/client/info_hover.png", QSize(17, 17));
    label_6 = waitingLabel(frame_3, "label_6", QString(cWaitingLight) + " font-weight: normal;");
    label_6->setWordWrap(true);
    label_6->setMinimumHeight(18);
    horizontalLayout_2->addWidget(label_4, 0, Qt::AlignTop);
    horizontalLayout_2->addWidget(label_6, 1);
    verticalLayout_3->addWidget(frame_3);

    horizontalLayout_3 = waitingRow("horizontalLayout_3", 5, QMargins(20, 20, 20, 5));
    label_7 = waitingPicture(frame_2, "label_7", ":/shared/cancel_support_request_normal.png", QSize(20, 20));
    label_8 = waitingLabel(frame_2, "label_8", cWaitingBold);
    label_8->setWordWrap(true);
    horizontalLayout_3->addWidget(label_7);
    horizontalLayout_3->addWidget(label_8, 1);
    verticalLayout_3->addLayout(horizontalLayout_3);

    horizontalLayout_4 = new QHBoxLayout;
    horizontalLayout_4->setObjectName("horizontalLayout_4");
    horizontalLayout_4->setSpacing(0);
    const QMargins usual = horizontalLayout_4->contentsMargins();
    horizontalLayout_4->setContentsMargins(45, usual.top(), usual.right(), 10);
    pushButtonAbortSupportRequest = new QPushButton(frame_2);
    pushButtonAbortSupportRequest->setObjectName("pushButtonAbortSupportRequest");
    pushButtonAbortSupportRequest->setFixedSize(220, 26);
    pushButtonAbortSupportRequest->setCursor(Qt::PointingHandCursor);
    pushButtonAbortSupportRequest->setFocusPolicy(Qt::TabFocus);
    pushButtonAbortSupportRequest->setStyleSheet(
        "QPushButton { border: 1px solid rgb(202,202,202); background-color: rgb(234,234,234); "
        "color: rgb(57,58,66); font-family: Interstate-Light; }\n"
        "QPushButton:hover { border: none; background-color: rgb(240,170,0); color: rgb(255,255,255); }");
    tools::markKeyboardFocus(pushButtonAbortSupportRequest);
    horizontalLayout_4->addWidget(pushButtonAbortSupportRequest, 0, Qt::AlignLeft | Qt::AlignTop);
    horizontalLayout_4->addStretch(1);
    verticalLayout_3->addLayout(horizontalLayout_4);
    verticalLayout_3->addStretch(1);
    verticalLayout_2->addWidget(frame_2);
}

void Ui_WaitingView::retranslateUi(QWidget* view)
{
    const auto text = [](const char* source) { return QCoreApplication::translate("WaitingView", source); };
    view->setWindowTitle(QString());
    label->setText(text("Absender"));
    label_5->setText(text("Support-Anfrage"));
    // Tab stops on the request's text: a screen reader names it by its caption above it.
    textEditDescription->setAccessibleName(label_5->text());
    label_2->setText(text("Ihre Support-Anfrage wurde erfolgreich versendet."));
    label_6->setText(text("Damit Ihr Supporter Sie direkt kontaktieren kann halten Sie das Varnisk geöffnet!"));
    label_8->setText(text("Anfrage nicht mehr aktuell?"));
    pushButtonAbortSupportRequest->setText(text("Support-Anfrage zurückziehen"));
    pushButtonAbortSupportRequest->setToolTip(text("Zieht die Support-Anfrage zurück"));
}
