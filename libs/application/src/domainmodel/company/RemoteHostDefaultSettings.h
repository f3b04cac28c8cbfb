#pragma once
// The defaults a computer takes when it is set up as a Rareri-Doza of a company: switches
// and the two password pairs (hash, salt) of the security service. Stored whole by the company
// account settings under "DefaultRH_Settings". A pair that verifies the empty password is
// taken as the empty pair: no password, which no typed password verifies. A counted value
// without thread binding.

#include "smart_ptr/SmartPtr.h"

#include <string>
#include <utility>

namespace sl {
class Message;
}

namespace application::dm {

class RemoteHostDefaultSettings : public hx::smart_ptr::Obj {
public:
    using PasswordPair = std::pair<std::string, std::string>;

    virtual std::string getType() const { return "RemoteHostDefaultSettings"; }
    virtual std::string getVersion() const { return "1.1"; }

    // Every switch off and no password.
    static SmartPtr<RemoteHostDefaultSettings> createDefault();
    // The pair of a password with a fresh salt; the empty pair for the empty password.
    static PasswordPair pairOf(const std::string& password);
    // The empty pair for a pair that verifies the empty password; any other pair as it is.
    static PasswordPair withoutEmptyPassword(const PasswordPair& pair);
    // In constant time for pairs of equal hash length; false for the empty pair.
    static bool verifies(const PasswordPair& pair, const std::string& password);

    // Complex type "RemoteHostDefaultSettings", always version "1.1": the passwords come
    // before the two switches added in that version.
    void serialize(sl::Message& message) const;
    // Reads the members the stored version has; the others stay off. A value that does not
    // read leaves this one unchanged.
    void deserialize(sl::Message& message);

    bool hotKeyDeactivated = false;
    bool adHocSessionForbidden = false;
    bool useSettingsPassword = false;
    bool fileTransferDeactivated = false;
    bool automaticRemoteHostUpdate = false;
    PasswordPair settingsPassword;
    PasswordPair accessPassword;
};

} // namespace application::dm
