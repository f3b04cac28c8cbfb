#pragma once
// A process under control that other parts watch and steer: its output as a numbered log,
// its state, input, ending it, and the codec between its bytes and UTF-8. Announces every new
// chunk and state through its change signal. Owner thread only.

#include "ErrorID.h"
#include "delegate/Observable.h"
#include "policies/CallPolicy.h"
#include "remote_process/ProcessOutput.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>

namespace service {

class IRemoteProcess : public hx::delegate::Observable, public hx::SingleThreadPolicy {
public:
    using Done = boost::function<void()>;
    using Failure = boost::function<void(hx::ErrorID)>;

    virtual void writeChannel(const std::string& text) = 0;
    virtual void terminate() = 0;
    virtual void kill() = 0;
    // Answers later, on the owner thread: done, or failure with hx_NotSupportedFormat.
    virtual void setTextCodec(const std::string& name, const Done& done, const Failure& failure) = 0;
    virtual hx::ErrorID error() const = 0;
    virtual QProcess::ProcessState state() const = 0;
    virtual QProcess::ExitStatus exitStatus() const = 0;
    virtual int exitCode() const = 0;
    virtual const std::string& psUid() const = 0;
    virtual uint32_t first() const = 0;
    virtual uint32_t last() const = 0;
    virtual Output get(uint32_t first, uint32_t last) const = 0;
};

} // namespace service
