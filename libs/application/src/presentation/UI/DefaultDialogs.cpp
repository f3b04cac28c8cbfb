// The services first: Qt's "emit" keyword would clash with their signals.
#include "domainmodel/config/Configuration.h"
#include "presentation/UI/WebLinks.h"

#include "presentation/UI/DefaultDialogs.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "tools/HtmlSnippets.h"

#include <QCoreApplication>

namespace {

void showMemberLimitReached(QWidget* parent, const char* text, const DefaultDialogs::Action& closeAction)
{
    QUVbasicDialog::showInfoDialog(parent, QUVbasicDialog::LabelInfo,
                                   QCoreApplication::translate("QObject", "Fernwartung nicht möglich"),
                                   tools::color(0xff0000, QCoreApplication::translate("QObject", text)), closeAction);
}

} // namespace

void DefaultDialogs::showMaxSessionMemberLimitReachedForClient(QWidget* parent, const Action& closeAction)
{
    showMemberLimitReached(parent,
                           QT_TRANSLATE_NOOP("QObject", "Diese Fernwartung hat bereits die maximale Anzahl an "
                                                        "Teilnehmern erreicht. Bitte wenden Sie sich an Ihren "
                                                        "Supporter."),
                           closeAction);
}

void DefaultDialogs::showMaxSessionMemberLimitReachedForSupporter(QWidget* parent, const Action& closeAction)
{
    showMemberLimitReached(
        parent, QT_TRANSLATE_NOOP("QObject", "Diese Fernwartung hat die maximale Teilnehmerzahl erreicht."),
        closeAction);
}

void DefaultDialogs::showLoginAdvantageHint(QWidget* parent,
                                            const SmartPtr<application::dm::Configuration>& configuration,
                                            application::service::DO_Repository* repository, const Action& action)
{
    if (configuration && configuration->loginAdvantagesHintIsSuppressed()) {
        if (action)
            action();
        return;
    }
    const QUrl faq = tools::createLinkForFAQ(tools::FAQ_Topic::ADVANTAGES_OF_LOGIN, repository);
    const QString anchor =
        tools::link(QString::fromUtf8(faq.toEncoded()).toHtmlEscaped(),
                    QCoreApplication::translate("QObject", "Informationen"), "#ffaa00");
    const QString text = QCoreApplication::translate("QObject", "Wenn Sie quvenal innerhalb eines Support-Teams "
                                                                "einsetzen, dann beachten Sie bitte die folgenden %0.")
                             .replace("%0", anchor);
    // The caller goes on once the hint has closed, whichever way.
    const auto stored = [configuration, action](bool suppressed) {
        if (configuration)
            configuration->suppressLoginAdvantagesHint(suppressed);
        if (action)
            action();
    };
    QUVbasicDialog::showOkDialog_w_Checkbox(parent, QCoreApplication::translate("QObject", "Wichtiger Hinweis"),
                                            QUVbasicDialog::pixmapLabel(QUVbasicDialog::LabelInfo), text,
                                            QCoreApplication::translate("QObject", "Nicht mehr anzeigen"), stored,
                                            action);
}
