#include "threading/UserToken.h"

namespace hx {

class OSSpecficUserToken {};

UserToken::~UserToken() = default;

SmartPtr<UserToken> UserToken::CurrentUser()
{
    return SmartPtr<UserToken>();
}

SmartPtr<UserToken> UserToken::CredentialUser(const char*, const char*, const char*)
{
    return SmartPtr<UserToken>();
}

bool UserToken::ImpersonateToken()
{
    return false;
}

bool UserToken::RevertToSelf()
{
    return false;
}

} // namespace hx
