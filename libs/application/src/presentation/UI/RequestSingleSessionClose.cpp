#include "presentation/UI/RequestSingleSessionClose.h"
#include "presentation/UI/QUVbasicDialog.h"

#include <QCoreApplication>

namespace {

// One confirmation: its title, icon and text, translated when shown.
struct SessionCloseQuestion {
    const char* title;
    QUVbasicDialog::PixmapLabel icon;
    const char* text;
};

const char* const cSessionCloseLeave = QT_TRANSLATE_NOOP("QObject", "Fernwartung verlassen");
const char* const cSessionCloseEnd = QT_TRANSLATE_NOOP("QObject", "Fernwartung beenden");
const char* const cSessionClosePresentation = QT_TRANSLATE_NOOP("QObject", "Präsentation beenden");
const char* const cSessionCloseCase = QT_TRANSLATE_NOOP("QObject", "Supportfall abschließen");

QUVbasicDialog* askSessionClose(QWidget* parent, const SessionCloseQuestion& question,
                                const RequestSingleSessionClose::YesAction& yes)
{
    return QUVbasicDialog::showYesNoDialog(
        parent, QCoreApplication::translate("QObject", question.title), QUVbasicDialog::pixmapLabel(question.icon),
        QCoreApplication::translate("QObject", question.text), yes, QUVbasicDialog::Action(), nullptr, QString());
}

} // namespace

QUVbasicDialog* RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCase(QWidget* parent,
                                                                                              const YesAction& yes)
{
    return askSessionClose(parent,
                           {cSessionCloseLeave, QUVbasicDialog::LabelQuestion,
                            QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage "
                                                         "unwiderruflich schließen und die Zusammenfassung anzeigen?")},
                           yes);
}

QUVbasicDialog* RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModuleOfSupportCase(QWidget* parent,
                                                                                                  const YesAction& yes)
{
    return askSessionClose(parent,
                           {cSessionCloseLeave, QUVbasicDialog::LabelQuestion,
                            QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung verlassen, unwiderruflich ihre "
                                                         "Supportanfrage schließen und das Varnisk schließen?")},
                           yes);
}

QUVbasicDialog* RequestSingleSessionClose::createAndShowForSessionLeaveToSummary(QWidget* parent, const YesAction& yes)
{
    return askSessionClose(
        parent,
        {cSessionCloseLeave, QUVbasicDialog::LabelQuestion,
         QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?")},
        yes);
}

QUVbasicDialog* RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule(QWidget* parent,
                                                                                     const YesAction& yes)
{
    return askSessionClose(
        parent,
        {cSessionCloseLeave, QUVbasicDialog::LabelQuestion,
         QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung verlassen und das Varnisk schließen?")},
        yes);
}

QUVbasicDialog* RequestSingleSessionClose::createAndShowForSessionClose(QWidget* parent, const YesAction& yes)
{
    return askSessionClose(parent,
                           {cSessionCloseEnd, QUVbasicDialog::LabelQuestion,
                            QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung wirklich beenden?")},
                           yes);
}

QUVbasicDialog*
RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers(QWidget* parent,
                                                                                                  const YesAction& yes)
{
    return askSessionClose(parent,
                           {cSessionCloseLeave, QUVbasicDialog::LabelQuestion,
                            QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage "
                                                         "unwiderruflich schließen und die Zusammenfassung anzeigen?"
                                                         "<br/>Es sind noch Dateiübertragungen aktiv!")},
                           yes);
}

QUVbasicDialog* RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers(
    QWidget* parent, const YesAction& yes)
{
    return askSessionClose(parent,
                           {cSessionCloseLeave, QUVbasicDialog::LabelQuestion,
                            QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage "
                                                         "unwiderruflich schließen und das Varnisk schließen?"
                                                         "<br/>Es sind noch Dateiübertragungen aktiv!")},
                           yes);
}

QUVbasicDialog*
RequestSingleSessionClose::createAndShowForSessionLeaveToSummary_wActiveFileTransfers(QWidget* parent,
                                                                                      const YesAction& yes)
{
    return askSessionClose(parent,
                           {cSessionCloseLeave, QUVbasicDialog::LabelQuestion,
                            QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung verlassen und die Zusammenfassung "
                                                         "anzeigen?<br/>Es sind noch Dateiübertragungen aktiv!")},
                           yes);
}

