#pragma once
// The form of the connection page: a proxy configured by hand (host and port, enabled only
// while the box is checked), the offroad mode and the user agent, then the connection-state row.

#include "presentation/settings/ConnectionStateRowForm.h"
#include "presentation/settings/SettingsFormStyles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {

class SettingsTabConnection : public settings_forms::ConnectionStateRowForm {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* groupBoxConnectionSetting = nullptr;
    QCheckBox* checkBoxConfigureProxyManuel = nullptr;
    QLabel* label_37 = nullptr;
    QLineEdit* lineEditServerAdresse = nullptr;
    QLabel* label_38 = nullptr;
    QLineEdit* lineEditPort = nullptr;
    QGroupBox* groupBoxExtentedConnectionSettings = nullptr;
    QCheckBox* checkBoxOffroadModus = nullptr;
    QLabel* label = nullptr;
    QComboBox* comboBoxInternetBrowser = nullptr;

    void setupUi(QWidget* page)
    {
        if (page->objectName().isEmpty())
            page->setObjectName("SettingsTabConnection");
        page->setFixedSize(516, 373);
        verticalLayout = new QVBoxLayout(page);

        groupBoxConnectionSetting = settings_forms::group(page, "groupBoxConnectionSetting");
        auto* proxyLayout = new QVBoxLayout(groupBoxConnectionSetting);
        checkBoxConfigureProxyManuel = new QCheckBox(groupBoxConnectionSetting);
        checkBoxConfigureProxyManuel->setObjectName("checkBoxConfigureProxyManuel");
        proxyLayout->addWidget(checkBoxConfigureProxyManuel);
        auto* proxyRow = indentedRow(proxyLayout);
        label_37 = new QLabel(groupBoxConnectionSetting);
        label_37->setObjectName("label_37");
        lineEditServerAdresse = settings_forms::lineEdit(groupBoxConnectionSetting, "lineEditServerAdresse");
        label_38 = new QLabel(groupBoxConnectionSetting);
        label_38->setObjectName("label_38");
        lineEditPort = settings_forms::lineEdit(groupBoxConnectionSetting, "lineEditPort");
        lineEditPort->setFixedSize(50, 26);
        lineEditPort->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (QWidget* part : std::initializer_list<QWidget*>{label_37, lineEditServerAdresse, label_38, lineEditPort}) {
            proxyRow->addWidget(part);
            part->setEnabled(false);
            QObject::connect(checkBoxConfigureProxyManuel, &QCheckBox::toggled, part, &QWidget::setEnabled);
        }
        verticalLayout->addWidget(groupBoxConnectionSetting);

        groupBoxExtentedConnectionSettings = settings_forms::group(page, "groupBoxExtentedConnectionSettings");
        auto* extendedLayout = new QVBoxLayout(groupBoxExtentedConnectionSettings);
        checkBoxOffroadModus = new QCheckBox(groupBoxExtentedConnectionSettings);
        checkBoxOffroadModus->setObjectName("checkBoxOffroadModus");
        checkBoxOffroadModus->setFocusPolicy(Qt::TabFocus);
        extendedLayout->addWidget(checkBoxOffroadModus);
        auto* agentRow = indentedRow(extendedLayout);
        label = new QLabel(groupBoxExtentedConnectionSettings);
        label->setObjectName("label");
        comboBoxInternetBrowser = new QComboBox(groupBoxExtentedConnectionSettings);
        comboBoxInternetBrowser->setObjectName("comboBoxInternetBrowser");
        comboBoxInternetBrowser->setEditable(false);
        comboBoxInternetBrowser->setFixedSize(250, 26);
        comboBoxInternetBrowser->setStyleSheet(
            "QComboBox {\nfont-family: \"Interstate-Light\";\nborder: 1px solid rgb(199, 196, 196);\npadding-left: 5px;\n"
            "padding-right: 5px;\ncolor: rgb(57,58,66);\n}\nQComboBox::drop-down {\nsubcontrol-origin: padding;\n"
            "subcontrol-position: top right;\nwidth: 15px;\nborder: none;\n}\nQComboBox::down-arrow {\n"
            "image: url(:/shared/triangle_down_grey_w_left_gap_and_line.png);\n}");
        agentRow->addWidget(label);
        agentRow->addWidget(comboBoxInternetBrowser);
        agentRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addWidget(groupBoxExtentedConnectionSettings);
        // A screen reader names each field by its caption, not by its group's title.
        label_37->setBuddy(lineEditServerAdresse);
        label_38->setBuddy(lineEditPort);
        label->setBuddy(comboBoxInternetBrowser);

        ConnectionStateRowForm::setupUi(page, verticalLayout, "SettingsTabConnection");
        retranslateUi(page);
    }

    void retranslateUi(QWidget*)
    {
        groupBoxConnectionSetting->setTitle(tr("Verbindungseinstellungen"));
        checkBoxConfigureProxyManuel->setText(tr("Proxy manuell konfigurieren"));
        checkBoxConfigureProxyManuel->setToolTip(tr("Ist diese Auswahl aktiv, kann ein Server angegeben werden"));
        label_37->setText(tr("Server-Adresse:"));
        lineEditServerAdresse->setToolTip(tr("Proxy-Server-Adresse"));
        label_38->setText(tr("Port:"));
        lineEditPort->setToolTip(tr("Proxy-Serverport"));
        groupBoxExtentedConnectionSettings->setTitle(tr("Erweiterte Verbindungseinstellungen"));
        checkBoxOffroadModus->setText(tr("Offroad-Modus"));
        checkBoxOffroadModus->setToolTip(
            tr("Der Offroad-Modus ermöglicht in instabilen Umgebungen (UMTS, WLAN) störungsfreie Fernwartungen"));
        label->setText(tr("User-Agent:"));
        comboBoxInternetBrowser->setToolTip(tr("Ist diese Auswahl aktiv, kann ein bestimmter Browser emuliert werden"));
    }

private:
    static QString tr(const char* text) { return QCoreApplication::translate("SettingsTabConnection", text); }

    // A row indented 26 pixels under its group's check box.
    static QHBoxLayout* indentedRow(QVBoxLayout* groupLayout)
    {
        auto* row = new QHBoxLayout();
        row->addItem(new QSpacerItem(26, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        groupLayout->addLayout(row);
        return row;
    }
};

} // namespace Ui
