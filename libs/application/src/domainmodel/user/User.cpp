#include "domainmodel/user/User.h"

namespace application::dm {

void User::onCreationDone()
{
    DistributedDO::onCreationDone();
    const CallerGuard guarded = guardOfThisUser();
    registerFunction("joinInquiry", &User::joinInquiry, guarded);
    registerFunction("downloadFrom", &User::downloadFrom);
    registerFunction("downloadToDirectory", &User::downloadToDirectory);
    registerFunction("uploadTo", &User::uploadTo);
    registerFunction("uploadToDirectory", &User::uploadToDirectory);
    registerFunction("checkForExistingFiles", &User::checkForExistingFiles, guarded);
    registerFunction("checkForExistingFilesInTargetPath", &User::checkForExistingFilesInTargetPath, guarded);
    registerFunction("doYouKnowThisUserWithRootRights", &User::doYouKnowThisUserWithRootRights, guarded);
    registerFunction("startUpdate", &User::startUpdate, guarded);
    registerFunction("installTool", &User::installTool, guarded);
}

User::CallerGuard User::guardOfThisUser() const
{
    const hx::AliveCheck alive(mAlive);
    const User* self = this;
    return [alive, self](const std::string& caller) {
        return alive.isAlive() && self->mCallerGuard && self->mCallerGuard(caller);
    };
}

} // namespace application::dm
