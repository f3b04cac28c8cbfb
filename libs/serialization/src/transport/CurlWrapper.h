#pragma once
// The default curl access: one libcurl easy handle, made by CURL_EASY_INIT and freed by
// CURL_EASY_CLEANUP (the destructor leaves it to the user). Results reach the caller unchanged.
// Used on the one thread of the transfer that created it.

#include "transport/CurlInterface.h"

namespace sl {

class CurlWrapper : public CurlInterface {
public:
    CURL* CURL_EASY_INIT() override;
    CURLcode CURL_EASY_SETOPT(CURLoption option, const void* value) override;
    // Passes the integer through the pointer form, so an override of that form serves both.
    CURLcode CURL_EASY_SETOPT(CURLoption option, long value) override;
    // The transfer as libcurl's own perform runs it, but woken at least every 50 ms, so that
    // the progress function sees a cancel or a stall soon.
    CURLcode CURL_EASY_PERFORM() override;
    CURLcode CURL_EASY_GETINFO(CURLINFO info, void* target) override;
    curl_slist* CURL_SLIST_APPEND(curl_slist* list, const char* text) override;
    void CURL_SLIST_FREE_ALL(curl_slist* list) override;
    void CURL_EASY_CLEANUP() override;
    bool needSshNetwork() override { return true; }

protected:
    CURL* mHandle = nullptr;
};

// The creator of the default curl access.
SmartPtr<CurlInterface> createCurlWrapper();

} // namespace sl
