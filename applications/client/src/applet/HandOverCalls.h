#pragma once
// What a second start of the customer module sends to the rightful instance of its login
// session: its connect ID ("SupportGuestUI::enterConnectID") and the request to bring the user
// interface back ("SupportGuestUI::restoreUI"). The two answers are counted as they arrive, on
// any thread; the applet of the second start waits for them without blocking its thread, and
// gives up after cAnswerWaitMs. A call refused as unknown (the rightful instance is still
// starting) goes again every cCallAgainPauseMs meanwhile. One hand-over per process.

#include "ErrorID.h"
#include "StartModes.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <string>

namespace service {
class IPC_ClientService;
}

class HandOverCalls {
public:
    static constexpr int cAnswerWaitMs = 1000;
    static constexpr int cCallAgainPauseMs = 20;
    static constexpr const char* cEnterConnectID = "SupportGuestUI::enterConnectID";
    static constexpr const char* cRestoreUI = "SupportGuestUI::restoreUI";

    // The answers of the calls this process sent; done runs once, on the thread that asked.
    class Answers;
    using Answer = boost::function<void(const std::string&)>;
    using Refusal = boost::function<void(hx::ErrorID)>;
    // One call: the receiver's name, its arguments and the two answers.
    using Rpc = boost::function<void(const std::string& name, const std::string& params, const Answer& success,
                                     const Refusal& failure)>;

    // Sends both calls to the instance of the target privilege, with the connect ID this start
    // was given on its command line or in its bundle's name, picked as its configuration picks it.
    static void send(service::IPC_ClientService& client, quvenal::PrivilegeOfProcess target);
    static void send(const Rpc& rpc, const std::string& connectId);
    // done once both answers are in or the wait is over; at once when nothing was sent.
    static void whenAnswered(const boost::function<void()>& done);
    // The calls' arguments: a JSON array holding the connect ID as its one string.
    static std::string arguments(const std::string& connectId);
    // Forgets an earlier hand-over (for a new run in the same process).
    static void reset();

private:
    static SmartPtr<Answers>& pending();
    static void call(const Rpc& rpc, const std::string& name, const std::string& params,
                     const SmartPtr<Answers>& answers, int triesLeft);
    static void callAgainLater(const Rpc& rpc, const std::string& name, const std::string& params,
                               const SmartPtr<Answers>& answers, int triesLeft);
};
