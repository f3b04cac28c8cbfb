// Session comments (in memory), the three per-user flags that say when they are asked, and the
// per-user view and behaviour settings.
#include "domainmodel/config/Configuration_w_Qt.h"

#include "domainmodel/config/RegionValue.h"
#include "graphic/Region.h"
#include "io/Path.h"

#include <QByteArray>

namespace application::dm {

void Configuration_w_Qt::setSessionComments(const SessionComments& comments)
{
    const bool differ = !(static_cast<const std::map<int32_t, Comment>&>(comments) == mSessionComments);
    mSessionComments = comments;
    if (differ)
        notifyChange();
}

SessionComments Configuration_w_Qt::getSessionComments() const
{
    return mSessionComments;
}

bool Configuration_w_Qt::areSessionStartCommentsRequested() const
{
    return flagIn(mUserSettings, "AreSessionStartCommentsRequested", false);
}

void Configuration_w_Qt::requestSessionStartComments()
{
    changeFlag(mUserSettings, "AreSessionStartCommentsRequested", areSessionStartCommentsRequested(), true);
}

void Configuration_w_Qt::dontRequestSessionStartComments()
{
    changeFlag(mUserSettings, "AreSessionStartCommentsRequested", areSessionStartCommentsRequested(), false);
}

bool Configuration_w_Qt::areSessionEndCommentsRequested() const
{
    return flagIn(mUserSettings, "AreSessionEndCommentsRequested", false);
}

void Configuration_w_Qt::requestSessionEndComments()
{
    changeFlag(mUserSettings, "AreSessionEndCommentsRequested", areSessionEndCommentsRequested(), true);
}

void Configuration_w_Qt::dontRequestSessionEndComments()
{
    changeFlag(mUserSettings, "AreSessionEndCommentsRequested", areSessionEndCommentsRequested(), false);
}

bool Configuration_w_Qt::areFirstGuestEnterCommentsRequested() const
{
    return flagIn(mUserSettings, "AreFirstGuestEnterCommentsRequested", false);
}

void Configuration_w_Qt::requestFirstGuestEnterComments()
{
    changeFlag(mUserSettings, "AreFirstGuestEnterCommentsRequested", areFirstGuestEnterCommentsRequested(), true);
}

void Configuration_w_Qt::dontRequestFirstGuestEnterComments()
{
    changeFlag(mUserSettings, "AreFirstGuestEnterCommentsRequested", areFirstGuestEnterCommentsRequested(), false);
}

QByteArray Configuration_w_Qt::getGeometry(const std::string& name) const
{
    return mUserSettings ? mUserSettings->value(QString::fromUtf8(name.c_str())).toByteArray() : QByteArray();
}

void Configuration_w_Qt::setGeometry(const std::string& name, const QByteArray& geometry)
{
    if (mUserSettings)
        mUserSettings->setValue(QString::fromUtf8(name.c_str()), geometry);
}

bool Configuration_w_Qt::hasGeometry(const std::string& name) const
{
    return !getGeometry(name).isEmpty();
}

bool Configuration_w_Qt::synchronizeSessionViews() const
{
    return flagIn(mUserSettings, "synchronizeSessionViews", true);
}

void Configuration_w_Qt::setSynchronizeSessionViews(bool on)
{
    changeFlag(mUserSettings, "synchronizeSessionViews", synchronizeSessionViews(), on);
}

bool Configuration_w_Qt::closeSessionIfLastClientHasLeft() const
{
    return flagIn(mUserSettings, "closeSessionIfLastClientHasLeft", false);
}

void Configuration_w_Qt::setCloseSessionIfLastClientHasLeft(bool on)
{
    changeFlag(mUserSettings, "closeSessionIfLastClientHasLeft", closeSessionIfLastClientHasLeft(), on);
}

// Folder and program are joined with "/": a backslash would be part of the file's name here.
std::string Configuration_w_Qt::getLedronaPath() const
{
    return textIn(mUserSettings, "LedronaPath", hx::io::Path::mApplicationDirectory + "quvenal Ledrona/quvenalLedrona.exe");
}

hx::Region Configuration_w_Qt::getVisibleShowArea() const
{
    return mUserSettings ? regionFromSettingsValue(mUserSettings->value(QStringLiteral("VisibleShowArea"))) : hx::Region();
}

void Configuration_w_Qt::setVisibleShowArea(const hx::Region& area)
{
    change(mUserSettings, "VisibleShowArea", settingsValueFromRegion(area), !getVisibleShowArea().equals(area));
}

bool Configuration_w_Qt::TLX_UsageChanges_quv12_to_quv15_Hint_isSuppressed() const
{
    return isWebMode() || flagIn(mUserSettings, "suppressTLX_UsageChanges_quv12_to_quv15_Hint", false);
}

void Configuration_w_Qt::suppressTLX_UsageChanges_quv12_to_quv15_Hint(bool on)
{
    changeFlag(mUserSettings, "suppressTLX_UsageChanges_quv12_to_quv15_Hint",
               TLX_UsageChanges_quv12_to_quv15_Hint_isSuppressed(), on);
}

bool Configuration_w_Qt::diagnosisConfigDialogRequestIsSuppressed() const
{
    return flagIn(mUserSettings, "suppressDiagnosisConfigDialogRequest", false);
}

void Configuration_w_Qt::suppressDiagnosisConfigDialogRequest(bool on)
{
    changeFlag(mUserSettings, "suppressDiagnosisConfigDialogRequest", diagnosisConfigDialogRequestIsSuppressed(), on);
}

bool Configuration_w_Qt::loginAdvantagesHintIsSuppressed() const
{
    return isWebMode() || flagIn(mUserSettings, "suppressLoginAdvantagesHint", false);
}

void Configuration_w_Qt::suppressLoginAdvantagesHint(bool on)
{
    changeFlag(mUserSettings, "suppressLoginAdvantagesHint", loginAdvantagesHintIsSuppressed(), on);
}

void Configuration_w_Qt::setAutomaticActivateTLX(bool on)
{
    changeFlag(mUserSettings, "AutomaticTLXActivation", getAutomaticActivateTLX(), on);
}

bool Configuration_w_Qt::getAutomaticActivateTLX() const
{
    return flagIn(mUserSettings, "AutomaticTLXActivation", true);
}

void Configuration_w_Qt::minimizeClientModuleAtEnterSession(bool on)
{
    changeFlag(mUserSettings, "MinimizeClientModuleAtEnterSession", minimizeClientModuleAtEnterSession(), on);
}

bool Configuration_w_Qt::minimizeClientModuleAtEnterSession() const
{
    return flagIn(mUserSettings, "MinimizeClientModuleAtEnterSession", false);
}

void Configuration_w_Qt::minimizeRH_ModuleAtEnterSession(bool on)
{
    changeFlag(mUserSettings, "MinimizeRH_ModuleAtEnterSession", minimizeRH_ModuleAtEnterSession(), on);
}

bool Configuration_w_Qt::minimizeRH_ModuleAtEnterSession() const
{
    return flagIn(mUserSettings, "MinimizeRH_ModuleAtEnterSession", true);
}

void Configuration_w_Qt::setWorkspaceSortedColumn(int column)
{
    change(mUserSettings, "inquiryTableSortedColumn", column, getWorkspaceSortedColumn(-1) != column);
}

int Configuration_w_Qt::getWorkspaceSortedColumn(int defaultColumn) const
{
    return numberIn(mUserSettings, "inquiryTableSortedColumn", defaultColumn);
}

void Configuration_w_Qt::sortOrder(int order)
{
    change(mUserSettings, "inquiryTableSortOrder", order, sortOrder() != order);
}

int Configuration_w_Qt::sortOrder() const
{
    return numberIn(mUserSettings, "inquiryTableSortOrder", 2);
}

} // namespace application::dm
