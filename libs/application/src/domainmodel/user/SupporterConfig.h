#pragma once
// Who the logged-in supporter is towards others: account name, display name, e-mail address,
// phone number, role set and whether he acts as the local administrator. Made by the
// supporter-configuration factory after each successful login and held by the supporter, which
// follows its change announcements. Bound to the creating thread (the main thread). The
// setters change the source behind the object, so they are const.

#include "delegate/Observable.h"
#include "domainmodel/DO_Binder.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace application::dm {

class SupporterConfig : public hx::smart_ptr::Obj,
                        public DO_Binder,
                        public hx::delegate::Observable,
                        public hx::delegate::CallBack {
public:
    ~SupporterConfig() override { disconnect_all(); }

    virtual std::string accountName() const = 0;
    virtual std::string email() const = 0;
    virtual std::string name() const = 0;
    virtual std::string phone() const = 0;
    virtual void email(const std::string& email) const = 0;
    virtual void name(const std::string& name) const = 0;
    virtual void phone(const std::string& phone) const = 0;
    // service::SupporterRole bits.
    virtual int32_t authRole() const = 0;
    virtual bool isLocalAdmin() const = 0;
};

} // namespace application::dm
