#include "presentation/UI/ServerConnectionLoss.h"

#include "domainmodel/online/DesiredConnection.h"
#include "service/DO_Repository.h"
#include "threading/Posting.h"

ServerConnectionLoss::ServerConnectionLoss(application::service::DO_Repository& repository,
                                           const boost::function<void()>& lost)
    : mConnection(repository.instance<application::dm::DesiredConnection>()), mLost(lost)
{
    if (!mConnection)
        return;
    mWasOnline = online();
    mConnection->getChangeEvent().connect(this, &ServerConnectionLoss::onConnectionChanged,
                                          hx::threading::currentThreadInfo());
}

ServerConnectionLoss::~ServerConnectionLoss()
{
    disconnect_all();
}

// Only the step out of ONLINE counts: the announcements of a connection that stays up, or of
// one attempt after another while it is down, lose nothing more.
void ServerConnectionLoss::onConnectionChanged()
{
    const bool wasOnline = mWasOnline;
    mWasOnline = online();
    if (wasOnline && !mWasOnline && mLost)
        mLost();
}

bool ServerConnectionLoss::online() const
{
    return mConnection->getCurrentConnectionState() == application::dm::ONLINE;
}
