#pragma once
// The form of the remote host's page "Erweitert": the company ID of the user's IT supporter with
// the company's name, e-mail address and logo, the Print-key switch, and three switches of the
// module's behaviour.

#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/settings/SettingsFormStyles.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {

class SettingsTabExtentedInRH {
public:
    static constexpr const char* cIdFieldStyle = "QLineEdit {\nborder: 1px solid rgb(199, 196, 196);\npadding-left: 5px;\n"
                                                 "padding-right: 5px;\ncolor: rgb(57,58,66);\n}";

    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* groupBoxRequestSupport = nullptr;
    QLabel* label_13 = nullptr;
    QLineEdit* lineEditSupporterID = nullptr;
    QPushButton* pushButtonCompanyIDFAQLink = nullptr;
    QLabel* label = nullptr;
    ElidedLabel* companyName = nullptr;
    QLabel* label_3 = nullptr;
    ElidedLabel* companyMail = nullptr;
    Label_w_Gravatar* labelCompanyLogo = nullptr;
    QCheckBox* checkBoxPrintForSupportRequest = nullptr;
    QGroupBox* groupBoxRequestSupport_2 = nullptr;
    QCheckBox* checkBoxAdHocTabHide = nullptr;
    QCheckBox* checkBoxDeactivateF12 = nullptr;
    QCheckBox* checkBoxDeactivateFiletransfer = nullptr;

    void setupUi(QWidget* page)
    {
        if (page->objectName().isEmpty())
            page->setObjectName("SettingsTabExtentedInRH");
        page->resize(516, 373);
        page->setMinimumSize(516, 373);
        page->setMaximumSize(516, 400);
        verticalLayout = new QVBoxLayout(page);
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->setSpacing(13);

        groupBoxRequestSupport = settings_forms::group(page, "groupBoxRequestSupport");
        auto* supportLayout = new QVBoxLayout(groupBoxRequestSupport);
        supportLayout->setObjectName("verticalLayout_3");
        auto* top = new QHBoxLayout();
        top->setObjectName("horizontalLayout");
        auto* formLayout = new QFormLayout();
        formLayout->setObjectName("formLayout");
        formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        formLayout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        formLayout->setHorizontalSpacing(12);
        formLayout->setContentsMargins(0, 0, 12, 0);
        label_13 = caption(groupBoxRequestSupport, "label_13");
        label_13->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* idRow = new QHBoxLayout();
        idRow->setObjectName("horizontalLayout_3");
        lineEditSupporterID = new QLineEdit(groupBoxRequestSupport);
        lineEditSupporterID->setObjectName("lineEditSupporterID");
        lineEditSupporterID->setFixedHeight(26);
        lineEditSupporterID->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        lineEditSupporterID->setStyleSheet(cIdFieldStyle);
        pushButtonCompanyIDFAQLink = new QPushButton(groupBoxRequestSupport);
        pushButtonCompanyIDFAQLink->setObjectName("pushButtonCompanyIDFAQLink");
        pushButtonCompanyIDFAQLink->setFixedSize(26, 26);
        pushButtonCompanyIDFAQLink->setFocusPolicy(Qt::TabFocus);
        pushButtonCompanyIDFAQLink->setCursor(Qt::PointingHandCursor);
        pushButtonCompanyIDFAQLink->setStyleSheet(
            "QPushButton {\nborder: none;\nbackground-color: white;\nimage: url(:/shared/info_down.png);\n}\n"
            "QPushButton:hover {\nimage: url(:/shared/info_up.png);\n}");
        idRow->addWidget(lineEditSupporterID);
        idRow->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        idRow->addWidget(pushButtonCompanyIDFAQLink);
        formLayout->addRow(label_13, idRow);
        label = caption(groupBoxRequestSupport, "label");
        companyName = new ElidedLabel(groupBoxRequestSupport);
        companyName->setObjectName("companyName");
        valueLabel(companyName);
        formLayout->addRow(label, companyName);
        label_3 = caption(groupBoxRequestSupport, "label_3");
        companyMail = new ElidedLabel(groupBoxRequestSupport);
        companyMail->setObjectName("companyMail");
        valueLabel(companyMail);
        formLayout->addRow(label_3, companyMail);
        top->addLayout(formLayout);
        labelCompanyLogo = new Label_w_Gravatar(groupBoxRequestSupport);
        labelCompanyLogo->setObjectName("labelCompanyLogo");
        labelCompanyLogo->setFixedSize(92, 92);
        labelCompanyLogo->setFrameShape(QFrame::NoFrame);
        labelCompanyLogo->setScaledContents(true);
        top->addWidget(labelCompanyLogo);
        supportLayout->addLayout(top);
        checkBoxPrintForSupportRequest = settings_forms::checkBox(groupBoxRequestSupport, "checkBoxPrintForSupportRequest");
        supportLayout->addWidget(checkBoxPrintForSupportRequest);
        verticalLayout->addWidget(groupBoxRequestSupport);

        groupBoxRequestSupport_2 = settings_forms::group(page, "groupBoxRequestSupport_2");
        auto* moduleLayout = new QVBoxLayout(groupBoxRequestSupport_2);
        moduleLayout->setObjectName("verticalLayout_4");
        checkBoxAdHocTabHide = settings_forms::checkBox(groupBoxRequestSupport_2, "checkBoxAdHocTabHide");
        checkBoxDeactivateF12 = settings_forms::checkBox(groupBoxRequestSupport_2, "checkBoxDeactivateF12");
        checkBoxDeactivateFiletransfer = settings_forms::checkBox(groupBoxRequestSupport_2, "checkBoxDeactivateFiletransfer");
        for (QCheckBox* box : {checkBoxAdHocTabHide, checkBoxDeactivateF12, checkBoxDeactivateFiletransfer})
            moduleLayout->addWidget(box);
        verticalLayout->addWidget(groupBoxRequestSupport_2);
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        label_13->setBuddy(lineEditSupporterID);
        QWidget::setTabOrder(lineEditSupporterID, pushButtonCompanyIDFAQLink);
        QWidget::setTabOrder(pushButtonCompanyIDFAQLink, checkBoxPrintForSupportRequest);
        QWidget::setTabOrder(checkBoxPrintForSupportRequest, checkBoxAdHocTabHide);
        QWidget::setTabOrder(checkBoxAdHocTabHide, checkBoxDeactivateF12);
        retranslateUi(page);
    }

