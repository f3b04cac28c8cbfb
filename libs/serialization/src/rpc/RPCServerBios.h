#pragma once
// The system object of one RPC server, registered as "RpcServerBios" in every server so that
// a peer can always address it: it answers a naming prefix for the calling channel, whether
// a type is known or an object exists here, writes peer lines into this process's log, and is
// the object through which the server pings its transport channels. The queries and the log
// serve local channels only (another RPC server of this process, or no channel); from a
// network channel they are refused with a log record and answer nothing.
//
// Threads: incoming calls run where the server dispatches. Owned by its RPC server.

#include "log/FullLog.h"
#include "presentation/IExternizable.h"

#include <string>

namespace sl {

class RPCServerBios : public IExternizable {
    SL_REFLECTED_CLASS(RPCServerBios, "sl::RPCServerBios")
public:
    static const std::string cBiosSingletonInstanceName;
    static const std::string cPingMethodName;

    RPCServerBios();
    ~RPCServerBios() override;

    static void describe(ClassDescription<RPCServerBios>& c);
    // "c" followed by the channel id in decimal.
    static std::string PrefixFromId(int channel);

    void RequestNamingPrefix();
    void ResponseNamingPrefix(const std::string& prefix) {}
    void RequestHasType(const std::string& xmlType);
    void ResponseHasType(const std::string& xmlType, bool known) {}
    void RequestHasInstance(const std::string& path);
    void ResponseHasInstance(const std::string& path, const std::string& xmlType, bool exists) {}
    // The text goes into the log without CR and LF, at the rules of its level.
    void Write2Log(hx::LOGGING_LEVEL level, const std::string& text);
    void Ping() {}
    void PleaseDontCrash() {}
    void OnMelkoApplicationInitReady(bool ready) { mMelkoApplicationInitReady = ready; }

    bool mMelkoApplicationInitReady = false;

private:
    // Whether the call being handled came from a local channel; logs a refusal otherwise.
    bool fromLocalChannel(const char* method) const;
};

} // namespace sl
