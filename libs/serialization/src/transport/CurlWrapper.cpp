#include "transport/CurlWrapper.h"

#include <cstdint>

namespace sl {

CURL* CurlWrapper::CURL_EASY_INIT()
{
    mHandle = curl_easy_init();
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
    return curl_easy_perform(mHandle);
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
