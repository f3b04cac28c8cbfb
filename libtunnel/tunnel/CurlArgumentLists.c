#include "tunnel/CurlArgumentLists.h"

// The names are in parentheses so that the type-checking macros of libcurl's headers leave
// them alone.

CURLcode(curl_easy_setopt)(CURL* handle, CURLoption option, ...)
{
    va_list arguments;
    va_start(arguments, option);
    const CURLcode result = melko_curl_easy_setopt_list(handle, option, arguments);
    va_end(arguments);
    return result;
}

CURLcode(curl_easy_getinfo)(CURL* handle, CURLINFO info, ...)
{
    va_list arguments;
    va_start(arguments, info);
    const CURLcode result = melko_curl_easy_getinfo_list(handle, info, arguments);
    va_end(arguments);
    return result;
}

CURLMcode(curl_multi_setopt)(CURLM* multi, CURLMoption option, ...)
{
    va_list arguments;
    va_start(arguments, option);
    const CURLMcode result = melko_curl_multi_setopt_list(multi, option, arguments);
    va_end(arguments);
    return result;
}
