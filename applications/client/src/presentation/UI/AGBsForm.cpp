#include "presentation/UI/AGBsForm.h"

#include "tools/StyleSheets.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

QVariant TermsBrowser::loadResource(int type, const QUrl& name)
{
    if (name.scheme() == "qrc" || (name.scheme().isEmpty() && name.path().startsWith(':')))
        return QTextBrowser::loadResource(type, name);
    // Empty but not null: for a null answer the document reads a local file of that name itself,
    // and a company's terms may name any file (or /dev/zero, or a pipe that never ends).
    return QByteArray("");
}

void Ui_AGBs::setupUi(QDialog* dialog)
{
    dialog->setObjectName("AGBs");
    dialog->resize(400, 300);
    dialog->setStyleSheet("background-color: rgb(247,247,247);\nfont-family: Interstate;");

    verticalLayout_2 = new QVBoxLayout(dialog);
    verticalLayout_2->setObjectName("verticalLayout_2");
    verticalLayout_2->setSpacing(10);
    verticalLayout_2->setContentsMargins(10, 10, 10, 10);

    agbBrowser = new TermsBrowser(dialog);
    agbBrowser->setObjectName("agbBrowser");
    agbBrowser->setStyleSheet("background-color: white;\nborder: 1px solid rgb(199, 196, 196);");
    agbBrowser->setFrameShape(QFrame::Box);
    agbBrowser->setFrameShadow(QFrame::Sunken);
    agbBrowser->setLineWidth(1);
    agbBrowser->setMidLineWidth(0);
    agbBrowser->setTabChangesFocus(true);
    agbBrowser->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                        Qt::LinksAccessibleByKeyboard);
    verticalLayout_2->addWidget(agbBrowser);

    close = new QPushButton(dialog);
    close->setObjectName("close");
    close->setFixedSize(94, 26);
    close->setCursor(Qt::PointingHandCursor);
    close->setFocusPolicy(Qt::TabFocus);
    close->setStyleSheet("QPushButton { border: 1px solid rgb(202,202,202); background-color: rgb(234,234,234); "
                         "color: rgb(57,58,66); }\n"
                         "QPushButton:hover { border: none; background-color: rgb(240,170,0); "
                         "color: rgb(255,255,255); }");
    tools::markKeyboardFocus(close);
    verticalLayout_2->addWidget(close, 0, Qt::AlignRight);

    retranslateUi(dialog);
}

void Ui_AGBs::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("AGBs", "Allgemeine Geschäftsbedingungen"));
    close->setText(QCoreApplication::translate("AGBs", "OK"));
}
