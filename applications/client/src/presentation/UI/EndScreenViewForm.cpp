#include "presentation/UI/EndScreenViewForm.h"

#include "presentation/chat/ButtonWithChatCounter.h"
#include "presentation/chat/SingleChatView.h"
#include "presentation/chat/SingleHistoryView.h"
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/SessionFormParts.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QFrame* endScreenLine(QWidget* parent, const char* name, QFrame::Shape shape)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet("color: rgb( 220,219,219);");
    return line;
}

} // namespace

void Ui_EndScreenView::setupUi(QWidget* view)
{
    if (view->objectName().isEmpty())
        view->setObjectName("EndScreenView");
    view->resize(340, 474);
    view->setMinimumSize(340, 474);
    view->setMaximumSize(398, 474);
    view->setStyleSheet("background-color: rgb(255, 255, 255);\nfont-family: Interstate-Light;");

    verticalLayout_3 = new QVBoxLayout(view);
    verticalLayout_3->setObjectName("verticalLayout_3");
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);

    const session_form::SupporterBand band = session_form::supporterBand(view);
    frameSupporter = band.frame;
    horizontalLayout_3 = band.row;
    labelSupporterGravatar = band.picture;

    verticalLayout_4 = new QVBoxLayout();
    verticalLayout_4->setObjectName("verticalLayout_4");
    verticalLayout_4->setSpacing(5);
    // No right margin and a narrow separator row: in the bundled typefaces "Ihr Supporter:" and
    // "Dauer: 100:00:00" take all but a few pixels of the column's width.
    verticalLayout_4->setContentsMargins(20, -1, 0, -1);
    // The column takes the band's width beside the picture, and what it cannot take goes to
    // the stretch after it: with the meter and the telephone row hidden the column grows no
    // wider than its caption and name, and the picture's cell took the rest and pushed both
    // to the right edge.
    horizontalLayout_3->addLayout(verticalLayout_4, 1);
    horizontalLayout_3->addStretch();
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName("horizontalLayout_4");
    horizontalLayout_4->setSpacing(5);
    verticalLayout_4->addLayout(horizontalLayout_4);
    label_3 = new QLabel(frameSupporter);
    label_3->setObjectName("label_3");
    label_3->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    // As wide as its text: a wider caption would cut the duration beside it off.
    label_3->setFont(session_form::fontOf(label_3, "Interstate-Bold"));
    // The view's sheet names its light face for every child and beats the font set above.
    label_3->setStyleSheet("color: rgb( 57,58,66);\nfont-family: Interstate-Bold;");
    horizontalLayout_4->addWidget(label_3, 0, Qt::AlignLeft | Qt::AlignBottom);
    line = endScreenLine(frameSupporter, "line", QFrame::VLine);
    // As wide as the one-pixel line it draws.
    line->setFixedSize(1, 17);
    horizontalLayout_4->addWidget(line, 0, Qt::AlignBottom);
    labelTaxameter = new QLabel(frameSupporter);
    labelTaxameter->setObjectName("labelTaxameter");
    labelTaxameter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    labelTaxameter->setMinimumWidth(105);
    labelTaxameter->setMaximumHeight(25);
    labelTaxameter->setStyleSheet("color: rgb( 57,58,66);");
    horizontalLayout_4->addWidget(labelTaxameter, 0, Qt::AlignBottom);

    labelSupporterName = new ElidedLabel(frameSupporter);
    labelSupporterName->setObjectName("labelSupporterName");
    // The supporter's name and telephone are the server's text, never markup.
    labelSupporterName->setTextFormat(Qt::PlainText);
    labelSupporterName->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    labelSupporterName->setMinimumSize(0, 0);
    labelSupporterName->setMaximumHeight(25);
    labelSupporterName->setFont(session_form::fontOf(labelSupporterName, "Interstate-Bold"));
    labelSupporterName->setStyleSheet(session_form::cCaptionStyle);
    labelSupporterName->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    verticalLayout_4->addWidget(labelSupporterName, 0, Qt::AlignTop);
    horizontalLayout_6 = new QHBoxLayout();
    horizontalLayout_6->setObjectName("horizontalLayout_6");
    horizontalLayout_6->setSpacing(0);
    verticalLayout_4->addLayout(horizontalLayout_6);
    labelPhoneID = new QLabel(frameSupporter);
    labelPhoneID->setObjectName("labelPhoneID");
    labelPhoneID->setStyleSheet("font-family: \"Interstate-Bold\";");
    horizontalLayout_6->addWidget(labelPhoneID);
    labelPhone = new ElidedLabel(frameSupporter);
    labelPhone->setObjectName("labelPhone");
    labelPhone->setTextFormat(Qt::PlainText);
    labelPhone->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    labelPhone->setStyleSheet("color: rgb( 57,58,66);\nfont-family: Interstate-Light;");
    labelPhone->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    horizontalLayout_6->addWidget(labelPhone);
    verticalLayout_3->addWidget(frameSupporter);

    frame_2 = new QFrame(view);
    frame_2->setObjectName("frame_2");
    frame_2->setFrameShape(QFrame::NoFrame);
    frame_2->setFrameShadow(QFrame::Plain);
    frame_2->setLineWidth(0);
    frame_2->setMinimumHeight(42);
    frame_2->setMaximumHeight(42);
    horizontalLayout_5 = new QHBoxLayout(frame_2);
    horizontalLayout_5->setObjectName("horizontalLayout_5");
    horizontalLayout_5->setSpacing(10);
    horizontalLayout_5->setContentsMargins(20, 10, 20, 10);
    labelRemoteAccessState = new QLabel(frame_2);
    labelRemoteAccessState->setObjectName("labelRemoteAccessState");
    session_form::fixSize(labelRemoteAccessState, 22, 22);
    labelRemoteAccessState->setLineWidth(0);
    horizontalLayout_5->addWidget(labelRemoteAccessState);
    line_4 = endScreenLine(frame_2, "line_4", QFrame::VLine);
    line_4->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line_4->setMinimumHeight(23);
    horizontalLayout_5->addWidget(line_4);
    label_6 = new QLabel(frame_2);
    label_6->setObjectName("label_6");
    label_6->setStyleSheet("color: rgb( 57,58,66);\nfont-family: Interstate-Bold;");
    horizontalLayout_5->addWidget(label_6);
    verticalLayout_3->addWidget(frame_2);
    line_2 = endScreenLine(view, "line_2", QFrame::HLine);
    verticalLayout_3->addWidget(line_2);

    stackedWidgetChatAndHistory = new QStackedWidget(view);
    stackedWidgetChatAndHistory->setObjectName("stackedWidgetChatAndHistory");
    stackedWidgetChatAndHistory->setStyleSheet(
        "#stackedWidgetChatAndHistory {\nbackground-color: rgb(255, 255, 255);\n}");
    stackedWidgetChatAndHistory->setLineWidth(0);

    pageChat = session_form::page(stackedWidgetChatAndHistory, "pageChat");
    verticalLayout = session_form::pageLayout(pageChat, "verticalLayout");
    pushButtonChat =
        session_form::tab<ButtonWithChatCounter>(pageChat, "pushButtonChat", session_form::cTabCurrentChat, true);
    pushButtonHistory =
        session_form::tab<QPushButton>(pageChat, "pushButtonHistory", session_form::cTabOtherOnChat, false);
    const session_form::TabRow chatRow = session_form::tabRow(pageChat, verticalLayout, "horizontalLayout_2", "label_5",
                                                              session_form::cLeadInBorder, pushButtonChat,
                                                              pushButtonHistory, "label_4");
    horizontalLayout_2 = chatRow.row;
    label_5 = chatRow.lead;
    label_4 = chatRow.tail;
    chatView = new SingleChatView(pageChat);
    chatView->setObjectName("chatView");
    chatView->setStyleSheet("#chatView {\nbackground-color: rgb(255, 255, 255);\n}");
    verticalLayout->addWidget(chatView);

    pageHistory = session_form::page(stackedWidgetChatAndHistory, "pageHistory");
    verticalLayout_2 = session_form::pageLayout(pageHistory, "verticalLayout_2");
    pushButtonChat_2 =
        session_form::tab<QPushButton>(pageHistory, "pushButtonChat_2", session_form::cTabOtherOnHistory, false);
    pushButtonChat_2->setMaximumWidth(198);
    pushButtonHistory_2 = session_form::tab<ButtonWithChatCounter>(pageHistory, "pushButtonHistory_2",
                                                                    session_form::cTabCurrentHistory, true);
    const session_form::TabRow historyRow =
        session_form::tabRow(pageHistory, verticalLayout_2, "horizontalLayout", "label", session_form::cBottomBorder,
                             pushButtonChat_2, pushButtonHistory_2, "label_2");
    horizontalLayout = historyRow.row;
    label = historyRow.lead;
    label_2 = historyRow.tail;
    historyView = new SingleHistoryView(pageHistory);
    historyView->setObjectName("historyView");
    verticalLayout_2->addWidget(historyView);
    verticalLayout_3->addWidget(stackedWidgetChatAndHistory);

    retranslateUi(view);
    // After the texts: an empty text would clear the picture.
    labelRemoteAccessState->setPixmap(QPixmap(":/client/remote_control_normal.png"));
    session_form::connectTabs(view, pushButtonChat_2, pushButtonHistory, stackedWidgetChatAndHistory);
}

void Ui_EndScreenView::retranslateUi(QWidget* view)
{
    view->setWindowTitle(QString());
    label_3->setText(QCoreApplication::translate("EndScreenView", "Ihr Supporter:"));
    labelPhoneID->setText(QCoreApplication::translate("EndScreenView", "Tel.: "));
    label_6->setText(QCoreApplication::translate("EndScreenView", "Fernzugriff beendet"));
    session_form::translateTabs("EndScreenView", pushButtonChat, pushButtonChat_2, pushButtonHistory, pushButtonHistory_2);
    for (QLabel* empty : {static_cast<QLabel*>(labelSupporterGravatar), labelTaxameter, label_5, label_4, label, label_2})
        empty->setText(QString());
    labelSupporterName->setText(QString());
    labelPhone->setText(QString());
}
