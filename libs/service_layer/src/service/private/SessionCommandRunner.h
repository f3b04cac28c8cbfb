#pragma once
// The operating system's side of the session commands that peers send: restart the computer,
// log the session's user off, send the secure-attention sequence; and the session-end policy
// of a support case (lock the login session or end it). Each answers done exactly
// once, with 0 or the failure, from any thread and possibly inside the call. Looked up in the
// service repository under "SessionCommandRunner".

#include "ErrorID.h"
#include "service/Service.h"

#include <boost/function.hpp>

#include <string>

namespace service {

class SessionCommandRunner : public Service {
public:
    static constexpr const char* cTypeName = "SessionCommandRunner";
    using Done = boost::function<void(hx::ErrorID)>;

    // The text and number are the caller's wishes for the restart's message and delay.
    virtual void rebootComputer(const std::string& text, unsigned int number, const Done& done) = 0;
    virtual void logOffUser(const Done& done) = 0;
    virtual void injectCtrlAltDel(const Done& done) = 0;
    // The session-end policy of a support case: lock this process's login session, or end it.
    virtual void lockSession(const Done& done) = 0;
    virtual void logOffUserAtSessionEnd(const Done& done) = 0;
};

} // namespace service
