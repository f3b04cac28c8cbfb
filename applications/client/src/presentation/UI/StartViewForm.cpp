#include "presentation/UI/StartViewForm.h"

#include "presentation/UI/CurrentPageStack.h"
#include "presentation/UI/LinkFocus.h"
#include "tools/StyleSheets.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int cStartViewWidth = 340;
constexpr int cStartViewTabBarHeight = 33;

// The tab bar's cells: one line along the bottom runs under every cell but the active tab.
const char* const cStartViewTabCellStyle =
    "background-color: white; border-style: solid; border-color: rgb(220,219,219); border-width: 0px 0px 1px 0px;";
const char* const cStartViewActiveTabStyle =
    "background-color: white; color: rgb(255,170,0); border-style: solid; border-color: rgb(220,219,219); "
    "border-width: 0px 1px 0px 1px;";
const char* const cStartViewInactiveTabStyle =
    "QPushButton { background-color: white; color: rgb(57,58,66); border-style: solid; "
    "border-color: rgb(220,219,219); border-width: 0px 0px 1px 0px; }";

const char* const cStartViewPrimaryButtonStyle =
    "QPushButton { border: 1px solid rgb(202,202,202); background-color: rgb(234,234,234); color: rgb(57,58,66); }\n"
    "QPushButton:hover { border: none; background-color: rgb(240,170,0); color: white; }\n"
    "QPushButton:disabled { border: 1px solid rgba(202,202,202,40); background-color: rgba(234,234,234,40); "
    "color: rgba(57,58,66,40); }";
const char* const cStartViewPrimaryButtonWithoutDisabledStyle =
    "QPushButton { border: 1px solid rgb(202,202,202); background-color: rgb(234,234,234); color: rgb(57,58,66); }\n"
    "QPushButton:hover { border: none; background-color: rgb(240,170,0); color: white; }";
const char* const cStartViewSecondaryButtonStyle =
    "QPushButton { border: 1px solid rgb(202,202,202); background-color: white; color: rgb(57,58,66); }\n"
    "QPushButton:hover { background-color: rgb(234,234,234); }";

// A plain declaration list: the feedback colour of an ID field replaces its "border-color:".
const char* const cStartViewIdFieldStyle = "border-width: 1px; border-style: solid; border-color: rgb(240,170,0); "
                                  "padding-left: 5px; padding-right: 5px; color: rgb(57,58,66);";
const char* const cStartViewCaseFieldStyle = "border-width: 1px; border-style: solid; border-color: rgb(199,196,196); "
                                    "padding-left: 5px; padding-right: 5px; color: rgb(57,58,66);";
const char* const cStartViewSeparatorStyle = "color: rgb(220,219,219);";
const char* const cStartViewFieldLabelStyle = "font-family: Interstate-Bold; font-weight: bold; color: rgb(57,58,66);";

QFrame* startViewInfoFrame(QWidget* parent, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setStyleSheet(
        QString("#%1 { background-color: rgb(247,247,247); border-bottom: 1px solid rgb(220,219,219); }").arg(name));
    return frame;
}

QLabel* startViewLabel(QWidget* parent, const char* name, const char* style = nullptr)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    if (style)
        label->setStyleSheet(style);
    return label;
}

QLabel* startViewTabCell(QWidget* parent, const char* name, const char* style)
{
    QLabel* cell = startViewLabel(parent, name, style);
    cell->setFixedHeight(cStartViewTabBarHeight);
    return cell;
}

QPushButton* startViewButton(QWidget* parent, const char* name, const char* style, QSize size)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setStyleSheet(style);
    button->setFixedSize(size);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A button of the pages' actions, which shows where the keyboard is.
QPushButton* startViewActionButton(QWidget* parent, const char* name, const char* style, QSize size)
{
    QPushButton* button = startViewButton(parent, name, style, size);
    tools::markKeyboardFocus(button);
    return button;
}

