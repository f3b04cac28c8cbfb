#include "transport/CurlWrapper.h"

#include <cstdint>

namespace sl {
namespace {

// libcurl's own perform lets a waiting transfer sleep up to a second, and calls the progress
// function only when it wakes; the requests read their cancel flags and the process clock of
// their stall check there. The transfer is therefore driven here and woken this often.
constexpr int cWakeMs = 50;

// Runs the transfer of the one easy handle in the multi handle to its end.
CURLcode runTransfer(CURLM* multi)
{
    for (;;) {
        int running = 0;
        CURLMcode state = curl_multi_perform(multi, &running);
        if (state == CURLM_OK && !running) {
            int left = 0;
            const CURLMsg* message = curl_multi_info_read(multi, &left);
            if (message && message->msg == CURLMSG_DONE)
                return message->data.result;
        }
        if (state == CURLM_OK)
            state = curl_multi_poll(multi, nullptr, 0, cWakeMs, nullptr);
        if (state != CURLM_OK)
            return state == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
    }
}

} // namespace

CURL* CurlWrapper::CURL_EASY_INIT()
{
    mHandle = curl_easy_init();
    // A transfer whose time-out passed while the system's resolver still waited for a name
    // server would otherwise join the look-up's thread, and so wait as long as the resolver
    // does (minutes when the server never answers): the thread is left to end on its own.
    if (mHandle)
        curl_easy_setopt(mHandle, CURLOPT_QUICK_EXIT, 1L);
    return mHandle;
}

CURLcode CurlWrapper::CURL_EASY_SETOPT(CURLoption option, const void* value)
{
    // The integer form arrives here too: libcurl reads an integer option as long and an
    // offset option as curl_off_t, so each is handed over in its own type.
    const auto number = reinterpret_cast<intptr_t>(value);
    if (option < CURLOPTTYPE_OBJECTPOINT)
        return curl_easy_setopt(mHandle, option, static_cast<long>(number));
    if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_OFF_T + 10000)
        return curl_easy_setopt(mHandle, option, static_cast<curl_off_t>(number));
    return curl_easy_setopt(mHandle, option, value);
}

CURLcode CurlWrapper::CURL_EASY_SETOPT(CURLoption option, long value)
{
    return CURL_EASY_SETOPT(option, reinterpret_cast<const void*>(static_cast<intptr_t>(value)));
}

CURLcode CurlWrapper::CURL_EASY_PERFORM()
{
    CURLM* multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_BAD_FUNCTION_ARGUMENT; // no handle, as libcurl's own perform answers
    if (curl_multi_add_handle(multi, mHandle) == CURLM_OK) {
        result = runTransfer(multi);
        curl_multi_remove_handle(multi, mHandle);
    }
    curl_multi_cleanup(multi);
    return result;
}

CURLcode CurlWrapper::CURL_EASY_GETINFO(CURLINFO info, void* target)
{
    return curl_easy_getinfo(mHandle, info, target);
}

curl_slist* CurlWrapper::CURL_SLIST_APPEND(curl_slist* list, const char* text)
{
    return curl_slist_append(list, text);
}

void CurlWrapper::CURL_SLIST_FREE_ALL(curl_slist* list)
{
    curl_slist_free_all(list);
}

void CurlWrapper::CURL_EASY_CLEANUP()
{
    curl_easy_cleanup(mHandle);
    mHandle = nullptr;
}

SmartPtr<CurlInterface> createCurlWrapper()
{
    return SmartPtr<CurlInterface>(new CurlWrapper);
}

} // namespace sl