    void retranslateUi(QWidget* page)
    {
        page->setWindowTitle(QString());
        groupBoxRequestSupport->setTitle(tr("Kontaktdaten Ihres IT-Supporters"));
        label_13->setText(tr("Firmen-ID"));
        lineEditSupporterID->setToolTip(
            tr("Geben Sie die Firmen-ID des Supporters ein, an den Ihre Support-Anfragen gesendet werden sollen"));
        lineEditSupporterID->setPlaceholderText(QString());
        pushButtonCompanyIDFAQLink->setToolTip(tr("Weitere Informationen"));
        pushButtonCompanyIDFAQLink->setAccessibleName(pushButtonCompanyIDFAQLink->toolTip());
        pushButtonCompanyIDFAQLink->setText(QString());
        label->setText(tr("Firmenname"));
        companyName->setText(QString());
        label_3->setText(tr("Firmen E-Mail"));
        companyMail->setText(QString());
        labelCompanyLogo->setText(QString());
        checkBoxPrintForSupportRequest->setText(tr("\"Druck\"-Taste erstellt Problembericht"));
        checkBoxPrintForSupportRequest->setToolTip(
            tr("Ist diese Auswahl aktiv, können Sie durch Auslösen der Druck-Taste einen Problembericht erstellen"));
        groupBoxRequestSupport_2->setTitle(tr("Modulverhalten"));
        checkBoxAdHocTabHide->setText(tr("Fernwartungs-Tab ausblenden"));
        checkBoxAdHocTabHide->setToolTip(tr("Blendet im Varnisk den Tab zur Eingabe einer Fernwartungs-ID aus"));
        checkBoxDeactivateF12->setText(tr("F12 -Taste (NOT-AUS) deaktivieren"));
        checkBoxDeactivateF12->setToolTip(
            tr("Verhindert, dass im Varnisk mit Hilfe der F12-Taste der Fernzugriff deaktiviert wird"));
        checkBoxDeactivateFiletransfer->setText(tr("Dateiübertragung beidseitig deaktivieren"));
        checkBoxDeactivateFiletransfer->setToolTip(
            tr("Verhindert die Dateiübertragung mittels Datei-Manager und via drag & drop"));
    }

private:
    static QString tr(const char* text) { return QCoreApplication::translate("SettingsTabExtentedInRH", text); }

    static QLabel* caption(QWidget* parent, const char* name)
    {
        auto* text = new QLabel(parent);
        text->setObjectName(name);
        text->setMinimumSize(100, 25);
        return text;
    }
    // The company's name and e-mail are its record's text, never markup. They take the width of
    // their column whatever their length: a long one would else ask for a wider page, and the
    // dialog would squeeze its page list to give it room.
    static void valueLabel(QLabel* value)
    {
        value->setTextFormat(Qt::PlainText);
        value->setSizePolicy(QSizePolicy::Ignored, value->sizePolicy().verticalPolicy());
        value->setMinimumHeight(25);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
};

} // namespace Ui
