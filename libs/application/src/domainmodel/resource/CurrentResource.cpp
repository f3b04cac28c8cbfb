#include "domainmodel/resource/CurrentResource.h"

#include "delegate/Signals.h"
#include "domainmodel/resource/WindowsSessionResource.h"
#include "threading/Posting.h"
#include "time/TimeOutTimer.h"

#include <atomic>

namespace application::dm {

namespace {

using Text = boost::function<void(const std::string&)>;

// One command's answer: the first of success, failure and the watch's time-out ends it.
class PendingAnswer : public hx::smart_ptr::Obj {
public:
    bool finish()
    {
        if (mDone.exchange(true))
            return false;
        if (mWatch)
            hx::time::TimeOutTimer::stop(mWatch);
        return true;
    }
    // An answer the session resource never gives would leave the caller waiting: after the
    // bounded wait the failure gets sl_TimeOut on the owner thread.
    void watch(const SmartPtr<hx::threading::ThreadInfo>& owner, const CurrentResource::Failure& failure)
    {
        SmartPtr<PendingAnswer> self(this);
        mWatch = hx::time::TimeOutTimer::start(
            CurrentResource::cAnswerWaitMs,
            [self, owner, failure] {
                hx::threading::post2thread(owner, hx::delegate::makeFunctorBox([self, failure] {
                    if (self->finish() && !failure.empty())
                        failure(hx::sl_TimeOut);
                }));
            },
            "CurrentResource");
    }

private:
    std::atomic<bool> mDone{false};
    long mWatch = 0;
};

template <class Callback> Callback once(const SmartPtr<PendingAnswer>& pending, const Callback& callback)
{
    return [pending, callback](const auto&... values) {
        if (pending->finish() && !callback.empty())
            callback(values...);
    };
}

// A success target that decodes nothing from the answer and calls success on the owner thread.
auto plainSuccessOn(const SmartPtr<hx::threading::ThreadInfo>& owner, const CurrentResource::Done& success)
{
    return hx::delegate::makeABind(hx::delegate::_bind(&forewardSuccess, owner), success);
}

// A success target that decodes the first value of the answer as a text and hands it to
// success on the owner thread.
auto nameSuccessOn(const SmartPtr<hx::threading::ThreadInfo>& owner, const CurrentResource::NameDone& success)
{
    return hx::delegate::makeABind(hx::delegate::_bind(&forewardPsCreated, owner), success);
}

} // namespace

void forewardSuccess(const boost::function<void()>& success)
{
    if (!success.empty())
        success();
}

void forewardPsCreated(const std::string& name, const boost::function<void(const std::string&)>& success)
{
    if (!success.empty())
        success(name);
}

CurrentResource::CurrentResource() : mOwner(hx::threading::currentThreadInfo()) {}

CurrentResource::~CurrentResource() = default;

SmartPtr<WindowsSessionResource> CurrentResource::resourceForCommand(Session session, const Failure& failure) const
{
    SmartPtr<WindowsSessionResource> resource = findResource(session, PreferSystemRights);
    if (!resource)
        DistributedDO::postFailure(failure, hx::sl_ConnectionClosed);
    return resource;
}

template <class Member, class... A>
void CurrentResource::command(Session session, const std::string& name, Member member, const Done& success,
                              const Failure& failure, const A&... args)
{
    SmartPtr<WindowsSessionResource> resource = resourceForCommand(session, failure);
    if (!resource)
        return;
    SmartPtr<PendingAnswer> pending(new PendingAnswer);
    pending->watch(mOwner, failure);
    resource->invoke(name, member, args..., plainSuccessOn(mOwner, once(pending, success)), once(pending, failure));
}

void CurrentResource::reboot(Session session, const std::string& text, uint32_t number, const Done& success,
                             const Failure& failure)
{
    command(session, "reboot", &WindowsSessionResource::reboot, success, failure, text, number);
}

void CurrentResource::logoff(Session session, const Done& success, const Failure& failure)
{
    command(session, "logoff", &WindowsSessionResource::logoff, success, failure);
}

void CurrentResource::ctrlAltDel(Session session, const Done& success, const Failure& failure)
{
    command(session, "ctrlAltDel", &WindowsSessionResource::ctrlAltDel, success, failure);
}

void CurrentResource::enableTLX_forConsole(Session session, const Done& success, const Failure& failure)
{
    command(session, "enableTLX_forConsole", &WindowsSessionResource::enableTLX_forConsole, success, failure);
}

void CurrentResource::enableTLX_afterReboot(Session session, const Done& success, const Failure& failure)
{
    command(session, "enableTLX_afterReboot", &WindowsSessionResource::enableTLX_afterReboot, success, failure);
}

void CurrentResource::runAsDetached(const ExecutableOptions& options, uint32_t number, const Done& success,
                                    const Failure& failure)
{
    command(options.consoleSession, "runAs", &WindowsSessionResource::runAs, success, failure, options, number);
}

void CurrentResource::runAsAttached(const ExecutableOptionsEx& options, const AttachOptions& attach,
                                    const NameDone& success, const Failure& failure)
{
    SmartPtr<WindowsSessionResource> resource = resourceForCommand(options.consoleSession, failure);
    if (!resource)
        return;
    SmartPtr<PendingAnswer> pending(new PendingAnswer);
    pending->watch(mOwner, failure);
    resource->invoke("runAsAttached", &WindowsSessionResource::runAsAttached, options, attach,
                     nameSuccessOn(mOwner, once(pending, success)), once(pending, failure));
}

sl::Url CurrentResource::selectNearestUrl(const LocalAndServerUrl& pair) const
{
    return resourcesAreLocal() ? pair.local().get() : pair.remote().get();
}

sl::Url CurrentResource::nearestFeatureUrl(Session session, ResourceRights rights,
                                           LocalAndServerUrl (WindowsSessionResource::*feature)() const) const
{
    SmartPtr<WindowsSessionResource> resource = findResource(session, rights);
    if (!resource)
        return sl::Url();
    return selectNearestUrl(((*resource).*feature)());
}

sl::Url CurrentResource::findSystemClipboardUrl(Session session) const
{
    return nearestFeatureUrl(session, OnlyUserRights, &WindowsSessionResource::systemClipboardUrl);
}

sl::Url CurrentResource::findAppSharingUrl(Session session) const
{
    return nearestFeatureUrl(session, PreferSystemRights, &WindowsSessionResource::appSharingUrl);
}

sl::Url CurrentResource::findRemoteControlUrl(Session session) const
{
    return nearestFeatureUrl(session, PreferSystemRights, &WindowsSessionResource::remoteControlUrl);
}

sl::Url CurrentResource::findPointerMouseUrl(Session session) const
{
    return nearestFeatureUrl(session, OnlyUserRights, &WindowsSessionResource::pointerMouseUrl);
}

Url_w_SSH_Auth CurrentResource::findSftpServerUrl(Session session) const
{
    SmartPtr<WindowsSessionResource> resource = findResource(session, PreferUserRights);
    return resource ? resource->sftpServerUrl() : Url_w_SSH_Auth();
}

} // namespace application::dm
