// The remote host's two access passwords as salted-hash pairs (hash, salt) and its options.
// An empty password is refused: a pair of the empty password is stored as no password, and the
// settings password is switched on only while one is stored. No password, plain or hashed, is
// ever logged.
#include "domainmodel/config/Configuration_w_Qt.h"

#include "log/FullLog.h"
#include "security/SecurityService.h"
#include "tools/Identifiers.h"
#include "tools/Scrambler.h"

#include <QString>

#include <algorithm>

namespace application::dm {

namespace {

const char* const cComputerAccess = "computerAccessPassword";
const char* const cSettingsAccess = "settingsAccessPassword";

std::string remoteHostKey(const std::string& name)
{
    return "remotehost/" + name;
}

// A settings password an entry can verify, also of the older scrambled form that only a
// remote-host process makes a pair.
bool storesSettingsPassword(const Configuration_w_Qt& config)
{
    return !config.getSettingsAccessPassword().first.empty() || !config.getSR4StyleSettingsAccessPassword().empty();
}

// White space other than the blank, which the settings page of earlier versions kept in the
// company ID as it was pasted (it took out the blanks alone), and this version's page never does.
bool holdsPastedWhiteSpace(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace() && c != QLatin1Char(' '); });
}

} // namespace

Configuration::PasswordPair Configuration_w_Qt::passwordPair(const std::string& name) const
{
    syncStores();
    if (!mRemoteHostSettings)
        return PasswordPair();
    return PasswordPair(mRemoteHostSettings->valueAsString(remoteHostKey(name + "First"), ""),
                        mRemoteHostSettings->valueAsString(remoteHostKey(name + "Second"), ""));
}

bool Configuration_w_Qt::verifiesPassword(const std::string& name, const std::string& password) const
{
    return ::service::SecurityService::verifyPswd(passwordPair(name), password);
}

void Configuration_w_Qt::setPasswordPair(const std::string& name, const PasswordPair& hashAndSalt)
{
    if (!mRemoteHostSettings)
        return;
    const bool ofEmptyPassword = ::service::SecurityService::verifyPswd(hashAndSalt, "");
    const PasswordPair stored = ofEmptyPassword ? PasswordPair() : hashAndSalt;
    if (!mRemoteHostSettings->setValue(remoteHostKey(name + "First"), QString::fromUtf8(stored.first.c_str())))
        return;
    mRemoteHostSettings->setValue(remoteHostKey(name + "Second"), QString::fromUtf8(stored.second.c_str()));
    mRemoteHostSettings->remove(remoteHostKey(name));
    notifyChange();
}

void Configuration_w_Qt::setPlainPassword(const std::string& name, const std::string& password)
{
    if (password.empty() || !mRemoteHostSettings || verifiesPassword(name, password))
        return;
    setPasswordPair(name, ::service::SecurityService::encryptPswd(password, passwordPair(name)));
}

bool Configuration_w_Qt::hasOldPassword(const std::string& name) const
{
    return mRemoteHostSettings && mRemoteHostSettings->hasValue(remoteHostKey(name));
}

std::string Configuration_w_Qt::oldPassword(const std::string& name) const
{
    return mRemoteHostSettings ? hx::decrypt(mRemoteHostSettings->valueAsString(remoteHostKey(name), "")) : "";
}

void Configuration_w_Qt::migratePassword(const std::string& name)
{
    if (!hasOldPassword(name))
        return;
    const std::string password = oldPassword(name);
    // The scrambled form is plain text in effect: it goes even when the pair already verifies.
    if (password.empty() || verifiesPassword(name, password))
        mRemoteHostSettings->remove(remoteHostKey(name));
    else
        setPlainPassword(name, password);
}

void Configuration_w_Qt::setComputerAccessPassword(const PasswordPair& hashAndSalt)
{
    setPasswordPair(cComputerAccess, hashAndSalt);
}

void Configuration_w_Qt::setComputerAccessPassword(const std::string& password)
{
    setPlainPassword(cComputerAccess, password);
}

bool Configuration_w_Qt::isComputerAccessPassword(const std::string& password) const
{
    return verifiesPassword(cComputerAccess, password);
}

Configuration::PasswordPair Configuration_w_Qt::getComputerAccessPassword() const
{
    return passwordPair(cComputerAccess);
}

void Configuration_w_Qt::setSettingsAccessPassword(const std::string& password)
{
    setPlainPassword(cSettingsAccess, password);
}

