#include "presentation/UI/InRemoteAccessViewForm.h"

#include "presentation/chat/ButtonWithChatCounter.h"
#include "presentation/chat/SingleChatView.h"
#include "presentation/chat/SingleHistoryView.h"
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/InRemoteAccessStateView.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/SessionFormParts.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>


void Ui_InRemoteAccessView::setupUi(QWidget* view)
{
    if (view->objectName().isEmpty())
        view->setObjectName("InRemoteAccessView");
    view->resize(340, 474);
    view->setMinimumSize(340, 474);
    view->setMaximumSize(340, 474);
    view->setFont(session_form::fontOf(view, "Interstate-Light"));
    view->setStyleSheet("background-color: rgb(255, 255, 255);\nfont-family: Interstate-Light;");

    verticalLayout_3 = new QVBoxLayout(view);
    verticalLayout_3->setObjectName("verticalLayout_3");
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);

    const session_form::SupporterBand band = session_form::supporterBand(view);
    frameSupporter = band.frame;
    horizontalLayout_3 = band.row;
    labelSupporterGravatar = band.picture;
    frameSupporter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    verticalLayout_4 = new QVBoxLayout();
    verticalLayout_4->setObjectName("verticalLayout_4");
    verticalLayout_4->setSpacing(5);
    // No right margin and a narrow separator row: in the bundled typefaces "Ihr Supporter:" and
    // "Dauer: 100:00:00" take all but a few pixels of the column's width.
    verticalLayout_4->setContentsMargins(20, 0, 0, 0);
    horizontalLayout_3->addLayout(verticalLayout_4);

    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName("horizontalLayout_4");
    horizontalLayout_4->setSpacing(5);
    verticalLayout_4->addLayout(horizontalLayout_4);

    label_3 = new QLabel(frameSupporter);
    label_3->setObjectName("label_3");
    label_3->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    // As wide as its text: a wider caption would cut the duration beside it off.
    label_3->setMaximumHeight(25);
    label_3->setFont(session_form::fontOf(label_3, "Interstate-Bold"));
    // The view's sheet names its light face for every child and beats the font set above.
    label_3->setStyleSheet("color: rgb( 57,58,66);\nfont-family: Interstate-Bold;");
    horizontalLayout_4->addWidget(label_3, 0, Qt::AlignLeft | Qt::AlignBottom);

    line_2 = new QFrame(frameSupporter);
    line_2->setObjectName("line_2");
    // As wide as the one-pixel line it draws.
    line_2->setFixedSize(1, 17);
    line_2->setFrameShape(QFrame::VLine);
    line_2->setFrameShadow(QFrame::Plain);
    line_2->setStyleSheet("color: rgb( 220,219,219);");
    horizontalLayout_4->addWidget(line_2, 0, Qt::AlignBottom);

    labelTaxameter = new QLabel(frameSupporter);
    labelTaxameter->setObjectName("labelTaxameter");
    labelTaxameter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    labelTaxameter->setMinimumSize(0, 0);
    labelTaxameter->setMaximumHeight(25);
    labelTaxameter->setFont(session_form::fontOf(labelTaxameter, "Interstate-Light"));
    labelTaxameter->setStyleSheet("color: rgb( 57,58,66);");
    horizontalLayout_4->addWidget(labelTaxameter, 0, Qt::AlignBottom);

    labelSupporterName = new ElidedLabel(frameSupporter);
    labelSupporterName->setObjectName("labelSupporterName");
    // The supporter's name and telephone are the server's text, never markup.
    labelSupporterName->setTextFormat(Qt::PlainText);
    labelSupporterName->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    labelSupporterName->setMaximumHeight(25);
    labelSupporterName->setFont(session_form::fontOf(labelSupporterName, "Interstate-Bold"));
    labelSupporterName->setStyleSheet(session_form::cCaptionStyle);
    labelSupporterName->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    verticalLayout_4->addWidget(labelSupporterName, 0, Qt::AlignTop);

    horizontalLayout_5 = new QHBoxLayout();
    horizontalLayout_5->setObjectName("horizontalLayout_5");
    verticalLayout_4->addLayout(horizontalLayout_5);
    labelPhoneID = new QLabel(frameSupporter);
    labelPhoneID->setObjectName("labelPhoneID");
    labelPhoneID->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    labelPhoneID->setStyleSheet(session_form::cCaptionStyle);
    horizontalLayout_5->addWidget(labelPhoneID);
    labelPhone = new ElidedLabel(frameSupporter);
    labelPhone->setObjectName("labelPhone");
    labelPhone->setTextFormat(Qt::PlainText);
    labelPhone->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    labelPhone->setMaximumHeight(25);
    labelPhone->setStyleSheet(session_form::cCaptionStyle);
    labelPhone->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    horizontalLayout_5->addWidget(labelPhone);
    verticalLayout_3->addWidget(frameSupporter);

    widgetStateView = new InRemoteAccessStateView(view);
    widgetStateView->setObjectName("widgetStateView");
    widgetStateView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    widgetStateView->setMinimumHeight(42);
    widgetStateView->setMaximumHeight(42);
    widgetStateView->setStyleSheet("#widgetStateView {\nmargin-bottom: 1;\n}");
    verticalLayout_3->addWidget(widgetStateView);

    stackedWidgetChatAndHistory = new QStackedWidget(view);
    stackedWidgetChatAndHistory->setObjectName("stackedWidgetChatAndHistory");
    stackedWidgetChatAndHistory->setLineWidth(0);

    pageChat = session_form::page(stackedWidgetChatAndHistory, "pageChat");
    verticalLayout = session_form::pageLayout(pageChat, "verticalLayout");
    pushButtonChat =
        session_form::tab<ButtonWithChatCounter>(pageChat, "pushButtonChat", session_form::cTabCurrentChat, true);
    pushButtonHistory =
        session_form::tab<QPushButton>(pageChat, "pushButtonHistory", session_form::cTabOtherOnChat, false);
    const session_form::TabRow chatRow = session_form::tabRow(pageChat, verticalLayout, "horizontalLayout_2", "label",
                                                              session_form::cLeadInBorder, pushButtonChat,
                                                              pushButtonHistory, "label_2");
    horizontalLayout_2 = chatRow.row;
    label = chatRow.lead;
    label_2 = chatRow.tail;
    chatView = new SingleChatView(pageChat);
    chatView->setObjectName("chatView");
    chatView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    verticalLayout->addWidget(chatView);

    pageHistory = session_form::page(stackedWidgetChatAndHistory, "pageHistory");
    verticalLayout_2 = session_form::pageLayout(pageHistory, "verticalLayout_2");
    pushButtonChat_2 = session_form::tab<ButtonWithChatCounter>(pageHistory, "pushButtonChat_2",
                                                                 session_form::cTabOtherOnHistory, false);
    pushButtonHistory_2 =
        session_form::tab<QPushButton>(pageHistory, "pushButtonHistory_2", session_form::cTabCurrentHistory, true);
    const session_form::TabRow historyRow =
        session_form::tabRow(pageHistory, verticalLayout_2, "horizontalLayout", "label_4", session_form::cBottomBorder,
                             pushButtonChat_2, pushButtonHistory_2, "label_5");
    horizontalLayout = historyRow.row;
    horizontalLayout->setContentsMargins(-1, 0, -1, -1);
    label_4 = historyRow.lead;
    label_5 = historyRow.tail;
    historyView = new SingleHistoryView(pageHistory);
    historyView->setObjectName("historyView");
    verticalLayout_2->addWidget(historyView);
    verticalLayout_3->addWidget(stackedWidgetChatAndHistory);

    retranslateUi(view);
    session_form::connectTabs(view, pushButtonChat_2, pushButtonHistory, stackedWidgetChatAndHistory);
}

void Ui_InRemoteAccessView::retranslateUi(QWidget* view)
{
    view->setWindowTitle(QString());
    label_3->setText(QCoreApplication::translate("InRemoteAccessView", "Ihr Supporter:"));
    labelPhoneID->setText(QCoreApplication::translate("InRemoteAccessView", "Tel.:"));
    session_form::translateTabs("InRemoteAccessView", pushButtonChat, pushButtonChat_2, pushButtonHistory, pushButtonHistory_2);
    for (QLabel* empty : {static_cast<QLabel*>(labelSupporterGravatar), labelTaxameter, label, label_2, label_4, label_5})
        empty->setText(QString());
    labelSupporterName->setText(QString());
    labelPhone->setText(QString());
}
