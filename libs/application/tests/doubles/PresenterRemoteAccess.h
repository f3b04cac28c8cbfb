#pragma once
// A session's remote access as its followers see it: whether a presenter is held, which the
// test switches (announcing the change like the real object), and one endpoint for its whole
// life. It follows no session and forwards no commands. Owner thread only.

#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/user/LastingUserDescription.h"

#include <boost/shared_ptr.hpp>

namespace test_support {

class PresenterRemoteAccess : public application::dm::RemoteAccess {
public:
    explicit PresenterRemoteAccess(const boost::shared_ptr<::service::IRemoteAccessEndpoint>& endpoint)
        : mEndpoint(endpoint)
    {
    }

    void presenterAvailable(bool available)
    {
        mPresenter = available;
        notifyChange();
    }

    boost::shared_ptr<::service::IRemoteAccessEndpoint> remoteAccessEndpoint() const override { return mEndpoint; }
    bool presenterIsAvailable() const override { return mPresenter; }
    std::string info() const override { return {}; }
    std::string session() const override { return {}; }
    bool iAmShower() const override { return false; }
    bool iAmControler() const override { return false; }
    SmartPtr<application::dm::LastingUserDescription> currentPresenter() const override { return {}; }
    application::dm::LifeSignOfUser lifeSignOfCurrentPresenter() const override
    {
        return application::dm::life_sign::NotPublished;
    }
    bool presenterHasAccessToSecureScreen() const override { return false; }

    void reboot(const std::string&, uint32_t, const Success&, const Failure&) override {}
    void logoff(const Success&, const Failure&) override {}
    void ctrlAltDel(const Success&, const Failure&) override {}
    void enableTLX_forConsole(const Success&, const Failure&) override {}
    void enableTLX_afterReboot(const Success&, const Failure&) override {}
    void set(const SmartPtr<application::dm::Session>&) override {}
    void set(const SmartPtr<application::dm::User>&) override {}

private:
    boost::shared_ptr<::service::IRemoteAccessEndpoint> mEndpoint;
    bool mPresenter = false;
};

} // namespace test_support
