#pragma once
// The answers to the remote calls one client of a two-client test makes: "done" for a success
// without values, the failure's number otherwise, in arrival order. The callbacks run on that
// client's worker; the test takes the answers from its own thread.

#include "ErrorID.h"

#include <boost/function.hpp>

#include <string>
#include <vector>

namespace test_support {

template <class Client> class CallerAnswers {
public:
    explicit CallerAnswers(Client& client) : mClient(client) {}
    CallerAnswers(const CallerAnswers&) = delete;
    CallerAnswers& operator=(const CallerAnswers&) = delete;

    // The answers once count of them have come (or the wait gave up); they are taken away.
    std::vector<std::string> take(size_t count)
    {
        mClient.services.eventually([&] { return mSeen.size() >= count; });
        std::vector<std::string> taken;
        mClient.run([&] { taken.swap(mSeen); });
        return taken;
    }

    const boost::function<void()> onDone = [this] { mSeen.push_back("done"); };
    const boost::function<void(hx::ErrorID)> onFailure = [this](hx::ErrorID error) {
        mSeen.push_back(std::to_string(error));
    };

private:
    Client& mClient;
    std::vector<std::string> mSeen; // on the client's worker
};

} // namespace test_support
