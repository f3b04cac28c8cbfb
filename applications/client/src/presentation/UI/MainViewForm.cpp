#include "presentation/UI/MainViewForm.h"

#include "presentation/UI/CurrentEventsView.h"
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/PageScrollArea.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QFrame* mainViewFlatFrame(QWidget* parent, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(0);
    return frame;
}

void buildHeader(Ui_MainView& form, QWidget* window)
{
    form.HeaderFrame = mainViewFlatFrame(window, "HeaderFrame");
    form.HeaderFrame->setFixedHeight(52);
    form.HeaderFrame->setStyleSheet("#HeaderFrame { background-color: rgb(57,58,66); }");
    form.horizontalLayout = new QHBoxLayout(form.HeaderFrame);
    form.horizontalLayout->setObjectName("horizontalLayout");
    form.horizontalLayout->setSpacing(5);
    form.horizontalLayout->setContentsMargins(20, 0, 15, 0);

    form.labelCompanyLogo = new Label_w_Gravatar(form.HeaderFrame);
    form.labelCompanyLogo->setObjectName("labelCompanyLogo");
    form.labelCompanyLogo->setFixedSize(32, 32);
    form.labelCompanyLogo->setLineWidth(0);
    form.horizontalLayout->addWidget(form.labelCompanyLogo, 0, Qt::AlignLeft | Qt::AlignVCenter);

    form.labelCompanyName = new ElidedLabel(form.HeaderFrame);
    form.labelCompanyName->setObjectName("labelCompanyName");
    // A company's name is its own text, never markup.
    form.labelCompanyName->setTextFormat(Qt::PlainText);
    form.labelCompanyName->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    // The policy makes the whole text the label's least width, and a long name widened the
    // window's page past its 340 pixels, pushing the buttons and the page's content out of
    // sight: the label takes the room left and shortens the name to it.
    form.labelCompanyName->setMinimumWidth(1);
    form.labelCompanyName->setStyleSheet("QLabel { color: rgb(234,234,234); font-family: Interstate-Bold; }");
    form.labelCompanyName->setPixmap(QPixmap(":/shared/quvenalSupportLine.png"));
    form.horizontalLayout->addWidget(form.labelCompanyName);

    form.pushButtonHelp = new QPushButton(form.HeaderFrame);
    form.pushButtonHelp->setObjectName("pushButtonHelp");
    form.pushButtonHelp->setCursor(Qt::PointingHandCursor);
    form.pushButtonHelp->setFocusPolicy(Qt::NoFocus);
    form.pushButtonHelp->setStyleSheet("QPushButton { border: none; color: rgb(234, 234, 234); }\n"
                                       "QPushButton:hover { color: rgb(240,170,0); }");
    form.horizontalLayout->addWidget(form.pushButtonHelp);

    form.lineBeforeSettings = new QFrame(form.HeaderFrame);
    form.lineBeforeSettings->setObjectName("lineBeforeSettings");
    form.lineBeforeSettings->setFrameShape(QFrame::VLine);
    form.lineBeforeSettings->setFrameShadow(QFrame::Plain);
    form.lineBeforeSettings->setFixedHeight(30);
    form.lineBeforeSettings->setStyleSheet("color: rgb(234, 234, 234);");
    form.horizontalLayout->addWidget(form.lineBeforeSettings);

    form.pushButtonSettings = new QPushButton(form.HeaderFrame);
    form.pushButtonSettings->setObjectName("pushButtonSettings");
    form.pushButtonSettings->setFixedSize(32, 32);
    form.pushButtonSettings->setCursor(Qt::PointingHandCursor);
    form.pushButtonSettings->setFocusPolicy(Qt::TabFocus);
    // The window is a dialog, where a button that had the focus may stay its default: Return in
    // a page's field would open the settings.
    form.pushButtonSettings->setAutoDefault(false);
    form.pushButtonSettings->setStyleSheet(
        "#pushButtonSettings { image: url(:/shared/Settings_normal.png); background: transparent; "
        "background-repeat: no-repeat; border: none; }\n"
        "#pushButtonSettings:hover, #pushButtonSettings:pressed { image: url(:/shared/Settings_hover.png); }");
    form.horizontalLayout->addWidget(form.pushButtonSettings);
}

