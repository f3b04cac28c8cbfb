#include "presentation/ArgCoder.h"

#include "log/FullLog.h"

#include <exception>

namespace sl {

ArgDecoder::~ArgDecoder() = default;

void ArgDecoder::invoke(const std::string&) {}

void ArgDecoder::invoke(const std::string&, const SuccessCallback&, const FailureCallback&) {}

void ArgDecoder::logUndecodable(const std::string& text, const char* reason)
{
    // A fixed line: a log reader finds the record at the same place whatever this file's layout.
    constexpr int kUndecodableLine = 19;
    hx::FullLog(hx::LogError).site("libs/serialization/src/presentation/ArgCoder", kUndecodableLine)
        << "could not decode a text of " << text.size() << " bytes (" << reason << ")" << std::endl;
}

void ArgDecoder::decodeAndInvokeOnRpcSuccess(const std::string& text, const SmartPtr<ArgDecoder>& decoder)
{
    try {
        decoder->invoke(text);
    } catch (const std::exception& error) {
        hx::FullLog(hx::LogError) << "the target of a decoded answer failed: " << error.what() << std::endl;
    } catch (...) {
        hx::FullLog(hx::LogError) << "the target of a decoded answer failed" << std::endl;
    }
}

void ArgDecoder::decodeAndInvokeOnRpc(const std::string& text, const SuccessCallback& onSuccess,
                                      const FailureCallback& onFailure, const SmartPtr<ArgDecoder>& decoder)
{
    try {
        decoder->invoke(text, onSuccess, onFailure);
    } catch (const std::exception& error) {
        hx::FullLog(hx::LogError) << "the target of a decoded call failed: " << error.what() << std::endl;
    } catch (...) {
        hx::FullLog(hx::LogError) << "the target of a decoded call failed" << std::endl;
    }
}

} // namespace sl
