#pragma once
// Chooses and makes the configuration of a supporter who has just logged in: from the
// description the login delivered (any role set but localAdmin alone) or else from the local
// settings. Made by the supporter on its owner thread (the main thread) after each successful
// login, asked once and released; answers synchronously.

#include "auth/SupporterDescriptionValue.h"
#include "delegate/CallBack.h"
#include "domainmodel/user/SupporterConfig.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace application::service {

class DO_Repository;

class SupporterConfigFactory : public hx::smart_ptr::Obj,
                               public hx::SingleThreadPolicy,
                               public hx::delegate::CallBack {
public:
    static SmartPtr<SupporterConfigFactory> create(DO_Repository* objects);

    // A new configuration on every call; the local one takes logonPath as its account name.
    SmartPtr<dm::SupporterConfig> createSupporterConfig(const SmartPtr<::service::SupporterDescriptionValue>& description,
                                                        const std::string& logonPath) const;

private:
    explicit SupporterConfigFactory(DO_Repository* objects) : mObjects(objects) {}

    DO_Repository* mObjects;
};

} // namespace application::service
