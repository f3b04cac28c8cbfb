#pragma once
// A user's operating-system token and desktop, for opening files and starting programs as
// that user. This platform creates no tokens: every thread acts as the process's user.

#include "smart_ptr/SmartPtr.h"

#include <memory>
#include <string>

namespace hx {

class OSSpecficUserToken;

class UserToken : public smart_ptr::Obj {
public:
    ~UserToken() override;

    // Both answer an empty pointer on this platform.
    static SmartPtr<UserToken> CurrentUser();
    static SmartPtr<UserToken> CredentialUser(const char* name, const char* password, const char* domain);

    // Nothing to take on: both answer false.
    bool ImpersonateToken();
    bool RevertToSelf();

private:
    std::unique_ptr<OSSpecficUserToken> mToken;
};

} // namespace hx