void buildFooter(Ui_MainView& form, QWidget* window)
{
    form.FooterFrame = mainViewFlatFrame(window, "FooterFrame");
    form.FooterFrame->setFixedHeight(20);
    form.FooterFrame->setStyleSheet("background-color: rgb(57,58,66);");
    form.horizontalLayout_2 = new QHBoxLayout(form.FooterFrame);
    form.horizontalLayout_2->setObjectName("horizontalLayout_2");
    form.horizontalLayout_2->setSpacing(0);
    form.horizontalLayout_2->setContentsMargins(20, 0, 20, 0);

    form.labelProductName = new QLabel(form.FooterFrame);
    form.labelProductName->setObjectName("labelProductName");
    form.labelProductName->setStyleSheet("color: rgb(234, 234, 234);");
    form.horizontalLayout_2->addWidget(form.labelProductName);

    form.labelVersion = new QLabel(form.FooterFrame);
    form.labelVersion->setObjectName("labelVersion");
    form.labelVersion->setStyleSheet("color: rgb(234, 234, 234);");
    form.labelVersion->setLineWidth(0);
    form.labelVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form.horizontalLayout_2->addWidget(form.labelVersion);
}

} // namespace

void Ui_MainView::setupUi(QDialog* window)
{
    window->setObjectName("MainView");
    window->resize(340, 580);
    window->setMinimumSize(340, 580);
    window->setMaximumSize(340, 580);
    QFont font = window->font();
    font.setFamily("Interstate-Light");
    window->setFont(font);
    window->setWindowIcon(QIcon(":/shared/mirzo.ico"));
    window->setStyleSheet("font-family: Interstate-Light;");

    QWidget* page = buildPageScrollArea(window);
    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    buildHeader(*this, page);
    verticalLayout->addWidget(HeaderFrame);

    widgetCurrentEvents = new CurrentEventsView(page);
    widgetCurrentEvents->setObjectName("widgetCurrentEvents");
    widgetCurrentEvents->setFixedHeight(42);
    verticalLayout->addWidget(widgetCurrentEvents);

    MainStackedWidget = new QStackedWidget(page);
    MainStackedWidget->setObjectName("MainStackedWidget");
    MainStackedWidget->setMinimumHeight(450);
    MainStackedWidget->setStyleSheet("#MainStackedWidget { background-color: rgb(255, 255, 255); }");
    MainStackedWidget->setFrameShape(QFrame::NoFrame);
    MainStackedWidget->setFrameShadow(QFrame::Plain);
    MainStackedWidget->setLineWidth(0);
    verticalLayout->addWidget(MainStackedWidget);

    buildFooter(*this, page);
    verticalLayout->addWidget(FooterFrame);

    retranslateUi(window);
}

// The window's page scrolls only on a screen lower than the page (the window then limits its
// height).
QWidget* Ui_MainView::buildPageScrollArea(QDialog* window)
{
    const presentation::PageScrollArea built = presentation::addPageScrollArea(window);
    pageScrollArea = built.area;
    return built.page;
}

void Ui_MainView::retranslateUi(QDialog* window)
{
    window->setWindowTitle(QCoreApplication::translate("MainView", "quvenal 15.0 Varnisk"));
    pushButtonHelp->setText(QCoreApplication::translate("MainView", "Hilfe"));
    pushButtonHelp->setToolTip(QCoreApplication::translate("MainView", "Öffnet die Hilfe im Browser"));
    pushButtonSettings->setToolTip(QCoreApplication::translate("MainView", "Öffnet das Einstellungsmenü"));
    pushButtonSettings->setAccessibleName(pushButtonSettings->toolTip());
    labelCompanyLogo->setText(QString());
    labelProductName->setText(QString());
    labelVersion->setText(QString());
}