QPushButton* startViewInactiveTab(QWidget* parent, const char* name)
{
    QPushButton* tab = startViewButton(parent, name, cStartViewInactiveTabStyle, QSize(150, cStartViewTabBarHeight));
    tab->setCheckable(false);
    tab->setAutoDefault(false);
    tab->setDefault(false);
    return tab;
}

QLabel* startViewActiveTab(QWidget* parent, const char* name)
{
    QLabel* tab = startViewTabCell(parent, name, cStartViewActiveTabStyle);
    tab->setFixedWidth(150);
    tab->setAlignment(Qt::AlignCenter);
    return tab;
}

QLineEdit* startViewIdField(QWidget* parent, const char* name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setFixedSize(120, 30);
    field->setAlignment(Qt::AlignCenter);
    field->setStyleSheet(cStartViewIdFieldStyle);
    return field;
}

QLabel* startViewTick(QWidget* parent, const char* name)
{
    QLabel* tick = startViewLabel(parent, name);
    tick->setFixedSize(20, 14);
    tick->setScaledContents(true);
    return tick;
}

QLabel* startViewHintLabel(QWidget* parent, const char* name)
{
    QLabel* hint = startViewLabel(parent, name, "color: rgb(57,58,66);");
    hint->setWordWrap(true);
    hint->setContentsMargins(20, 20, 20, 0);
    return hint;
}

QLabel* startViewLinkLabel(QWidget* parent, const char* name)
{
    QLabel* links = startViewLabel(parent, name, "color: rgb(57,58,66);");
    links->setTextFormat(Qt::RichText);
    links->setWordWrap(true);
    links->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The view decides what a link opens; nothing goes to the browser by itself.
    links->setOpenExternalLinks(false);
    links->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
    links->setContentsMargins(20, 10, 20, 0);
    presentation::takeFocusOnlyForLinks(links);
    return links;
}

// The grid of an ID field: the label, the field and its tick in a row, the default button below
// the field, initially disabled.
QGridLayout* startViewIdGrid(const char* name, QWidget* label, QLineEdit* field, QLabel* tick, QPushButton* button)
{
    auto* grid = new QGridLayout();
    grid->setObjectName(name);
    grid->setContentsMargins(20, 20, 15, 20);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    button->setDefault(true);
    button->setEnabled(false);
    grid->addWidget(label, 0, 0);
    grid->addWidget(field, 0, 1);
    grid->addWidget(tick, 0, 2);
    grid->addWidget(button, 1, 1);
    return grid;
}

QVBoxLayout* startViewInfoColumn(QFrame* frame)
{
    auto* column = new QVBoxLayout(frame);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 20);
    return column;
}

QFrame* startViewSeparator(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(cStartViewSeparatorStyle);
    return line;
}

QHBoxLayout* startViewTabBar(QFrame* bar)
{
    bar->setFixedSize(cStartViewWidth, cStartViewTabBarHeight);
    bar->setFrameShape(QFrame::NoFrame);
    auto* row = new QHBoxLayout(bar);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

// Connects only to slots the view has: the request tab's slots come with its own behaviour.
void startViewConnect(QObject* sender, const char* signal, QWidget* view, const char* slot)
{
    const QByteArray normalized = QMetaObject::normalizedSignature(slot);
    if (view->metaObject()->indexOfSlot(normalized.constData()) < 0)
        return;
    QObject::connect(sender, QByteArray("2" + QMetaObject::normalizedSignature(signal)).constData(), view,
                     QByteArray("1" + normalized).constData());
}

QString text(const char* source)
{
    return QCoreApplication::translate("StartView", source);
}

} // namespace

