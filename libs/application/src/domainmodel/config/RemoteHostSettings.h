#pragma once
// The remote host's settings for the whole computer: one INI file below the shared root that
// every process of the product reads. The configuration owns it (main thread) and passes its
// change announcements on. A process writes the file only when it may; otherwise the change
// is refused and logged (the privileged process that would write it for others does not exist
// on this platform).

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "io/SettingsPersister.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"

#include <QVariant>

#include <string>

namespace service {
class ServiceRepository;
}

namespace application::dm {

class RemoteHostSettings : public hx::smart_ptr::Obj,
                           public hx::delegate::CallBack,
                           public hx::delegate::Observable,
                           public hx::SingleThreadPolicy {
public:
    // Both open the same file; the services are for the IPC path to come.
    static SmartPtr<RemoteHostSettings> createWithIPC_Support(::service::ServiceRepository& services);
    static SmartPtr<RemoteHostSettings> createWithoutIPC_Support();
    ~RemoteHostSettings() override;

    // Whether this process may write the file (or create it in its folder).
    bool canAccessLocalMachineRegistry() const;

    // The value's text form under the key, then an announcement (also for an unchanged text);
    // refused and logged, unannounced, when the process may not write the file. True when
    // written.
    bool setValue(const std::string& key, const QVariant& value);
    // The same for removing a key (announced also when it was not there).
    bool remove(const std::string& key);

    bool hasValue(const std::string& key) const;
    std::string valueAsString(const std::string& key, const std::string& fallback) const;
    bool valueAsBool(const std::string& key, bool fallback) const;
    std::string fileName() const;
    // Removes every key without announcement.
    void clear();

private:
    RemoteHostSettings();
    void notifyAboutFailure(hx::ErrorID error) const;

    SettingsPersister::Ptr mSettings;
};

} // namespace application::dm