QUVbasicDialog*
RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers(QWidget* parent,
                                                                                          const YesAction& yes)
{
    return askSessionClose(parent,
                           {cSessionCloseLeave, QUVbasicDialog::LabelQuestion,
                            QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung verlassen und das Varnisk "
                                                         "schließen?<br/>Es sind noch Dateiübertragungen aktiv!")},
                           yes);
}

QUVbasicDialog* RequestSingleSessionClose::createAndShowForOnlyRemoteAccess(QWidget* parent, const YesAction& yes)
{
    return askSessionClose(parent,
                           {cSessionCloseEnd, QUVbasicDialog::LabelQuestion,
                            QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Fernwartung wirklich beenden?")},
                           yes);
}

QUVbasicDialog* RequestSingleSessionClose::createAndShowForOnlyPresentation(QWidget* parent, const YesAction& yes)
{
    return askSessionClose(parent,
                           {cSessionClosePresentation, QUVbasicDialog::LabelQuestion,
                            QT_TRANSLATE_NOOP("QObject", "Wollen Sie die Präsentation wirklich beenden?")},
                           yes);
}

QUVbasicDialog* RequestSingleSessionClose::createAndShowForCloseInquiryBySupporter(QWidget* parent,
                                                                                   const YesAction& yes)
{
    return askSessionClose(parent,
                           {cSessionCloseCase, QUVbasicDialog::LabelQuestion,
                            QT_TRANSLATE_NOOP("QObject", "Wollen Sie den Supportfall wirklich abschließen?")},
                           yes);
}

QUVbasicDialog* RequestSingleSessionClose::createAndShowForCloseInquiryByClient(QWidget* parent, const YesAction& yes)
{
    return askSessionClose(parent,
                           {cSessionCloseCase, QUVbasicDialog::LabelQuestion,
                            QT_TRANSLATE_NOOP("QObject", "Wollen Sie Ihre Supportanfrage wirklich beenden und "
                                                         "unwiderruflich schließen?")},
                           yes);
}

QUVbasicDialog* RequestSingleSessionClose::createAndShowForRemoveInquiry(QWidget* parent, const YesAction& yes)
{
    return askSessionClose(parent,
                           {QT_TRANSLATE_NOOP("QObject", "Supportfall löschen"), QUVbasicDialog::LabelQuestion,
                            QT_TRANSLATE_NOOP("QObject", "Wollen Sie den Supportfall wirklich endgültig löschen?")},
                           yes);
}

QUVbasicDialog* RequestSingleSessionClose::createAndShowAskForRemoteAccessCloseWithActiveProcesses(QWidget* parent,
                                                                                                   const YesAction& yes)
{
    return askSessionClose(parent,
                           {cSessionCloseEnd, QUVbasicDialog::LabelWarning,
                            QT_TRANSLATE_NOOP("QObject", "Es sind derzeit noch Prozesse aktiv.<br/>Wollen Sie die "
                                                         "Fernwartung schließen?")},
                           yes);
}

QUVbasicDialog* RequestSingleSessionClose::createAndShowAskForPresentationCloseWithActiveProcesses(QWidget* parent,
                                                                                                   const YesAction& yes)
{
    return askSessionClose(parent,
                           {cSessionClosePresentation, QUVbasicDialog::LabelWarning,
                            QT_TRANSLATE_NOOP("QObject", "Es sind derzeit noch Prozesse aktiv.<br/>Wollen Sie die "
                                                         "Präsentation schließen?")},
                           yes);
}
