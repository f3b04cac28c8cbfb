#pragma once
// The form of the remote host's access page: the computer ID with the access password and its
// confirmation and the remote-access switch, then the settings password with its confirmation
// and the switch that asks for it. The settings password fields are enabled only while that
// switch is on.

#include "presentation/UI/ElidedLabel.h"
#include "presentation/settings/SettingsFormStyles.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {

class SettingsTabAccessOnRH {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* groupBoxID = nullptr;
    QLabel* label = nullptr;
    QLabel* label_6 = nullptr;
    ElidedLabel* labelID = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* lineEditPasswordAccess = nullptr;
    QLabel* label_3 = nullptr;
    QLineEdit* lineEditPasswordAccessConfirm = nullptr;
    QCheckBox* checkBoxRemoteAccess = nullptr;
    QGroupBox* groupBoxSettingPW = nullptr;
    QLabel* label_8 = nullptr;
    QLabel* label_4 = nullptr;
    QLineEdit* lineEditPasswordSettings = nullptr;
    QLabel* label_5 = nullptr;
    QLineEdit* lineEditPasswortSettingsConfirm = nullptr;
    QCheckBox* checkBoxUseSettingsPW = nullptr;

    void setupUi(QWidget* page)
    {
        if (page->objectName().isEmpty())
            page->setObjectName("SettingsTabAccessOnRH");
        page->setFixedSize(516, 373);
        verticalLayout = new QVBoxLayout(page);
        verticalLayout->setContentsMargins(cMargins);
        verticalLayout->setSpacing(13);

        groupBoxID = settings_forms::group(page, "groupBoxID");
        auto* idLayout = groupLayout(groupBoxID);
        label = new QLabel(groupBoxID);
        label->setObjectName("label");
        label->setWordWrap(true);
        label->setMinimumHeight(32);
        idLayout->addWidget(label);
        auto* idRow = new QHBoxLayout();
        idRow->setSpacing(cSpacing);
        label_6 = caption(groupBoxID, "label_6");
        labelID = new ElidedLabel(groupBoxID);
        labelID->setObjectName("labelID");
        labelID->setMinimumSize(200, 25);
        labelID->setFont(QFont("Interstate-Bold"));
        labelID->setStyleSheet("font-family: \"Interstate-Bold\";");
        // The computer's name comes from the host name, which may hold any bytes.
        labelID->setTextFormat(Qt::PlainText);
        labelID->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        labelID->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // A host name can be longer than the row: its width must not widen the page, which would
        // squeeze the dialog's page list beside it.
        labelID->setSizePolicy(QSizePolicy::Ignored, labelID->sizePolicy().verticalPolicy());
        idRow->addWidget(label_6);
        idRow->addWidget(labelID);
        idLayout->addLayout(idRow);
        label_2 = caption(groupBoxID, "label_2");
        lineEditPasswordAccess = passwordField(groupBoxID, "lineEditPasswordAccess");
        idLayout->addLayout(row(label_2, lineEditPasswordAccess));
        label_3 = caption(groupBoxID, "label_3");
        lineEditPasswordAccessConfirm = passwordField(groupBoxID, "lineEditPasswordAccessConfirm");
        idLayout->addLayout(row(label_3, lineEditPasswordAccessConfirm));
        checkBoxRemoteAccess = settings_forms::checkBox(groupBoxID, "checkBoxRemoteAccess");
        idLayout->addWidget(checkBoxRemoteAccess);
        verticalLayout->addWidget(groupBoxID, 0, Qt::AlignTop);

        groupBoxSettingPW = settings_forms::group(page, "groupBoxSettingPW");
        auto* settingsLayout = groupLayout(groupBoxSettingPW);
        label_8 = new QLabel(groupBoxSettingPW);
        label_8->setObjectName("label_8");
        label_8->setTextFormat(Qt::PlainText);
        label_8->setWordWrap(true);
        label_8->setStyleSheet("background-color: transparent;");
        settingsLayout->addWidget(label_8);
        label_4 = caption(groupBoxSettingPW, "label_4");
        lineEditPasswordSettings = passwordField(groupBoxSettingPW, "lineEditPasswordSettings");
        settingsLayout->addLayout(row(label_4, lineEditPasswordSettings));
        label_5 = caption(groupBoxSettingPW, "label_5");
        lineEditPasswortSettingsConfirm = passwordField(groupBoxSettingPW, "lineEditPasswortSettingsConfirm");
        settingsLayout->addLayout(row(label_5, lineEditPasswortSettingsConfirm));
        checkBoxUseSettingsPW = settings_forms::checkBox(groupBoxSettingPW, "checkBoxUseSettingsPW");
        settingsLayout->addWidget(checkBoxUseSettingsPW);
        verticalLayout->addWidget(groupBoxSettingPW, 0, Qt::AlignTop);

        lineEditPasswordSettings->setEnabled(false);
        lineEditPasswortSettingsConfirm->setEnabled(false);
        QObject::connect(checkBoxUseSettingsPW, &QCheckBox::toggled, lineEditPasswordSettings, &QWidget::setEnabled);
        QObject::connect(checkBoxUseSettingsPW, &QCheckBox::toggled, lineEditPasswortSettingsConfirm, &QWidget::setEnabled);
        // Without buddies a screen reader names both fields of a group by the group's title.
        label_2->setBuddy(lineEditPasswordAccess);
        label_3->setBuddy(lineEditPasswordAccessConfirm);
        label_4->setBuddy(lineEditPasswordSettings);
        label_5->setBuddy(lineEditPasswortSettingsConfirm);
        QWidget::setTabOrder(lineEditPasswordAccess, lineEditPasswordAccessConfirm);
        QWidget::setTabOrder(lineEditPasswordAccessConfirm, checkBoxRemoteAccess);
        QWidget::setTabOrder(checkBoxRemoteAccess, lineEditPasswordSettings);
        QWidget::setTabOrder(lineEditPasswordSettings, lineEditPasswortSettingsConfirm);
        QWidget::setTabOrder(lineEditPasswortSettingsConfirm, checkBoxUseSettingsPW);
        retranslateUi(page);
    }

