// Logging into a file from the next start on ("enableLog" in the all-users store, read by the
// log at every start) and the summaries of ended support cases that wait for confirmation.
#include "domainmodel/config/Configuration_w_Qt.h"

#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/values/UUID.h"
#include "io/Path.h"
#include "log/FullLog.h"

#include <QDir>

namespace application::dm {

namespace {

// Log to file, level mask 32.
const char* const cStoredLogOption = " 2 32";
const char* const cAbstractsGroup = "supportCaseAbstracts";

// The name of a summary's entry in its group, read the way the group's list gives it: an
// entry that another writer named outside ASCII is then still found and removed.
QString entryKey(const UUID& id)
{
    return QString::fromUtf8(id.data(), static_cast<int>(id.size()));
}

// Into the summaries' group, which the caller has opened.
void writeAbstract(SettingsPersister& settings, const UUID& id, const InquiryAbstractValue& abstract)
{
    const std::string text = abstract.asJsonString();
    settings.setValue(entryKey(id), QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

} // namespace

bool Configuration_w_Qt::isLoggingToFileEnabled() const
{
    return mAllUserSettings->hasValue("enableLog");
}

void Configuration_w_Qt::setEnableLoggingOutputInFile(bool on)
{
    if (on == isLoggingToFileEnabled())
        return;
    if (on) {
        mAllUserSettings->setValue("enableLog", QString::fromLatin1(cStoredLogOption));
        createLoggingFolderIfNotExists();
    } else {
        mAllUserSettings->remove(QStringLiteral("enableLog"));
    }
    notifyChange();
}

void Configuration_w_Qt::createLoggingFolderIfNotExists() const
{
    const std::string folder = getLoggingFileOutputPath();
    if (folder.empty() || QDir(QString::fromUtf8(folder.c_str())).exists())
        return;
    // Each folder made gets 0755 through chmod(2); no shell runs.
    hx::io::createSharedFolders(folder);
}

std::string Configuration_w_Qt::getLoggingFileOutputPath() const
{
    return hx::FullLog::logDirectory();
}

UUID Configuration_w_Qt::saveInquiryAbstract(const SmartPtr<InquiryAbstractValue>& abstract)
{
    if (!mUserSettings || !abstract)
        return UUID(std::string());
    UUID id;
    {
        SettingsPersister::Group group(*mUserSettings, cAbstractsGroup);
        writeAbstract(*mUserSettings, id, *abstract);
    }
    notifyChange();
    return id;
}

void Configuration_w_Qt::rewriteInquiryAbstract(const UUID& id, const SmartPtr<InquiryAbstractValue>& abstract)
{
    if (!mUserSettings || !abstract || id.empty())
        return;
    SettingsPersister::Group group(*mUserSettings, cAbstractsGroup);
    if (mUserSettings->hasValue(id))
        writeAbstract(*mUserSettings, id, *abstract);
}

SmartPtr<InquiryAbstractValue> Configuration_w_Qt::loadInquiryAbstract(const UUID& id)
{
    std::string text;
    if (mUserSettings) {
        SettingsPersister::Group group(*mUserSettings, cAbstractsGroup);
        text = mUserSettings->value(entryKey(id)).toString().toUtf8().toStdString();
    }
    return InquiryAbstractValue::createFromJson(text);
}

void Configuration_w_Qt::removeInquiryAbstract(const UUID& id)
{
    // An empty key would remove the whole group.
    if (!mUserSettings || id.empty())
        return;
    SettingsPersister::Group group(*mUserSettings, cAbstractsGroup);
    mUserSettings->remove(entryKey(id));
}

std::deque<UUID> Configuration_w_Qt::inquiryAbstracts() const
{
    std::deque<UUID> ids;
    if (!mUserSettings)
        return ids;
    SettingsPersister::Group group(*mUserSettings, cAbstractsGroup);
    for (const QString& key : mUserSettings->allKeys())
        ids.emplace_back(key.toUtf8().toStdString());
    return ids;
}

} // namespace application::dm