void Ui_StartView::setupUi(QWidget* view)
{
    view->setObjectName("StartView");
    view->setWindowTitle(QString());
    QFont font = view->font();
    font.setFamily("Interstate");
    view->setFont(font);
    view->resize(cStartViewWidth, 490);
    view->setMinimumSize(cStartViewWidth, 350);
    view->setMaximumWidth(cStartViewWidth);
    view->setStyleSheet("#StartView { background-color: rgb(255, 255, 255); padding: 0px; margin: 0px; }");

    verticalLayout_2 = new QVBoxLayout(view);
    verticalLayout_2->setObjectName("verticalLayout_2");
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    stackedWidget = new CurrentPageStack(view);
    stackedWidget->setObjectName("stackedWidget");
    verticalLayout_2->addWidget(stackedWidget);

    buildRemoteSupportPage();
    // "Support-Anfrage" after the session field and "Starten", as once the page behind is there.
    QWidget::setTabOrder(lineEditRemoteSupportId, pushButtonStartRemoteSupport);
    QWidget::setTabOrder(pushButtonStartRemoteSupport, pushButtonSupportRequest_2);
    retranslateUi(view);
    connectRemoteSupportPage(view);
    stackedWidget->setCurrentIndex(0);
    QMetaObject::connectSlotsByName(view);
}

void Ui_StartView::setupRequestSupportPage(QWidget* view)
{
    buildRequestSupportPage();
    // The whole chain again: the page's widgets joined the window's focus chain at its end.
    QWidget::setTabOrder(lineEditRemoteSupportId, pushButtonStartRemoteSupport);
    QWidget::setTabOrder(pushButtonStartRemoteSupport, lineEditCompanyId);
    QWidget::setTabOrder(lineEditCompanyId, pushButtonRequestSupport);
    QWidget::setTabOrder(pushButtonRequestSupport, lineEditClientCompany);
    QWidget::setTabOrder(lineEditClientCompany, lineEditClientName);
    QWidget::setTabOrder(lineEditClientName, lineEditClientPhone);
    QWidget::setTabOrder(lineEditClientPhone, textEditSupportRequest);
    QWidget::setTabOrder(textEditSupportRequest, pushButtonCreateSupportRequest);
    QWidget::setTabOrder(pushButtonCreateSupportRequest, pushButtonAbortSupportRequest);
    QWidget::setTabOrder(pushButtonAbortSupportRequest, pushButtonSupportRequest_2);
    QWidget::setTabOrder(pushButtonSupportRequest_2, pushButtonRemoteSupport);
    retranslateRequestSupportPage();
    connectRequestSupportPage(view);
    stackedWidget_2->setCurrentIndex(0);
}

