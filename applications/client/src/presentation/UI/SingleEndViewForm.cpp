#include "presentation/UI/SingleEndViewForm.h"

#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/Label_w_Gravatar.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QFrame* summaryWindowBand(QWidget* window, const char* name, int height)
{
    auto* band = new QFrame(window);
    band->setObjectName(name);
    band->setFrameShape(QFrame::NoFrame);
    band->setFixedHeight(height);
    band->setStyleSheet(QString("#%1 {\nbackground-color: rgb(57,58,66);\n}").arg(name));
    return band;
}

QHBoxLayout* summaryWindowRow(QWidget* band, const char* name, int spacing, int left, int right)
{
    auto* row = new QHBoxLayout(band);
    row->setObjectName(name);
    row->setSpacing(spacing);
    row->setContentsMargins(left, 0, right, 0);
    return row;
}

QLabel* summaryWindowFooterLabel(QWidget* band, const char* name)
{
    auto* label = new QLabel(band);
    label->setObjectName(name);
    label->setStyleSheet("color: rgb(234, 234, 234);");
    return label;
}

} // namespace

void Ui_SingleEndView::setupUi(QWidget* window)
{
    window->setObjectName("SingleEndView");
    window->setFixedSize(340, 580);
    window->setWindowIcon(QIcon(":/shared/mirzo.ico"));
    window->setStyleSheet("font-family: \"Interstate-Light\";");
    verticalLayout = new QVBoxLayout(window);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    HeaderFrame = summaryWindowBand(window, "HeaderFrame", 52);
    horizontalLayout = summaryWindowRow(HeaderFrame, "horizontalLayout", 10, 20, 20);
    labelCompanyLogo = new Label_w_Gravatar(HeaderFrame);
    labelCompanyLogo->setObjectName("labelCompanyLogo");
    labelCompanyLogo->setFixedSize(32, 32);
    horizontalLayout->addWidget(labelCompanyLogo, 0, Qt::AlignLeft | Qt::AlignVCenter);
    labelCompanyName = new ElidedLabel(HeaderFrame);
    labelCompanyName->setObjectName("labelCompanyName");
    // A company's name is its own text, never markup.
    labelCompanyName->setTextFormat(Qt::PlainText);
    labelCompanyName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    labelCompanyName->setStyleSheet("QLabel {\ncolor: rgb(234, 234, 234);\nfont-family: Interstate-Bold;\n}");
    labelCompanyName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    labelCompanyName->setPixmap(QPixmap(":/shared/quvenalSupportLine.png"));
    horizontalLayout->addWidget(labelCompanyName);
    pushButtonHelp = new QPushButton(HeaderFrame);
    pushButtonHelp->setObjectName("pushButtonHelp");
    pushButtonHelp->setCursor(Qt::PointingHandCursor);
    pushButtonHelp->setFocusPolicy(Qt::TabFocus);
    // The window opens by itself: a Return meant for the chat must not open the browser.
    pushButtonHelp->setAutoDefault(false);
    pushButtonHelp->setStyleSheet("QPushButton {\nborder: none;\ncolor: rgb(234, 234, 234);\n}\n"
                                  "QPushButton:hover {\ncolor: rgb(240,170,0);\n}");
    horizontalLayout->addWidget(pushButtonHelp);
    verticalLayout->addWidget(HeaderFrame);

    widgetCurrentEvents = new QWidget(window);
    widgetCurrentEvents->setObjectName("widgetCurrentEvents");
    widgetCurrentEvents->setFixedHeight(42);
    widgetCurrentEvents->setAttribute(Qt::WA_StyledBackground, true);
    widgetCurrentEvents->setStyleSheet(
        "#widgetCurrentEvents {\nbackground-color: rgb(255, 255, 255);\nborder-bottom: 1px solid rgb(220,219,219);\n}");
    horizontalLayout_3 = new QHBoxLayout(widgetCurrentEvents);
    horizontalLayout_3->setObjectName("horizontalLayout_3");
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    labelInformation = new QLabel(widgetCurrentEvents);
    labelInformation->setObjectName("labelInformation");
    labelInformation->setStyleSheet("color: rgb(57,58,66);\nfont-family: Interstate-Bold;\nmargin-left: 20px;");
    horizontalLayout_3->addWidget(labelInformation);
    verticalLayout->addWidget(widgetCurrentEvents);

    MainStackedWidget = new QStackedWidget(window);
    MainStackedWidget->setObjectName("MainStackedWidget");
    MainStackedWidget->setFrameShape(QFrame::NoFrame);
    MainStackedWidget->setStyleSheet("#MainStackedWidget {\nbackground-color: rgb(255, 255, 255);\n}");
    verticalLayout->addWidget(MainStackedWidget, 1);

    FooterFrame = summaryWindowBand(window, "FooterFrame", 20);
    horizontalLayout_2 = summaryWindowRow(FooterFrame, "horizontalLayout_2", 0, 20, 20);
    labelProductName = summaryWindowFooterLabel(FooterFrame, "labelProductName");
    horizontalLayout_2->addWidget(labelProductName);
    labelVersion = summaryWindowFooterLabel(FooterFrame, "labelVersion");
    labelVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout_2->addWidget(labelVersion);
    verticalLayout->addWidget(FooterFrame);

    retranslateUi(window);
}

void Ui_SingleEndView::retranslateUi(QWidget* window)
{
    window->setWindowTitle(QCoreApplication::translate("SingleEndView", "quvenal 15.0 Varnisk"));
    pushButtonHelp->setText(QCoreApplication::translate("SingleEndView", "Hilfe"));
    pushButtonHelp->setToolTip(QCoreApplication::translate("SingleEndView", "Öffnet die Hilfe im Browser"));
    labelInformation->setText(QCoreApplication::translate("SingleEndView", "Willkommen im Varnisk"));
    labelProductName->setText(QString());
    labelVersion->setText(QString());
}
