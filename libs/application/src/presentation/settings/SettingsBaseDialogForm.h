#pragma once
// The form all three settings dialogs share: the page list on the left, the pages on the
// right and the OK button centred below, on a page that scrolls only on a screen smaller than
// it. The list's current-item signal reaches the dialog's changePage slot by signature.

#include "presentation/UI/PageScrollArea.h"
#include "tools/StyleSheets.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Ui {

class SettingsBaseDialog {
public:
    // The dialog's designed size; it may be two pixels wider.
    static constexpr int cWidth = 692, cWidestWidth = 694, cHeight = 429;

    QScrollArea* pageScrollArea = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QListWidget* listViewOptions = nullptr;
    QStackedWidget* stackedWidgetOptions = nullptr;
    QPushButton* pushButtonOkay = nullptr;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName("SettingsBaseDialog");
        dialog->resize(cWidth, cHeight);
        dialog->setMinimumSize(cWidth, cHeight);
        dialog->setMaximumSize(cWidestWidth, cHeight);
        dialog->setWindowIcon(QIcon(":/shared/mirzo.ico"));
        // The face of its own for the dialog and everything in it: a parent's sheet without a
        // selector would otherwise give them its face, the bold one of the events strip's line
        // where the connection problem opens the dialog. Sheets of its parts still win.
        dialog->setStyleSheet("#SettingsBaseDialog {\nbackground-color: rgb(255, 255, 255);\n}\n"
                              "#SettingsBaseDialog, #SettingsBaseDialog QWidget {\n"
                              "font-family: \"Interstate-Light\";\n}");
        QWidget* page = buildPageScrollArea(dialog);
        verticalLayout_2 = new QVBoxLayout(page);
        verticalLayout_2->setObjectName("verticalLayout_2");
        verticalLayout_2->setSpacing(10);
        verticalLayout_2->setContentsMargins(10, 10, 10, 10);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName("horizontalLayout");
        horizontalLayout->setSpacing(0);

        listViewOptions = new QListWidget(page);
        listViewOptions->setObjectName("listViewOptions");
        listViewOptions->setMaximumWidth(150);
        listViewOptions->setFocusPolicy(Qt::NoFocus); // Ctrl+Tab and its kin turn the pages
        listViewOptions->setLayoutDirection(Qt::RightToLeft);
        listViewOptions->setFrameShape(QFrame::NoFrame);
        listViewOptions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        listViewOptions->setEditTriggers(QAbstractItemView::NoEditTriggers);
        listViewOptions->setDropIndicatorShown(false);
        listViewOptions->setStyleSheet(
            "QListWidget {\nfont-family: \"Interstate-Light\";\nfont-size: 12pt;\nborder: 1px solid rgb(213,223,229);\n"
            "color: rgb(57,58,66);\nmargin-top: 12px;\n}\nQListWidget::item {\ncolor: rgb(57,58,66);\nborder: none;\n"
            "font-size: 12pt;\npadding-top: 3px;\npadding-bottom: 3px;\npadding-left: 5px;\n}\n"
            "QListWidget::item:selected {\nbackground-color: rgb(240,240,240);\n}\nQListWidget::item:hover {\n"
            "background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 rgba(240, 170, 0, 140));\n}");
        horizontalLayout->addWidget(listViewOptions);
        stackedWidgetOptions = new QStackedWidget(page);
        stackedWidgetOptions->setObjectName("stackedWidgetOptions");
        stackedWidgetOptions->setMaximumHeight(373);
        horizontalLayout->addWidget(stackedWidgetOptions);
        verticalLayout_2->addLayout(horizontalLayout);

        pushButtonOkay = new QPushButton(page);
        pushButtonOkay->setObjectName("pushButtonOkay");
        pushButtonOkay->setFixedSize(96, 26);
        pushButtonOkay->setCursor(Qt::PointingHandCursor);
        pushButtonOkay->setFocusPolicy(Qt::TabFocus);
        pushButtonOkay->setStyleSheet(
            "QPushButton {\nborder: 1px solid rgb(202,202,202);\nbackground-color: rgb(234,234,234);\ncolor: rgb(57,58,66);\n}\n"
            "QPushButton:hover {\nborder: none;\nbackground-color: rgb(240,170,0);\ncolor: rgb(255,255,255);\n}");
        tools::markKeyboardFocus(pushButtonOkay);
        verticalLayout_2->addWidget(pushButtonOkay, 0, Qt::AlignHCenter);

        dialog->setWindowTitle(QCoreApplication::translate("SettingsBaseDialog", "Einstellungen"));
        pushButtonOkay->setText(QCoreApplication::translate("SettingsBaseDialog", "OK"));
        pushButtonOkay->setToolTip(QCoreApplication::translate("SettingsBaseDialog", "Schließt die Einstellungen"));
        QObject::connect(listViewOptions, SIGNAL(currentItemChanged(QListWidgetItem*, QListWidgetItem*)), dialog,
                         SLOT(changePage(QListWidgetItem*, QListWidgetItem*)));
    }

private:
    // The page, no smaller than designed, scrolls only on a screen smaller than it (the dialog
    // then limits its size and turns the scroll bars on).
    QWidget* buildPageScrollArea(QDialog* dialog)
    {
        const presentation::PageScrollArea built = presentation::addPageScrollArea(dialog);
        pageScrollArea = built.area;
        pageScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        built.page->setMinimumSize(cWidth, cHeight);
        return built.page;
    }
};

} // namespace Ui
