#pragma once
// The widgets of the remote viewer window: the "Ansicht" menu with fit-to-window and full
// screen, a placeholder central widget (the remote screen view replaces it) and a status bar.

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QWidget>

class Ui_ClientRemoteViewer {
public:
    QAction* actionScaleToFitWindowSize = nullptr;
    QAction* actionFullscreen = nullptr;
    QWidget* centralwidget = nullptr;
    QMenuBar* menubar = nullptr;
    QMenu* menuView = nullptr;
    QStatusBar* statusbar = nullptr;

    void setupUi(QMainWindow* window)
    {
        if (window->objectName().isEmpty())
            window->setObjectName("ClientRemoteViewer");
        window->resize(800, 600);
        actionScaleToFitWindowSize = new QAction(window);
        actionScaleToFitWindowSize->setObjectName("actionScaleToFitWindowSize");
        actionScaleToFitWindowSize->setCheckable(true);
        actionFullscreen = new QAction(window);
        actionFullscreen->setObjectName("actionFullscreen");
        centralwidget = new QWidget(window);
        centralwidget->setObjectName("centralwidget");
        window->setCentralWidget(centralwidget);
        menubar = new QMenuBar(window);
        menubar->setObjectName("menubar");
        menubar->setGeometry(QRect(0, 0, 800, 21));
        menuView = new QMenu(menubar);
        menuView->setObjectName("menuView");
        window->setMenuBar(menubar);
        statusbar = new QStatusBar(window);
        statusbar->setObjectName("statusbar");
        window->setStatusBar(statusbar);
        menubar->addAction(menuView->menuAction());
        menuView->addAction(actionScaleToFitWindowSize);
        menuView->addSeparator();
        menuView->addAction(actionFullscreen);
        retranslateUi(window);
        QMetaObject::connectSlotsByName(window);
    }

    void retranslateUi(QMainWindow* window)
    {
        window->setWindowTitle(tr("Hauptfenster"));
        actionScaleToFitWindowSize->setText(tr("In Fenster einpassen"));
        actionFullscreen->setText(tr("Vollbild an / aus"));
        actionFullscreen->setToolTip(tr("Vollbild"));
        menuView->setTitle(tr("Ansicht"));
    }

private:
    static QString tr(const char* text) { return QCoreApplication::translate("ClientRemoteViewer", text); }
};
