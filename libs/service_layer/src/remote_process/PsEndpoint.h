#pragma once
// The client end of one attached process's control endpoint, named by the process uid: it keeps
// the last process state received and the output lines received, numbered, and follows the
// address it is given (a new address drops the connection and, when valid, opens the next).
// The transport (how the connection is opened, whether it stands, and the four calls to the
// process) belongs to the subclass, which hands in what it receives. Announces every new
// state, new output and change of the connection through its change signal.
//
// Owner thread only (the main thread); shared by every holder of the uid's endpoint.

#include "ErrorID.h"
#include "delegate/Observable.h"
#include "remote_process/ProcessOutput.h"
#include "transport/Url.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>

namespace service {

class PsEndpoint : public hx::delegate::Observable {
public:
    using Done = boost::function<void()>;
    using Failure = boost::function<void(hx::ErrorID)>;

    // The chunk number that first and last answer when no chunk is held.
    static constexpr uint32_t cNoLine = Output::cNone;
    // The copy keeps the newest chunks only, at most this many and Output::cMaxBytes, as the
    // process's own log does.
    static constexpr uint32_t cMaxOutput = 5000;

    explicit PsEndpoint(const std::string& psUid) : mPsUid(psUid) {}
    ~PsEndpoint() override = default;

    const std::string& psUid() const { return mPsUid; }
    const sl::Url& url() const { return mUrl; }

    // Nothing for the present address. Otherwise the connection goes; a valid address is
    // opened anew, an empty one leaves the endpoint without connection. The state and the
    // output received so far stay.
    void tryReconnect(const sl::Url& url);

    bool remoteStateIsInitialized() const { return mStateReceived; }
    bool isConnected() const { return mStateReceived && channelIsOpen(); }
    hx::ErrorID error() const { return mState.error; }
    QProcess::ProcessState state() const { return mState.state; }
    QProcess::ExitStatus exitStatus() const { return mState.exitStatus; }
    int32_t exitCode() const { return mState.exitCode; }

    uint32_t first() const;
    uint32_t last() const;
    // The held lines numbered from `from` to `to`, both included; nothing when `from` lies
    // above `to`.
    Output get(uint32_t from, uint32_t to) const;

    // Calls to the process; without a connection they do nothing, and setTextCodec then calls
    // neither callback.
    virtual void writeChannel(const std::string& text) = 0;
    virtual void terminate() = 0;
    virtual void kill() = 0;
    virtual void setTextCodec(const std::string& codecName, const Done& success, const Failure& failure) = 0;

protected:
    // The transport: open the connection to a valid address, drop it, and whether it stands.
    virtual void open(const sl::Url& url) = 0;
    virtual void close() = 0;
    virtual bool channelIsOpen() const = 0;

    // What the transport received.
    void receiveState(const PsState& state);
    // Chunks already held stay as they are.
    void receiveOutput(Output& chunks);

private:
    const std::string mPsUid;
    sl::Url mUrl;
    PsState mState;
    bool mStateReceived = false;
    Output mOutput;
};

} // namespace service
