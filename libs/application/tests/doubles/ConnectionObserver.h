#pragma once
// Observes a desired connection the way the views do and writes down what each announcement
// lets them read, with the number of cached-network writes the configuration had by then.
// Made, used and destroyed on the desired connection's thread.

#include "doubles/ConfigurationDouble.h"
#include "domainmodel/online/DesiredConnection.h"
#include "threading/Posting.h"

#include <vector>

namespace test_support {

class ConnectionObserver : public hx::delegate::CallBack {
public:
    struct Seen {
        application::dm::CurrentOnlineState current;
        hx::ErrorID error;
        application::dm::CurrentOnlineState desired;
        size_t cachedWrites;
    };

    ConnectionObserver(application::dm::DesiredConnection* watched, ConfigurationDouble* config)
        : mWatched(watched), mConfig(config)
    {
        watched->getChangeEvent().connect(this, &ConnectionObserver::onChange, hx::threading::currentThreadInfo());
    }
    ~ConnectionObserver() override { disconnect_all(); }

    void onChange()
    {
        seen.push_back({mWatched->getCurrentConnectionState(), mWatched->lastError(),
                        mWatched->getDesiredConnectionState(), mConfig->cachedWrites.size()});
    }

    std::vector<Seen> seen;

private:
    application::dm::DesiredConnection* mWatched;
    ConfigurationDouble* mConfig;
};

} // namespace test_support
