// libcurl's calls that take a variable argument list, with that list already begun: the
// entry points in CurlArgumentLists.c begin it and CurlLibrary.cpp forwards it to the library.
// The entry points are C because libcurl's last named parameter is an enumeration, which C
// allows before the list and C++ does not.
#pragma once

#include <curl/curl.h>

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

CURLcode melko_curl_easy_setopt_list(CURL* handle, CURLoption option, va_list arguments);
CURLcode melko_curl_easy_getinfo_list(CURL* handle, CURLINFO info, va_list arguments);
CURLMcode melko_curl_multi_setopt_list(CURLM* multi, CURLMoption option, va_list arguments);

#ifdef __cplusplus
}
#endif