void Configuration_w_Qt::setSettingsAccessPassword(const PasswordPair& hashAndSalt)
{
    setPasswordPair(cSettingsAccess, hashAndSalt);
}

bool Configuration_w_Qt::isSettingsAccessPassword(const std::string& password) const
{
    return verifiesPassword(cSettingsAccess, password);
}

Configuration::PasswordPair Configuration_w_Qt::getSettingsAccessPassword() const
{
    return passwordPair(cSettingsAccess);
}

bool Configuration_w_Qt::hasSR4StyleComputerAccessPassword() const
{
    return hasOldPassword(cComputerAccess);
}

std::string Configuration_w_Qt::getSR4StyleComputerAccessPassword() const
{
    return oldPassword(cComputerAccess);
}

bool Configuration_w_Qt::hasSR4StyleSettingsAccessPassword() const
{
    return hasOldPassword(cSettingsAccess);
}

std::string Configuration_w_Qt::getSR4StyleSettingsAccessPassword() const
{
    return oldPassword(cSettingsAccess);
}

void Configuration_w_Qt::tryMigrateSettingsAccessPassword()
{
    migratePassword(cSettingsAccess);
}

void Configuration_w_Qt::tryMigrateComputerAccessPassword()
{
    migratePassword(cComputerAccess);
}

void Configuration_w_Qt::changeRemoteHostFlag(const std::string& key, bool current, bool value)
{
    if (mRemoteHostSettings && current != value && mRemoteHostSettings->setValue(remoteHostKey(key), value))
        notifyChange();
}

// Earlier versions stored the switch on whatever password was stored, and one on with none
// locked the settings and the remote-access switch behind a password no entry verifies: such a
// switch reads as off, as it is written now.
bool Configuration_w_Qt::passwordForSettingsDialogRequested()
{
    syncStores();
    return mRemoteHostSettings && mRemoteHostSettings->valueAsBool(remoteHostKey("settingsPasswordRequested"), false) &&
           storesSettingsPassword(*this);
}

void Configuration_w_Qt::setEnablePasswordForSettingsDialog(bool on)
{
    // Switched on with no settings password stored, no entry would ever open the settings
    // again: such a request leaves the switch off.
    const bool stored = storesSettingsPassword(*this);
    if (on && !stored)
        hx::FullLog(hx::LogError) << "the settings password stays off: no settings password is stored" << std::endl;
    changeRemoteHostFlag("settingsPasswordRequested", passwordForSettingsDialogRequested(), on && stored);
}

bool Configuration_w_Qt::getAllowRemoteAccess() const
{
    syncStores();
    return !mRemoteHostSettings || mRemoteHostSettings->valueAsBool(remoteHostKey("allowRemoteAccess"), true);
}

void Configuration_w_Qt::setAllowRemoteAccess(bool on)
{
    changeRemoteHostFlag("allowRemoteAccess", getAllowRemoteAccess(), on);
}

bool Configuration_w_Qt::getPrintKeyForSupportRequest() const
{
    syncStores();
    return mRemoteHostSettings && mRemoteHostSettings->valueAsBool(remoteHostKey("usePrintKeyForSupportRequest"), false);
}

void Configuration_w_Qt::setPrintKeyForSupportRequest(bool on)
{
    changeRemoteHostFlag("usePrintKeyForSupportRequest", getPrintKeyForSupportRequest(), on);
}

// An ID an earlier version's settings page stored with a tab, a line break or a no-break space
// matched no company, so its supporters were refused here: it reads as the page now stores the
// same entry. The set-up mode's option is stored as given, blanks and all, and read so.
std::string Configuration_w_Qt::getPreferedCompanyAccount() const
{
    const std::string stored = textIn(mAllUserSettings, "remotehost/preferedCompanyAccount", "");
    const QString text = QString::fromUtf8(stored.data(), static_cast<int>(stored.size()));
    return holdsPastedWhiteSpace(text) ? tools::companyIDOfFieldText(text) : stored;
}

void Configuration_w_Qt::setPreferedCompanyAccount(const std::string& account)
{
    if (getPreferedCompanyAccount() == account)
        return;
    mAllUserSettings->setValue("remotehost/preferedCompanyAccount", QString::fromUtf8(account.c_str()));
    syncStores();
    notifyChange();
}

} // namespace application::dm
