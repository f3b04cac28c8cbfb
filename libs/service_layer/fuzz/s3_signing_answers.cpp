// Answers of the object store's signing call, of every JSON shape: exactly one of the two
// continuations runs, and a request is sent only to an https URL with a host.
#include "s3/S3Signing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string answer(reinterpret_cast<const char*>(data), size);
    int signedUrls = 0;
    int failures = 0;
    std::string url;
    const auto decoder = service::s3::signedUrlDecoder(
        [&](const std::string& text) { ++signedUrls, url = text; },
        [&](hx::ErrorID error) {
            ++failures;
            if (error != hx::sl_DataContentError)
                std::abort();
        });
    decoder(answer);
    if (signedUrls + failures != 1)
        std::abort();
    if (signedUrls == 1) {
        const QNetworkRequest request = service::s3::signedRequest(url);
        if (service::s3::isSendable(request) && request.url().scheme() != "https")
            std::abort();
    }
    return 0;
}
