#pragma once
// The widget tree of the terms dialog: the terms browser over a right-aligned "OK" button.
#include <QTextBrowser>

class QDialog;
class QPushButton;
class QVBoxLayout;

// A terms text comes from a company's record: it may show only what it carries and the program's
// own pictures, never load a file or address named in it.
class TermsBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl& name) override;
};

class Ui_AGBs {
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    TermsBrowser* agbBrowser = nullptr;
    QPushButton* close = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
