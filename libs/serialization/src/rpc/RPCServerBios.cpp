/*
 * Answers peers' questions about one RPC server and writes their log lines into this process's
 * log. A request method reads the calling channel from SerializationContext, checks that it may
 * answer, looks the facts up in the server and sends them back by remotely invoking the matching
 * Response method, whose own body is empty. Log lines take another path: they are cleaned,
 * prefixed with the caller's channel and sorted by level, and some error texts also feed the
 * start-up timing. The object keeps no lookup state of its own, so what it answers depends on the
 * server it is registered with.
 */
#include "rpc/RPCServerBios.h"

#include "log/LogTiming.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "rpc/RPC_Server.h"
#include "time/Clock.h"

#include <sstream>

namespace sl {

const std::string RPCServerBios::cBiosSingletonInstanceName = "RpcServerBios";
const std::string RPCServerBios::cPingMethodName = "Ping";

namespace {

// The records of Write2Log keep fixed lines, so a log reader finds each by the same place
// whatever this file's layout.
constexpr const char* kBiosLogSite = "libs/serialization/src/presentation/RPCServerBios";
constexpr int kExceptionLine = 66;
constexpr int kErrorLine = 69;
constexpr int kErrorTimeLine = 71;
constexpr int kStartUpEndMarkLine = 74;
constexpr int kStartUpDumpLine = 79;
constexpr int kStartUpMarkLine = 85;
constexpr int kProfileLine = 90;
constexpr int kUnknownLevelLine = 99;

// Line breaks are dropped, not replaced by a space: "a\r\nb" becomes "ab". One call therefore
// stays one log line, and a peer's text cannot start a line that looks like another record.
std::string withoutLineBreaks(const std::string& text)
{
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n')
            cleaned += c;
    return cleaned;
}

void recordStartUpMark(int line, const std::string& text)
{
    hx::addLogTiming("START_UP_FLASH", "", 1,
                     "sl::RPCServerBios::Write2Log (Line " + std::to_string(line) + ") - " + text);
}

} // namespace

// The registered names are strings separate from the member pointers, so renaming a C++ method
// leaves its registered name as it was until the string is changed too.
void RPCServerBios::describe(ClassDescription<RPCServerBios>& c)
{
    c.base<IExternizable>();
    c.behaviour(IS_SYSTEM);
    c.method<&RPCServerBios::RequestNamingPrefix>("RequestNamingPrefix", AddressLabel::REQUEST);
    c.method<&RPCServerBios::ResponseNamingPrefix>("ResponseNamingPrefix", AddressLabel::RESPONSE);
    c.method<&RPCServerBios::RequestHasType>("RequestHasType", AddressLabel::REQUEST);
    c.method<&RPCServerBios::ResponseHasType>("ResponseHasType", AddressLabel::RESPONSE);
    c.method<&RPCServerBios::RequestHasInstance>("RequestHasInstance", AddressLabel::REQUEST);
    c.method<&RPCServerBios::ResponseHasInstance>("ResponseHasInstance", AddressLabel::RESPONSE);
    c.method<&RPCServerBios::Write2Log>("Write2Log", AddressLabel::REQUEST);
    c.method<&RPCServerBios::Ping>("Ping", AddressLabel::BROADCAST);
    c.method<&RPCServerBios::PleaseDontCrash>("PleaseDontCrash", AddressLabel::REQUEST);
    c.method<&RPCServerBios::OnMelkoApplicationInitReady>("OnMelkoApplicationInitReady", AddressLabel::EVENT);
    c.property("mMelkoApplicationInitReady", &RPCServerBios::mMelkoApplicationInitReady);
}

RPCServerBios::RPCServerBios() : IExternizable(hx::Empty())
{
    // The path must be set before the server registers the object, which its constructor does
    // right after creating this one.
    setZozPathElements(cBiosSingletonInstanceName);
}

RPCServerBios::~RPCServerBios()
{
    hx::delegate::CallBack::disconnect_all();
}

std::string RPCServerBios::PrefixFromId(int channel)
{
    return "c" + std::to_string(channel);
}

// A negative channel means that no channel is involved and counts as local, as does the case
// without a server. The order of the tests matters: isNetworkChannel is reached only with a valid
// server and a channel of 0 or more.
bool RPCServerBios::fromLocalChannel(const char* method) const
{
    const int channel = SerializationContext::GetCallerChannel();
    const SmartPtr<RPC_Server> server = getRpcServer();
    if (channel < 0 || !server || !server->isNetworkChannel(channel))
        return true;
    hx::FullLog(hx::LogWarning) << "refused " << method << " from network channel " << channel;
    return false;
}

void RPCServerBios::RequestNamingPrefix()
{
    // Outside a received call there is no caller to name, so nothing is sent. For a call from
    // channel 3 the answer is "c3".
    if (!SerializationContext::IsRPC_ServerReceiving())
        return;
    remoteInvoke(AddressLabel(), &RPCServerBios::ResponseNamingPrefix,
                 PrefixFromId(SerializationContext::GetCallerChannel()));
}

void RPCServerBios::RequestHasType(const std::string& xmlType)
{
    const SmartPtr<RPC_Server> server = getRpcServer();
    if (!server || !fromLocalChannel("RequestHasType"))
        return;
    bool known;
    {
        // The inner scope releases the server lock before the answer is sent, so remoteInvoke does
        // not run under it.
        hx::threading::LockableGuard guard(&server->serverLock());
        known = server->getTypeRepository()->HasType(xmlType);
    }
    // The type name goes back with the result, so a peer with several questions open can match
    // each answer.
    remoteInvoke(AddressLabel(), &RPCServerBios::ResponseHasType, xmlType, known);
}

void RPCServerBios::RequestHasInstance(const std::string& path)
{
    const SmartPtr<RPC_Server> server = getRpcServer();
    if (!server || !fromLocalChannel("RequestHasInstance"))
        return;
    bool exists;
    std::string type;
    {
        hx::threading::LockableGuard guard(&server->serverLock());
        exists = server->hasObject(path);
        // Copied while the lock is held, because getXmlTypeOfObject returns a reference. Both
        // facts are read under one hold of the lock.
        type = server->getXmlTypeOfObject(path);
    }
    remoteInvoke(AddressLabel(), &RPCServerBios::ResponseHasInstance, path, type, exists);
}

void RPCServerBios::Write2Log(hx::LOGGING_LEVEL level, const std::string& text)
{
    if (!fromLocalChannel("Write2Log"))
        return;
    // From channel 3 the text "a\nb" is logged as "c3:ab".
    const std::string line = PrefixFromId(SerializationContext::GetCallerChannel()) + ":" + withoutLineBreaks(text);
    switch (level) {
    case hx::LogException:
        hx::FullLog(hx::LogException).site(kBiosLogSite, kExceptionLine) << line << "\n";
        return;
    case hx::LogError:
        hx::FullLog(hx::LogError).site(kBiosLogSite, kErrorLine) << line << "\n";
        hx::FullLog(hx::LogProfile).site(kBiosLogSite, kErrorTimeLine)
            << "(RPCServerBios at " << hx::time::time_qs() << "qs)\n";
        // The end mark contains the text "START_UP_FLASH" as well, so it has to be tested first;
        // in the other order the dump would never run.
        if (text.find("FINISH_START_UP_FLASH") != std::string::npos) {
            // Recorded before the dump below, so that the end mark is already in the category
            // being dumped.
            recordStartUpMark(kStartUpEndMarkLine, withoutLineBreaks(text));
            std::ostringstream dump;
            hx::DumpTiming(dump, "START_UP", "");
            hx::DumpTiming(dump, "START_UP_FLASH", "");
            hx::FullLog(hx::LogProfile).site(kBiosLogSite, kStartUpDumpLine) << dump.str() << "\n";
        } else if (text.find("START_UP_FLASH") != std::string::npos) {
            recordStartUpMark(kStartUpMarkLine, withoutLineBreaks(text));
        }
        return;
    case hx::LogProfile:
        hx::FullLog(hx::LogProfile).site(kBiosLogSite, kProfileLine) << line << "\n";
        return;
    // Info and verbose lines from peers are dropped without a record.
    case hx::LogInfo:
    case hx::LogVerbose:
        return;
    // The level comes from the peer and may be outside the enumeration; the line is then kept as
    // an error together with the number received.
    default:
        hx::FullLog(hx::LogError).site(kBiosLogSite, kUnknownLevelLine)
            << "(unknown log id " << static_cast<int>(level) << "): " << line << "\n";
        return;
    }
}

} // namespace sl