void Ui_StartView::buildRemoteSupportPage()
{
    pageStartRemoteSupport = new QWidget(stackedWidget);
    pageStartRemoteSupport->setObjectName("pageStartRemoteSupport");
    pageStartRemoteSupport->setFixedWidth(cStartViewWidth);
    pageStartRemoteSupport->setStyleSheet("#pageStartRemoteSupport { background-color: white; } "
                                          "QWidget { font-family: Interstate-Light; }");
    auto* page = new QVBoxLayout(pageStartRemoteSupport);
    page->setSpacing(0);
    page->setContentsMargins(0, 0, 0, 0);

    frame = new QFrame(pageStartRemoteSupport);
    frame->setObjectName("frame");
    QHBoxLayout* tabs = startViewTabBar(frame);
    label_3 = startViewTabCell(frame, "label_3", cStartViewTabCellStyle);
    label_3->setFixedWidth(20);
    pushButtonRemoteSupport_2 = startViewActiveTab(frame, "pushButtonRemoteSupport_2");
    pushButtonSupportRequest_2 = startViewInactiveTab(frame, "pushButtonSupportRequest_2");
    pushButtonSupportRequest_2->setStyleSheet(QString(cStartViewInactiveTabStyle) +
                                              " QPushButton { font-family: Interstate-Light; }");
    label = startViewTabCell(frame, "label", cStartViewTabCellStyle);
    label->setMinimumWidth(20);
    tabs->addWidget(label_3);
    tabs->addWidget(pushButtonRemoteSupport_2);
    tabs->addWidget(pushButtonSupportRequest_2);
    tabs->addWidget(label);
    page->addWidget(frame);

    label_2 = startViewLabel(pageStartRemoteSupport, "label_2", cStartViewFieldLabelStyle);
    label_2->setFixedWidth(145);
    lineEditRemoteSupportId = startViewIdField(pageStartRemoteSupport, "lineEditRemoteSupportId");
    lineEditRemoteSupportId->setMaxLength(12);
    label_2->setBuddy(lineEditRemoteSupportId); // its name for a screen reader
    labelRAIDCorrect = startViewTick(pageStartRemoteSupport, "labelRAIDCorrect");
    pushButtonStartRemoteSupport = startViewActionButton(pageStartRemoteSupport, "pushButtonStartRemoteSupport",
                                                         cStartViewPrimaryButtonStyle, QSize(120, 26));
    gridLayout = startViewIdGrid("gridLayout", label_2, lineEditRemoteSupportId, labelRAIDCorrect,
                                 pushButtonStartRemoteSupport);
    page->addLayout(gridLayout);

    frameRemoteSupportInfo = startViewInfoFrame(pageStartRemoteSupport, "frameRemoteSupportInfo");
    QVBoxLayout* info = startViewInfoColumn(frameRemoteSupportInfo);
    labelInputHint = startViewHintLabel(frameRemoteSupportInfo, "labelInputHint");
    labelWrongSessionId = startViewLabel(frameRemoteSupportInfo, "labelWrongSessionId", "color: #c92f06;");
    labelWrongSessionId->setWordWrap(true);
    labelWrongSessionId->setContentsMargins(20, 10, 20, 0);
    labelAGBLinks = startViewLinkLabel(frameRemoteSupportInfo, "labelAGBLinks");
    info->addWidget(labelInputHint);
    info->addWidget(labelWrongSessionId);
    info->addWidget(labelAGBLinks);
    page->addWidget(frameRemoteSupportInfo);
    page->addStretch(1);

    stackedWidget->addWidget(pageStartRemoteSupport);
}

void Ui_StartView::buildRequestSupportPage()
{
    pageRequestSupport = new QWidget(stackedWidget);
    pageRequestSupport->setObjectName("pageRequestSupport");
    pageRequestSupport->setFixedWidth(cStartViewWidth);
    pageRequestSupport->setStyleSheet("#pageRequestSupport { background-color: white; }");
    auto* page = new QVBoxLayout(pageRequestSupport);
    page->setSpacing(0);
    page->setContentsMargins(0, 0, 0, 0);

    frame_2 = new QFrame(pageRequestSupport);
    frame_2->setObjectName("frame_2");
    QHBoxLayout* tabs = startViewTabBar(frame_2);
    label_5 = startViewTabCell(frame_2, "label_5", cStartViewTabCellStyle);
    label_5->setFixedWidth(20);
    pushButtonRemoteSupport = startViewInactiveTab(frame_2, "pushButtonRemoteSupport");
    pushButtonRemoteSupport->setStyleSheet(QString(cStartViewInactiveTabStyle) +
                                           " QPushButton { font-family: \"Interstate Italic\"; }");
    pushButtonSupportRequest = startViewActiveTab(frame_2, "pushButtonSupportRequest");
    label_4 = startViewTabCell(frame_2, "label_4", cStartViewTabCellStyle);
    tabs->addWidget(label_5);
    tabs->addWidget(pushButtonRemoteSupport);
    tabs->addWidget(pushButtonSupportRequest);
    tabs->addWidget(label_4);
    page->addWidget(frame_2);

    stackedWidget_2 = new CurrentPageStack(pageRequestSupport);
    stackedWidget_2->setObjectName("stackedWidget_2");
    buildCompanyIdPage();
    buildCaseInputPage();
    page->addWidget(stackedWidget_2);

    stackedWidget->addWidget(pageRequestSupport);
}

