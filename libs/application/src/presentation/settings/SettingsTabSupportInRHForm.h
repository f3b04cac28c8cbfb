#pragma once
// The form of the service page: the connection server's address, logging to a file with a
// button that opens the log folder (enabled only while logging is chosen), the computer name
// with the button that discards the computer's identity, then the connection-state row. The
// name takes what its row leaves beside the button and shows cut with an ellipsis beyond.

#include "presentation/UI/ElidedLabel.h"
#include "presentation/settings/ConnectionStateRowForm.h"
#include "presentation/settings/SettingsFormStyles.h"
#include "tools/StyleSheets.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {

class SettingsTabSupportInRH : public settings_forms::ConnectionStateRowForm {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* groupBox = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* lineEditQuvenalServerAddress = nullptr;
    QGroupBox* groupBoxLogingOutput = nullptr;
    QCheckBox* checkBoxLoggingActivated = nullptr;
    QPushButton* openLogDirectory = nullptr;
    QGroupBox* computerNameGroup = nullptr;
    ElidedLabel* computerName = nullptr;
    QPushButton* reestimateComputerName = nullptr;

    void setupUi(QWidget* page)
    {
        if (page->objectName().isEmpty())
            page->setObjectName("SettingsTabSupportInRH");
        page->setFixedSize(516, 373);
        verticalLayout = new QVBoxLayout(page);

        groupBox = settings_forms::group(page, "groupBox");
        auto* serverLayout = new QVBoxLayout(groupBox);
        label = new QLabel(groupBox);
        label->setObjectName("label");
        serverLayout->addWidget(label);
        auto* serverRow = new QHBoxLayout();
        label_2 = new QLabel(groupBox);
        label_2->setObjectName("label_2");
        lineEditQuvenalServerAddress = settings_forms::lineEdit(groupBox, "lineEditQuvenalServerAddress");
        lineEditQuvenalServerAddress->setFixedWidth(235);
        serverRow->addWidget(label_2);
        serverRow->addWidget(lineEditQuvenalServerAddress);
        serverLayout->addLayout(serverRow);
        verticalLayout->addWidget(groupBox);

        groupBoxLogingOutput = settings_forms::group(page, "groupBoxLogingOutput");
        groupBoxLogingOutput->setCheckable(false);
        auto* logRow = new QHBoxLayout(groupBoxLogingOutput);
        checkBoxLoggingActivated = settings_forms::checkBox(groupBoxLogingOutput, "checkBoxLoggingActivated");
        checkBoxLoggingActivated->setFocusPolicy(Qt::TabFocus);
        openLogDirectory = button(groupBoxLogingOutput, "openLogDirectory");
        openLogDirectory->setEnabled(false);
        logRow->addWidget(checkBoxLoggingActivated);
        logRow->addWidget(openLogDirectory, 0, Qt::AlignRight);
        QObject::connect(checkBoxLoggingActivated, &QCheckBox::toggled, openLogDirectory, &QWidget::setEnabled);
        verticalLayout->addWidget(groupBoxLogingOutput);

        computerNameGroup = settings_forms::group(page, "computerNameGroup");
        auto* nameRow = new QHBoxLayout(computerNameGroup);
        computerName = new ElidedLabel(computerNameGroup);
        computerName->setObjectName("computerName");
        computerName->setTextFormat(Qt::PlainText); // the host's name, never markup
        QFont bold("Interstate-Bold", 12);
        bold.setBold(true);
        computerName->setFont(bold);
        // The group's sheet names the light face for everything in it and beats the font set above.
        computerName->setStyleSheet("font-family: \"Interstate-Bold\";");
        computerName->setContextMenuPolicy(Qt::NoContextMenu);
        computerName->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // A host name can be longer than any row: its width must not push the button away.
        computerName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        reestimateComputerName = button(computerNameGroup, "reestimateComputerName");
        nameRow->addWidget(computerName, 1);
        nameRow->addWidget(reestimateComputerName, 0, Qt::AlignRight);
        verticalLayout->addWidget(computerNameGroup);

        ConnectionStateRowForm::setupUi(page, verticalLayout, "SettingsTabSupportInRH");
        retranslateUi(page);
    }

    void retranslateUi(QWidget*)
    {
        groupBox->setTitle(tr("quvenal Verbindungsserver"));
        label->setText(tr("Geben Sie die Daten ein, die Ihnen der quvenal Support mitteilt:"));
        label_2->setText(tr("<html><head/><body><p>Server-Adresse:</p></body></html>"));
        // The caption is markup: the field is named by its words, not by its group's title.
        lineEditQuvenalServerAddress->setAccessibleName(tr("Server-Adresse:"));
        lineEditQuvenalServerAddress->setToolTip(tr("Geben Sie die Adresse eines quvenal Verbindungsservers ein"));
        groupBoxLogingOutput->setTitle(tr("Ausgabe in Logging-Datei aktivieren"));
        checkBoxLoggingActivated->setText(tr("Logausgabe in Datei aktivieren"));
        checkBoxLoggingActivated->setToolTip(tr("Ist diese Auswahl aktiv, werden technische Informationen für eine Analyse "
                                                "durch den quvenal Support in einem Protokoll ausgegeben"));
        openLogDirectory->setText(tr("Verzeichnis öffnen ..."));
        openLogDirectory->setToolTip(tr("Öffnet das Verzeichnis, in dem die Logging-Dateien angelegt werden"));
        computerNameGroup->setTitle(tr("Computername"));
        computerName->setText(tr("Name des Computer"));
        reestimateComputerName->setText(tr("Zurücksetzen"));
        reestimateComputerName->setToolTip(tr("Entfernt die aktuelle Computerkennung des Rareri-Doza und erzwingt damit die "
                                              "Erstellung einer neuen Kennung"));
    }

private:
    static QString tr(const char* text) { return QCoreApplication::translate("SettingsTabSupportInRH", text); }

    static QPushButton* button(QWidget* parent, const char* name)
    {
        auto* push = new QPushButton(parent);
        push->setObjectName(name);
        // 140 wide as drawn, wider where a typeface or a translation needs more for the text:
        // the layout gives a fixed-policy button its size hint, which follows text and font.
        push->setFixedHeight(26);
        push->setMinimumWidth(140);
        push->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        push->setCursor(Qt::PointingHandCursor);
        push->setFocusPolicy(Qt::TabFocus);
        push->setStyleSheet(QString(settings_forms::cPushButtonStyle)
                            + "\nQPushButton:disabled {\nborder: 1px solid rgb(202,202,202,40);\n"
                              "background-color: rgb(234,234,234,40);\ncolor: rgb(57,58,66,40);\n}");
        tools::markKeyboardFocus(push);
        return push;
    }
};

} // namespace Ui
