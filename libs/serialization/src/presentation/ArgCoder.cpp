#include "presentation/ArgCoder.h"

#include "log/FullLog.h"

#include <exception>

namespace sl {

namespace {

// Every record of a decoding and of its target names one fixed place: a log reader finds them
// there whatever this file's layout.
constexpr const char* kRecordSource = "libs/serialization/src/presentation/ArgCoder";
constexpr int kRecordLine = 19;

// The record of a target that threw on the decoded values of an "answer" or a "call", with the
// exception's reason when it gives one.
void logFailedTarget(const char* decoded, const char* reason)
{
    hx::FullLog record(hx::LogError);
    record.site(kRecordSource, kRecordLine) << "the target of a decoded " << decoded << " failed";
    if (reason)
        record << ": " << reason;
    record << std::endl;
}

} // namespace

ArgDecoder::~ArgDecoder() = default;

void ArgDecoder::invoke(const std::string&) {}

void ArgDecoder::invoke(const std::string&, const SuccessCallback&, const FailureCallback&) {}

void ArgDecoder::logUndecodable(const std::string& text, const char* reason)
{
    hx::FullLog(hx::LogError).site(kRecordSource, kRecordLine)
        << "could not decode a text of " << text.size() << " bytes (" << reason << ")" << std::endl;
}

void ArgDecoder::decodeAndInvokeOnRpcSuccess(const std::string& text, const SmartPtr<ArgDecoder>& decoder)
{
    try {
        decoder->invoke(text);
    } catch (const std::exception& error) {
        logFailedTarget("answer", error.what());
    } catch (...) {
        logFailedTarget("answer", nullptr);
    }
}

void ArgDecoder::decodeAndInvokeOnRpc(const std::string& text, const SuccessCallback& onSuccess,
                                      const FailureCallback& onFailure, const SmartPtr<ArgDecoder>& decoder)
{
    try {
        decoder->invoke(text, onSuccess, onFailure);
    } catch (const std::exception& error) {
        logFailedTarget("call", error.what());
    } catch (...) {
        logFailedTarget("call", nullptr);
    }
}

} // namespace sl