void Ui_StartView::buildCompanyIdPage()
{
    pageStartRequestSupport = new QWidget(stackedWidget_2);
    pageStartRequestSupport->setObjectName("pageStartRequestSupport");
    pageStartRequestSupport->setStyleSheet("#pageStartRequestSupport { background-color: white; } "
                                           "QWidget { font-family: Interstate-Light; }");
    auto* page = new QVBoxLayout(pageStartRequestSupport);
    page->setSpacing(0);
    page->setContentsMargins(0, 0, 0, 0);

    frame_3 = new QFrame(pageStartRequestSupport);
    frame_3->setObjectName("frame_3");
    frame_3->setFixedWidth(145);
    auto* holder = new QHBoxLayout(frame_3);
    holder->setContentsMargins(0, 0, 0, 0);
    label_15 = startViewLabel(frame_3, "label_15", cStartViewFieldLabelStyle);
    label_15->setMaximumWidth(119);
    holder->addWidget(label_15, 0, Qt::AlignLeft | Qt::AlignVCenter);
    lineEditCompanyId = startViewIdField(pageStartRequestSupport, "lineEditCompanyId");
    labelCIDCorrect = startViewTick(pageStartRequestSupport, "labelCIDCorrect");
    pushButtonRequestSupport = startViewActionButton(pageStartRequestSupport, "pushButtonRequestSupport",
                                                     cStartViewPrimaryButtonStyle, QSize(120, 26));
    gridLayout_3 =
        startViewIdGrid("gridLayout_3", frame_3, lineEditCompanyId, labelCIDCorrect, pushButtonRequestSupport);
    page->addLayout(gridLayout_3);

    frameRequestSupportInfo_2 = startViewInfoFrame(pageStartRequestSupport, "frameRequestSupportInfo_2");
    QVBoxLayout* info = startViewInfoColumn(frameRequestSupportInfo_2);
    labelRequestSupportHint = startViewHintLabel(frameRequestSupportInfo_2, "labelRequestSupportHint");
    labelCompanyAgbLink = startViewLinkLabel(frameRequestSupportInfo_2, "labelCompanyAgbLink");
    info->addWidget(labelRequestSupportHint);
    info->addWidget(labelCompanyAgbLink);
    page->addWidget(frameRequestSupportInfo_2);
    page->addStretch(1);

    stackedWidget_2->addWidget(pageStartRequestSupport);
}

