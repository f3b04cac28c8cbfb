#pragma once
// The hub of session-log events: whoever has something for the log of the running support
// session emits a LogEvent on the signal; the session connects its handler with its own
// thread when it is created. An event emitted while nobody is connected is lost. A local
// singleton of the main thread; emitting from another thread is allowed (receivers of other
// threads get a queued copy).

#include "delegate/Signals.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/session/LogEvent.h"

namespace application::dm {

class LogEventService : public DomainObjectTraits<1> {
public:
    static std::string type() { return "LogEventService"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    hx::delegate::signal1<const LogEvent&, void>& logEvent() { return mLogEvent; }

private:
    hx::delegate::signal1<const LogEvent&, void> mLogEvent;
};

} // namespace application::dm
