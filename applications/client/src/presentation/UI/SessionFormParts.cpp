#include "presentation/UI/SessionFormParts.h"

#include "presentation/chat/ButtonWithChatCounter.h"
#include "presentation/chat/SingleChatView.h"
#include "presentation/chat/SingleHistoryView.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/PageSwitchKeys.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QMetaObject>

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace session_form {

const char* const cTabCurrentChat =
    "QPushButton {\ncolor: rgb(255, 170, 0);\nborder: 1px solid;\nborder-color: rgb(220, 219, 219);\n"
    "background-color: white;\nborder-bottom: 1px;\nborder-left-color: transparent;\n}";
const char* const cTabOtherOnChat =
    "QPushButton {\ncolor: rgb( 57,58,66);\nborder: 1px solid;\nborder-color: rgb(220, 219, 219);\n"
    "border-top-color: white;\nborder-left: 0px;\nborder-right-color: white;\nbackground-color: white;\n}";
const char* const cTabOtherOnHistory =
    "QPushButton {\ncolor: rgb( 57,58,66);\nborder: 1px solid;\nborder-color: rgb(220, 219, 219);\n"
    "border-top: 2px solid white;\nborder-left-color: transparent;\nbackground-color: white;\n}";
const char* const cTabCurrentHistory =
    "QPushButton {\ncolor: rgb(255, 170, 0);\nborder: 1px solid;\nborder-color: rgb(220, 219, 219);\n"
    "border-bottom-color: rgb(255, 255, 255);\nborder-left: 0px transparent;\nbackground-color: white;\n}";
const char* const cBottomBorder = "border: 1px solid rgb(220, 219, 219);\nborder-top-color: transparent;\n"
                                  "border-left-color: transparent;\nborder-right-color: transparent;";
const char* const cLeadInBorder =
    "border: 1px solid rgb(220, 219, 219);\nborder-top-color: transparent;\nborder-left-color: transparent;";
const char* const cCaptionStyle = "QLabel {\nfont-family: Interstate-Bold;\ncolor: rgb( 57,58,66);\n}";

QFont fontOf(const QWidget* widget, const char* family)
{
    QFont font = widget->font();
    font.setFamily(family);
    font.setBold(false);
    return font;
}

void fixSize(QWidget* widget, int width, int height)
{
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    widget->setMinimumSize(width, height);
    widget->setMaximumSize(width, height);
}

QLabel* tabEdge(QWidget* page, const char* name, const char* style)
{
    auto* edge = new QLabel(page);
    edge->setObjectName(name);
    edge->setStyleSheet(style);
    return edge;
}

QLabel* tabTail(QWidget* page, const char* name)
{
    QLabel* tail = tabEdge(page, name, cBottomBorder);
    tail->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    tail->setMinimumHeight(33);
    tail->setMaximumHeight(33);
    return tail;
}

template <class Button> Button* tab(QWidget* page, const char* name, const char* style, bool current)
{
    auto* button = new Button(page);
    button->setObjectName(name);
    fixSize(button, 150, 33);
    button->setEnabled(true);
    button->setFont(fontOf(button, "Interstate-Light"));
    button->setCursor(current ? Qt::ArrowCursor : Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoFillBackground(false);
    button->setStyleSheet(style);
    button->setCheckable(false);
    button->setDefault(false);
    button->setFlat(false);
    return button;
}

template QPushButton* tab<QPushButton>(QWidget*, const char*, const char*, bool);
template ButtonWithChatCounter* tab<ButtonWithChatCounter>(QWidget*, const char*, const char*, bool);

QVBoxLayout* pageLayout(QWidget* page, const char* name)
{
    auto* layout = new QVBoxLayout(page);
    layout->setObjectName(name);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 10, 0, 0);
    return layout;
}

QWidget* page(QStackedWidget* stack, const char* name)
{
    auto* page = new QWidget();
    page->setObjectName(name);
    page->setStyleSheet(QString("#%1 {\nbackground-color: rgb(255, 255, 255);\n}").arg(name));
    stack->addWidget(page);
    return page;
}

SupporterBand supporterBand(QWidget* view)
{
    SupporterBand band;
    band.frame = new QFrame(view);
    band.frame->setObjectName("frameSupporter");
    band.frame->setMinimumHeight(72);
    band.frame->setMaximumHeight(72);
    band.frame->setFrameShape(QFrame::NoFrame);
    band.frame->setFrameShadow(QFrame::Plain);
    band.frame->setLineWidth(0);
    band.frame->setStyleSheet("#frameSupporter {\nborder: 0;\nborder-bottom: 1 solid rgb( 220,219,219);\n"
                              "background-color: rgb(255, 255, 255);\n}");
    band.row = new QHBoxLayout(band.frame);
    band.row->setObjectName("horizontalLayout_3");
    band.row->setSpacing(0);
    band.row->setContentsMargins(20, 5, 0, 5);
    band.picture = new Label_w_Gravatar(band.frame);
    band.picture->setObjectName("labelSupporterGravatar");
    band.picture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    band.picture->setMinimumSize(60, 60);
    band.row->addWidget(band.picture, 0, Qt::AlignLeft);
    return band;
}

TabRow tabRow(QWidget* page, QVBoxLayout* pageLayout, const char* rowName, const char* leadName,
              const char* leadStyle, QAbstractButton* first, QAbstractButton* second, const char* tailName)
{
    TabRow made;
    made.row = new QHBoxLayout();
    made.row->setObjectName(rowName);
    made.row->setSpacing(0);
    pageLayout->addLayout(made.row);
    made.lead = tabEdge(page, leadName, leadStyle);
    fixSize(made.lead, 20, 33);
    made.row->addWidget(made.lead, 0, Qt::AlignLeft | Qt::AlignTop);
    made.row->addWidget(first, 0, Qt::AlignLeft | Qt::AlignTop);
    made.row->addWidget(second, 0, Qt::AlignLeft | Qt::AlignTop);
    made.tail = tabTail(page, tailName);
    made.row->addWidget(made.tail, 0, Qt::AlignTop);
    return made;
}

void connectTabs(QWidget* view, QAbstractButton* toChat, QAbstractButton* toHistory, QStackedWidget* pages)
{
    QObject::connect(toChat, SIGNAL(clicked()), view, SLOT(onToChat()));
    QObject::connect(toHistory, SIGNAL(clicked()), view, SLOT(onToHistory()));
    pages->setCurrentIndex(0);
    QMetaObject::connectSlotsByName(view);
    // The tab buttons take no focus; with two pages either key turns to the other one.
    presentation::addPageSwitchKeys(view, [view, pages](int) {
        QMetaObject::invokeMethod(view, pages->currentIndex() == 0 ? "onToHistory" : "onToChat");
    });
}

void translateTabs(const char* context, QAbstractButton* chat, QAbstractButton* chat2, QAbstractButton* history,
                   QAbstractButton* history2)
{
    for (QAbstractButton* button : {chat, chat2})
        button->setText(QCoreApplication::translate(context, "Chat"));
    for (QAbstractButton* button : {history, history2})
        button->setText(QCoreApplication::translate(context, "Verlauf"));
}

} // namespace session_form