void Ui_StartView::buildCaseInputPage()
{
    pageEnterRequestSupport = new QWidget(stackedWidget_2);
    pageEnterRequestSupport->setObjectName("pageEnterRequestSupport");
    pageEnterRequestSupport->setStyleSheet("#pageEnterRequestSupport { background-color: white; }");
    auto* page = new QVBoxLayout(pageEnterRequestSupport);
    page->setSpacing(0);
    page->setContentsMargins(0, 0, 0, 10);

    label_23 = startViewLabel(pageEnterRequestSupport, "label_23", "font-family: Interstate-Bold; font-weight: bold;");
    label_23->setFixedHeight(42);
    label_23->setContentsMargins(20, 0, 20, 0);
    page->addWidget(label_23);

    formLayout_2 = new QFormLayout();
    formLayout_2->setObjectName("formLayout_2");
    formLayout_2->setContentsMargins(20, 0, 20, 10);
    const auto row = [this](int index, QLabel*& label, const char* labelName, QLineEdit*& field, const char* fieldName,
                            QLabel*& hint, const char* hintName) {
        label = startViewLabel(pageEnterRequestSupport, labelName, "color: rgb(57,58,66);");
        label->setMinimumWidth(100);
        label->setFixedHeight(25);
        field = new QLineEdit(pageEnterRequestSupport);
        field->setObjectName(fieldName);
        field->setFixedHeight(25);
        field->setStyleSheet(cStartViewCaseFieldStyle);
        hint = startViewLabel(pageEnterRequestSupport, hintName, "color: rgb(201,47,6);");
        hint->setMinimumHeight(18);
        label->setBuddy(field);
        formLayout_2->setWidget(index, QFormLayout::LabelRole, label);
        formLayout_2->setWidget(index, QFormLayout::FieldRole, field);
        formLayout_2->setItem(index + 1, QFormLayout::LabelRole, new QSpacerItem(100, 18));
        formLayout_2->setWidget(index + 1, QFormLayout::FieldRole, hint);
    };
    row(0, label_17, "label_17", lineEditClientCompany, "lineEditClientCompany", labelClientCompanyHint,
        "labelClientCompanyHint");
    row(2, label_19, "label_19", lineEditClientName, "lineEditClientName", labelClientNameHint, "labelClientNameHint");
    row(4, label_20, "label_20", lineEditClientPhone, "lineEditClientPhone", labelClientPhoneHint,
        "labelClientPhoneHint");
    page->addLayout(formLayout_2);

    line_7 = startViewSeparator(pageEnterRequestSupport, "line_7");
    page->addWidget(line_7);
    label_24 = startViewLabel(pageEnterRequestSupport, "label_24", "font-family: Interstate-Bold; font-weight: bold;");
    label_24->setFixedHeight(42);
    label_24->setContentsMargins(20, 0, 20, 0);
    page->addWidget(label_24);

    textEditSupportRequest = new QTextEdit(pageEnterRequestSupport);
    textEditSupportRequest->setObjectName("textEditSupportRequest");
    textEditSupportRequest->setFixedHeight(100);
    textEditSupportRequest->setTabChangesFocus(true);
    label_24->setBuddy(textEditSupportRequest);
    // The request goes out as plain text: a pasted or dropped picture or face would show here
    // and reach the supporter as a replacement character or not at all.
    textEditSupportRequest->setAcceptRichText(false);
    textEditSupportRequest->setStyleSheet("QTextEdit { background-color: white; border: 1px solid rgb(199,196,196); "
                                          "font-family: \"Interstate Italic\"; }");
    auto* textRow = new QHBoxLayout();
    textRow->setContentsMargins(20, 0, 20, 0);
    textRow->addWidget(textEditSupportRequest);
    page->addLayout(textRow);

    label_16 = startViewLabel(pageEnterRequestSupport, "label_16");
    label_16->setContentsMargins(20, 5, 20, 5);
    page->addWidget(label_16);
    line_8 = startViewSeparator(pageEnterRequestSupport, "line_8");
    page->addWidget(line_8);

    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName("horizontalLayout_3");
    horizontalLayout_3->setContentsMargins(20, 10, 20, 0);
    horizontalLayout_3->addStretch(1);
    pushButtonCreateSupportRequest =
        startViewActionButton(pageEnterRequestSupport, "pushButtonCreateSupportRequest",
                              cStartViewPrimaryButtonWithoutDisabledStyle, QSize(94, 26));
    pushButtonAbortSupportRequest = startViewActionButton(pageEnterRequestSupport, "pushButtonAbortSupportRequest",
                                                          cStartViewSecondaryButtonStyle, QSize(94, 26));
    // The main window is a dialog, where a button that had the focus may stay its default: Return
    // in a field would throw the typed request away.
    pushButtonAbortSupportRequest->setAutoDefault(false);
    horizontalLayout_3->addWidget(pushButtonCreateSupportRequest);
    horizontalLayout_3->addWidget(pushButtonAbortSupportRequest);
    page->addLayout(horizontalLayout_3);
    page->addStretch(1);

    stackedWidget_2->addWidget(pageEnterRequestSupport);
}