    void retranslateUi(QWidget*)
    {
        groupBoxID->setTitle(tr("Computerkennung und Zugriffspasswort"));
        label->setText(tr("Mit dieser Kennung und Passwort können Sie auf das System remote zugreifen:"));
        label_6->setText(tr("Computerkennung:"));
        labelID->setToolTip(tr("Eindeutige Kennung des Systems"));
        label_2->setText(tr("Passwort:"));
        lineEditPasswordAccess->setToolTip(tr("Geben Sie das Zugriffspasswort ein"));
        lineEditPasswordAccess->setPlaceholderText(tr("Passwort"));
        label_3->setText(tr("Passwort bestätigen:"));
        lineEditPasswordAccessConfirm->setToolTip(tr("Geben Sie das Zugriffspasswort ein"));
        lineEditPasswordAccessConfirm->setPlaceholderText(tr("Passwort bestätigen"));
        checkBoxRemoteAccess->setText(tr("Fernzugriff auf diesen Rareri-Doza erlauben"));
        checkBoxRemoteAccess->setToolTip(tr("Aktiviert und deaktiviert den Zugriff auf dieses System per Supporter-Modul"));
        groupBoxSettingPW->setTitle(tr("Einstellungspasswort"));
        label_8->setText(tr("Dieses Passwort schützt die Einstellungen vor unbefugten Änderungen"));
        label_4->setText(tr("Passwort:"));
        lineEditPasswordSettings->setToolTip(tr("Geben Sie das Einstellungspasswort ein"));
        lineEditPasswordSettings->setPlaceholderText(tr("Passwort"));
        label_5->setText(tr("Passwort bestätigen:"));
        lineEditPasswortSettingsConfirm->setToolTip(tr("Geben Sie das Einstellungspasswort ein"));
        lineEditPasswortSettingsConfirm->setPlaceholderText(tr("Passwort bestätigen"));
        checkBoxUseSettingsPW->setText(tr("Einstellungspasswort aktivieren"));
        checkBoxUseSettingsPW->setToolTip(tr("Aktiviert das Einstellungspasswort"));
    }

private:
    // The page is as high as the dialog leaves it. The style's margins and spacing grow with
    // the system's text size and would squeeze the rows below their height, over each other,
    // so they stay at what the style gives at 96 dpi.
    static constexpr QMargins cMargins{9, 9, 9, 9};
    static constexpr int cSpacing = 6;

    static QString tr(const char* text) { return QCoreApplication::translate("SettingsTabAccessOnRH", text); }

    static QVBoxLayout* groupLayout(QGroupBox* group)
    {
        auto* column = new QVBoxLayout(group);
        column->setContentsMargins(cMargins);
        column->setSpacing(cSpacing);
        return column;
    }
    static QLabel* caption(QWidget* parent, const char* name)
    {
        auto* text = new QLabel(parent);
        text->setObjectName(name);
        text->setFixedWidth(150);
        return text;
    }
    static QLineEdit* passwordField(QWidget* parent, const char* name)
    {
        QLineEdit* field = settings_forms::lineEdit(parent, name);
        field->setEchoMode(QLineEdit::Password);
        return field;
    }
    static QHBoxLayout* row(QLabel* caption, QLineEdit* field)
    {
        auto* line = new QHBoxLayout();
        line->setSpacing(cSpacing);
        line->addWidget(caption);
        line->addWidget(field);
        line->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        return line;
    }
};

} // namespace Ui
