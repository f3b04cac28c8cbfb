#include "domainmodel/session/LogEvent.h"

#include "presentation/Message.h"

#include <QObject>
#include <QString>

#include <map>
#include <utility>

namespace application::dm {

namespace {

using StringArray = sl::RpcProperty<std::vector<std::string>>;

#define LOG_ENTRY(name) {static_cast<int32_t>(name), #name}

const hx::EnumNames& nameTable()
{
    static const hx::EnumNames cLogId2StringMap("LogID", {
        LOG_ENTRY(LOG_FILE_TRANSFER_UPLOAD_START), LOG_ENTRY(LOG_FILE_TRANSFER_DOWNLOAD_START),
        LOG_ENTRY(LOG_FILE_TRANSFER_FINISHED), LOG_ENTRY(LOG_FILE_TRANSFER_FINISHED_W_ERROR),
        LOG_ENTRY(LOG_SESSION_START), LOG_ENTRY(LOG_SESSION_CLOSE), LOG_ENTRY(LOG_SESSION_PARTICIPANT_ADDED),
        LOG_ENTRY(LOG_SESSION_PARTICIPANT_LEFT_NEW_CASE), LOG_ENTRY(LOG_SESSION_PARTICIPANT_LEFT),
        LOG_ENTRY(LOG_SESSION_PARTICIPANT_KICK), LOG_ENTRY(LOG_SESSION_PARTICIPANT_ACCEPTED_AGB),
        LOG_ENTRY(LOG_SESSION_REQUEST_SUPPORTER), LOG_ENTRY(LOG_SESSION_REQUEST_SUPPORTER_DENIED_CANCELED),
        LOG_ENTRY(LOG_SESSION_REQUEST_SUPPORTER_DENIED_TIMED_OUT), LOG_ENTRY(LOG_SESSION_RH_ACCESS_REQUEST),
        LOG_ENTRY(LOG_SESSION_PRESENT_REQUEST), LOG_ENTRY(LOG_SESSION_PRESENT_START),
        LOG_ENTRY(LOG_SESSION_PRESENT_DENIED), LOG_ENTRY(LOG_SESSION_PRESENT_ACCEPTED),
        LOG_ENTRY(LOG_SESSION_PRESENT_TIMEOUT), LOG_ENTRY(LOG_SESSION_PRESENT_STOP),
        LOG_ENTRY(LOG_SESSION_CONTROL_START), LOG_ENTRY(LOG_SESSION_CONTROL_STOP),
        LOG_ENTRY(LOG_SESSION_CONTROL_STOP_OF_OTHER), LOG_ENTRY(LOG_SESSION_CONTROL_EMERGENCY_STOP),
        LOG_ENTRY(LOG_SESSION_SYSTEM_INFO_START_BY_OWNER), LOG_ENTRY(LOG_SESSION_SYSTEM_INFO_START_BY_PARTICIPANT),
        LOG_ENTRY(LOG_SESSION_SYSTEM_INFO_FINISH), LOG_ENTRY(LOG_SESSION_SYSTEM_INFO_FINISH_W_ERROR),
        LOG_ENTRY(LOG_SESSION_TLX_START), LOG_ENTRY(LOG_SESSION_TLX_SUCCESS), LOG_ENTRY(LOG_SESSION_TLX_FAILURE),
        LOG_ENTRY(LOG_SESSION_INSTALL_RH_START), LOG_ENTRY(LOG_SESSION_INSTALL_RH_SUCCESS),
        LOG_ENTRY(LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTER),
        LOG_ENTRY(LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTED), LOG_ENTRY(LOG_SESSION_INSTALL_RH_COULD_NOT_DOWNLOAD),
        LOG_ENTRY(LOG_SESSION_INSTALL_RH_COULD_NOT_RUN), LOG_ENTRY(LOG_RECORDING_STARTED),
        LOG_ENTRY(LOG_RECORDING_STOPPED), LOG_ENTRY(LOG_RECORDING_PAUSED), LOG_ENTRY(LOG_RECORDING_CONTINUE),
        LOG_ENTRY(LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT), LOG_ENTRY(LOG_SESSION_PRESENTER_DISCONNECTED_LOGGED_OFF),
        LOG_ENTRY(LOG_SESSION_PRESENTER_DISCONNECTED_CONNECTION),
        LOG_ENTRY(LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_LOGIN_SCREEN),
        LOG_ENTRY(LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_SECURITY_SCREEN), LOG_ENTRY(LOG_TOOL_DEPLOY_START),
        LOG_ENTRY(LOG_TOOL_DEPLOY_REQUEST), LOG_ENTRY(LOG_TOOL_DEPLOY_REQUEST_CONFIRMED),
        LOG_ENTRY(LOG_TOOL_DEPLOY_SUCCESS), LOG_ENTRY(LOG_TOOL_DEPLOY_FAILURE)
    });
    return cLogId2StringMap;
}

#undef LOG_ENTRY

const std::map<int32_t, QString>& textTable()
{
    static const std::map<int32_t, QString> LogId2String = {
        {LOG_FILE_TRANSFER_UPLOAD_START, QObject::tr("%1 wird vom Supporter zu %2 übertragen.")},
        {LOG_FILE_TRANSFER_DOWNLOAD_START, QObject::tr("%1 wird von %2 zum Supporter übertragen.")},
        {LOG_FILE_TRANSFER_FINISHED, QObject::tr("Die Übertragung von %1 wurde beendet.")},
        {LOG_FILE_TRANSFER_FINISHED_W_ERROR,
         QObject::tr("Die Übertragung wurde von %1 beendet. Es ist ein Fehler aufgetreten: %2")},
        {LOG_SESSION_START, QObject::tr("%1 hat die Fernwartung begonnen.")},
        {LOG_SESSION_CLOSE, QObject::tr("%1 hat die Fernwartung beendet.")},
        {LOG_SESSION_PARTICIPANT_ADDED, QObject::tr("%1 ist der Fernwartung beigetreten.")},
        {LOG_SESSION_PARTICIPANT_LEFT_NEW_CASE, QObject::tr("%1 hat die Support-Anfrage zurückgezogen.")},
        {LOG_SESSION_PARTICIPANT_LEFT, QObject::tr("%1 hat die Fernwartung verlassen.")},
        {LOG_SESSION_PARTICIPANT_KICK, QObject::tr("%1 wurde aufgefordert die Fernwartung zu verlassen.")},
        {LOG_SESSION_PARTICIPANT_ACCEPTED_AGB, QObject::tr("%1 hat den Support-Bedingungen zugestimmt.")},
        {LOG_SESSION_REQUEST_SUPPORTER, QObject::tr("Anfrage für Beitritt der Fernwartung an %0 gestellt.")},
        {LOG_SESSION_REQUEST_SUPPORTER_DENIED_CANCELED,
         QObject::tr("%0 hat die Anfrage zum Beitritt der Fernwartung abgelehnt.")},
        {LOG_SESSION_REQUEST_SUPPORTER_DENIED_TIMED_OUT,
         QObject::tr("Die Anfrage an %0 zum Beitritt der Fernwartung ist abgelaufen.")},
        {LOG_SESSION_RH_ACCESS_REQUEST, QObject::tr("Zugriffserlaubnis angefragt bei %0.")},
        {LOG_SESSION_PRESENT_REQUEST, QObject::tr("Support-Erlaubnis angefragt bei %0.")},
        {LOG_SESSION_PRESENT_START, QObject::tr("%1 zeigt seinen Bildschirm.")},
        {LOG_SESSION_PRESENT_DENIED, QObject::tr("%1 lehnte die Fernwartungsanfrage ab.")},
        {LOG_SESSION_PRESENT_ACCEPTED, QObject::tr("%1 akzeptierte die Fernwartungsanfrage.")},
        {LOG_SESSION_PRESENT_TIMEOUT, QObject::tr("Die Fernwartungsanfrage an %1 ist abgelaufen und damit abgelehnt.")},
        {LOG_SESSION_PRESENT_STOP, QObject::tr("%1 zeigt nicht mehr seinen Bildschirm.")},
        {LOG_SESSION_CONTROL_START, QObject::tr("%1 steuert das System von %2 fern.")},
        {LOG_SESSION_CONTROL_STOP, QObject::tr("%1 hat die Fernsteuerung beendet.")},
        {LOG_SESSION_CONTROL_STOP_OF_OTHER, QObject::tr("Die Fernsteuerung durch %1 auf System von %2 wurde beendet.")},
        {LOG_SESSION_CONTROL_EMERGENCY_STOP, QObject::tr("%1 hat die Fernwartung unterbrochen.")},
        {LOG_SESSION_SYSTEM_INFO_START_BY_OWNER,
         QObject::tr("Die Systeminformationen von %1 werden angefragt, bitte warten ...")},
        {LOG_SESSION_SYSTEM_INFO_START_BY_PARTICIPANT,
         QObject::tr("%1 fragt die Systeminformationen von %2 an. Bitte warten ...")},
        {LOG_SESSION_SYSTEM_INFO_FINISH, QObject::tr("%1 hat die Systeminformationen (%2) von %3 erhalten.")},
        {LOG_SESSION_SYSTEM_INFO_FINISH_W_ERROR,
         QObject::tr("%0 konnte die Systeminformationen von %1 nicht abrufen. %2")},
        {LOG_SESSION_TLX_START, QObject::tr("Die Tellix werden bei %1 aktiviert.")},
        {LOG_SESSION_TLX_SUCCESS, QObject::tr("Die Tellix wurden bei %0 erfolgreich aktiviert.")},
        {LOG_SESSION_TLX_FAILURE, QObject::tr("Die Tellix bei %0 konnten nicht aktiviert werden.%1")},
        {LOG_SESSION_INSTALL_RH_START, QObject::tr("Der quvenal Rareri-Doza wird bei %0 installiert.")},
        {LOG_SESSION_INSTALL_RH_SUCCESS,
         QObject::tr("Die Installation des Remote-Hosts wurde erfolgreich durchgeführt.")},
        {LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTER,
         QObject::tr("Die Installation des Remote-Hosts wurde abgebrochen.")},
        {LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTED,
         QObject::tr("Die Installation des Remote-Hosts wurde von %0 abgebrochen.")},
        {LOG_SESSION_INSTALL_RH_COULD_NOT_DOWNLOAD,
         QObject::tr(
             "Bei der Installation des Remote-Hosts ist ein Fehler aufgetreten. Das Setup konnte nicht heruntergeladen werden.")},
        {LOG_SESSION_INSTALL_RH_COULD_NOT_RUN,
         QObject::tr(
             "Bei der Installation des Remote-Hosts ist ein Fehler aufgetreten. Das Setup konnte nicht ausgeführt werden.")},
        {LOG_RECORDING_STARTED, QObject::tr("Die Aufzeichnung wurde aktiviert.")},
        {LOG_RECORDING_STOPPED, QObject::tr("Die Aufzeichnung wurde gestoppt.")},
        {LOG_RECORDING_PAUSED, QObject::tr("%1 hat die Aufzeichnung der Fernwartung unterbrochen.")},
        {LOG_RECORDING_CONTINUE, QObject::tr("%1 setzt die Aufzeichnung der Fernwartung fort.")},
        {LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT,
         QObject::tr("Teilnehmer %1 ist gerade nicht verfügbar. Das Kunden-System wird neu gestartet.")},
        {LOG_SESSION_PRESENTER_DISCONNECTED_LOGGED_OFF,
         QObject::tr(
             "Der Kunden-Bildschirm kann nicht angezeigt werden. Das Kunden-System befindet sich in der Anmeldemaske.")},
        {LOG_SESSION_PRESENTER_DISCONNECTED_CONNECTION,
         QObject::tr("Teilnehmer %1 ist gerade nicht verfügbar. Das Kunden-System hat die Verbindung verloren.")},
        {LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_LOGIN_SCREEN,
         QObject::tr("Teilnehmer %1 ist gerade nicht verfügbar. Das Kunden-System wird neu gestartet.")},
        {LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_SECURITY_SCREEN,
         QObject::tr(
             "Der Kunden-Bildschirm kann nicht angezeigt werden. Das Kunden-System zeigt eine Abfrage der Benutzerkontensteuerung oder einen anderen Sicherheitsbildschirm.")},
        {LOG_TOOL_DEPLOY_START, QObject::tr("Die Ausführung von '%2' wird bei Teilnehmer '%1' gestartet.")},
        {LOG_TOOL_DEPLOY_REQUEST, QObject::tr("Die Ausführungserlaubnis wird bei Teilnehmer '%1' angefragt.")},
        {LOG_TOOL_DEPLOY_REQUEST_CONFIRMED,
         QObject::tr("Der Ausführung von '%2' bei Teilnehmer '%1' wurde zugestimmt.")},
        {LOG_TOOL_DEPLOY_SUCCESS, QObject::tr("Die Ausführung von '%2' bei Teilnehmer '%1' war erfolgreich.")},
        {LOG_TOOL_DEPLOY_FAILURE, QObject::tr("Die Ausführung von '%2' bei Teilnehmer '%1' war nicht erfolgreich. %3")},
        {LOG_TOOL_DEPLOY_DOWNLOAD_SUCCESS,
         QObject::tr("Der Download der Ergebnisse von '%0' nach '%1' war erfolgreich.")},
    };
    return LogId2String;
}

// Both tables are built while the library loads, before any translator is installed: the
// texts stay the German literals whatever language the program switches to later.
const bool cTablesBuilt = (nameTable(), textTable(), true);

} // namespace

const hx::EnumNames& enumNames(LogID)
{
    return nameTable();
}

QString getLogTextByID(LogID id)
{
    const auto& texts = textTable();
    const auto found = texts.find(id);
    if (found != texts.end())
        return found->second;
    return QObject::tr("Unbekannte Log-Ereignis-ID: ") + QString::number(static_cast<uint32_t>(int32_t(id))) + ". " +
           QObject::tr("Bitte updaten Sie das quvenal Modul.");
}

void LogEvent::serialize(sl::Message& message) const
{
    message.WriteSignedInt(id);
    StringArray::serialize(message, const_cast<std::vector<std::string>*>(&parameters));
}

void LogEvent::deserialize(sl::Message& message)
{
    int number = id;
    message.ReadSignedInt(number);
    std::vector<std::string> read;
    StringArray::deserialize(&read, message);
    id = number;
    parameters = std::move(read);
}

} // namespace application::dm