void Ui_StartView::connectRemoteSupportPage(QWidget* view)
{
    startViewConnect(pushButtonSupportRequest_2, "released()", view, "onShowRequestSupport()");
    startViewConnect(lineEditRemoteSupportId, "textEdited(QString)", view, "onChangedSessionNumber(QString)");
    startViewConnect(pushButtonStartRemoteSupport, "clicked()", view, "onTryEnterSession()");
    QObject::connect(lineEditRemoteSupportId, &QLineEdit::returnPressed, pushButtonStartRemoteSupport,
                     &QPushButton::click);
}

void Ui_StartView::connectRequestSupportPage(QWidget* view)
{
    startViewConnect(pushButtonRemoteSupport, "released()", view, "onShowStartRemoteSupport()");
    startViewConnect(lineEditCompanyId, "textEdited(QString)", view, "onChangedCompanyId(QString)");
    startViewConnect(pushButtonRequestSupport, "clicked()", view, "onTryRequestSupport()");
    QObject::connect(lineEditCompanyId, &QLineEdit::returnPressed, pushButtonRequestSupport, &QPushButton::click);
    startViewConnect(pushButtonAbortSupportRequest, "clicked()", view, "onAbortSupportRequest()");
    startViewConnect(pushButtonCreateSupportRequest, "clicked()", view, "onTryCreateSupportRequest()");
}

void Ui_StartView::retranslateUi(QWidget* view)
{
    view->setWindowTitle(QString());
    for (QLabel* empty : {label_3, label, labelRAIDCorrect, labelWrongSessionId, labelAGBLinks})
        empty->setText(QString());
    pushButtonRemoteSupport_2->setText(text("Fernwartung"));
    pushButtonSupportRequest_2->setText(text("Support-Anfrage"));
    label_2->setText(text("Fernwartungs-ID"));
    pushButtonStartRemoteSupport->setText(text("Starten"));
    pushButtonStartRemoteSupport->setToolTip(text("Tritt der Fernwartung bei"));
    labelInputHint->setText(
        text("Bitte geben Sie die von Ihrem Supporter genannte Fernwartungs-ID ein und klicken Sie anschließend auf "
             "'Starten'.<br><br>Ihr Supporter verbindet sich anschließend und führt mit Ihnen die Fernwartung "
             "durch."));
    if (pageRequestSupport)
        retranslateRequestSupportPage();
}

void Ui_StartView::retranslateRequestSupportPage()
{
    for (QLabel* empty : {label_5, label_4, labelCIDCorrect, labelCompanyAgbLink})
        empty->setText(QString());
    pushButtonRemoteSupport->setText(text("Fernwartung"));
    pushButtonSupportRequest->setText(text("Support-Anfrage"));
    label_15->setText(text("Firmen-ID"));
    // Its caption sits in a frame of its own, where it cannot be the field's buddy.
    lineEditCompanyId->setAccessibleName(label_15->text());
    pushButtonRequestSupport->setText(text("Erstellen"));
    pushButtonRequestSupport->setToolTip(text("Erstellt eine Support-Anfrage"));
    labelRequestSupportHint->setText(
        text("Bitte geben Sie die Firmen-ID Ihres Supporters ein.<br><br>Die Firmen-ID teilt Ihnen Ihr Supporter "
             "mit."));
    label_23->setText(text("Absender"));
    label_17->setText(text("Firma*"));
    label_19->setText(text("Name*"));
    label_20->setText(text("Telefon*"));
    for (QLabel* hint : {labelClientCompanyHint, labelClientNameHint, labelClientPhoneHint})
        hint->setText(text("Pflichtfeld"));
    label_24->setText(text("Support-Anfrage"));
    label_16->setText(text("* Pflichtfelder"));
    pushButtonCreateSupportRequest->setText(text("Senden"));
    pushButtonCreateSupportRequest->setToolTip(text("Erstellt die Support-Anfrage"));
    pushButtonAbortSupportRequest->setText(text("Abbrechen"));
    pushButtonAbortSupportRequest->setToolTip(text("Abbruch und zurück"));
}
