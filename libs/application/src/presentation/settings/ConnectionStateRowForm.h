#pragma once
// The bottom row of the connection and service pages: a 16 x 16 state icon, the word-wrapped
// state text and the take-over button "Übernehmen", after a vertical spacer that pushes it down.

#include "presentation/settings/SettingsFormStyles.h"
#include "tools/StyleSheets.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace settings_forms {

struct ConnectionStateRowForm {
    QLabel* onlineStatusIcon = nullptr;
    QLabel* onlineStatusText = nullptr;
    QPushButton* pushButtonTakeOver = nullptr;

    // `context` is the page's class name, the translation context of its texts.
    void setupUi(QWidget* page, QVBoxLayout* pageLayout, const char* context)
    {
        pageLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        auto* row = new QHBoxLayout();
        onlineStatusIcon = new QLabel(page);
        onlineStatusIcon->setObjectName("onlineStatusIcon");
        onlineStatusIcon->setMaximumSize(16, 16);
        onlineStatusIcon->setScaledContents(true);
        onlineStatusIcon->setPixmap(QPixmap(":/shared/status_offline.png"));
        row->addWidget(onlineStatusIcon);
        onlineStatusText = new QLabel(page);
        onlineStatusText->setObjectName("onlineStatusText");
        onlineStatusText->setMinimumHeight(32);
        onlineStatusText->setWordWrap(true);
        onlineStatusText->setStyleSheet("font-family: \"Interstate-Light\";\ncolor: rgb(57,58,66);");
        row->addWidget(onlineStatusText, 1);
        pushButtonTakeOver = new QPushButton(page);
        pushButtonTakeOver->setObjectName("pushButtonTakeOver");
        pushButtonTakeOver->setFixedSize(120, 26);
        pushButtonTakeOver->setFocusPolicy(Qt::TabFocus);
        pushButtonTakeOver->setStyleSheet(cPushButtonStyle);
        tools::markKeyboardFocus(pushButtonTakeOver);
        row->addWidget(pushButtonTakeOver);
        pageLayout->addLayout(row);

        onlineStatusText->setText(QCoreApplication::translate(context, "Bereit zum Verbinden"));
        pushButtonTakeOver->setText(QCoreApplication::translate(context, "Übernehmen"));
        pushButtonTakeOver->setToolTip(
            QCoreApplication::translate(context, "Klicken Sie um die geänderten Einstellungen sofort zu übernehmen"));
    }

    void setVisible(bool visible)
    {
        onlineStatusIcon->setVisible(visible);
        onlineStatusText->setVisible(visible);
        pushButtonTakeOver->setVisible(visible);
    }
};

} // namespace settings_forms
