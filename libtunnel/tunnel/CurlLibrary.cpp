#include "tunnel/CurlLibrary.h"

#include "tunnel/CurlArgumentLists.h"
#include "tunnel/Log.h"

#include <curl/curl.h>

#include <cstdarg>
#include <dlfcn.h>

namespace tx {

CurlLibrary::CurlLibrary(const char* soname)
{
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        mFailure = why ? why : std::string(soname) + " could not be opened";
        return;
    }
    // libcurl's global set-up is not safe against other threads using libcurl at the same
    // time; here it runs before any call reaches the library.
    using GlobalInit = CURLcode (*)(long);
    const auto globalInit = reinterpret_cast<GlobalInit>(::dlsym(handle, "curl_global_init"));
    if (!globalInit || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        mFailure = std::string(soname) + ": curl_global_init failed";
        ::dlclose(handle);
        return;
    }
    mHandle = handle;
}

const CurlLibrary& CurlLibrary::instance()
{
    static const CurlLibrary library(cSoname);
    static const bool reported = [] {
        if (!library.loaded())
            TX_LOG(Error, "libcurl is not available, every HTTP transfer fails:", library.failure());
        return true;
    }();
    (void)reported;
    return library;
}

void* CurlLibrary::function(const char* name) const
{
    return mHandle ? ::dlsym(mHandle, name) : nullptr;
}

} // namespace tx

namespace {

// The library's function of that name with the type of the declaration in libcurl's headers,
// looked up once; null when libcurl is not there.
template <typename Function>
Function* curlFunction(const char* name, Function*)
{
    return reinterpret_cast<Function*>(tx::CurlLibrary::instance().function(name));
}

#define MELKO_CURL_FUNCTION(name)                                                                    \
    static auto* const real = curlFunction(#name, static_cast<decltype(&::name)>(nullptr))

// The value argument of a set-option call, read by the option's type range as libcurl reads it.
template <typename Option, typename Handle, typename Result, typename Setter>
Result forwardOption(Setter* set, Handle* handle, Option option, va_list arguments)
{
    if (option < CURLOPTTYPE_OBJECTPOINT)
        return set(handle, option, va_arg(arguments, long));
    if (option >= CURLOPTTYPE_FUNCTIONPOINT && option < CURLOPTTYPE_OFF_T)
        return set(handle, option, va_arg(arguments, void (*)()));
    if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
        return set(handle, option, va_arg(arguments, curl_off_t));
    return set(handle, option, va_arg(arguments, void*));
}

} // namespace

// libcurl's interface as the program calls it (the calls with a variable argument list begin
// it in CurlArgumentLists.c and end here). The names are in parentheses so that the
// type-checking macros of libcurl's headers leave them alone.
extern "C" {

CURL*(curl_easy_init)(void)
{
    MELKO_CURL_FUNCTION(curl_easy_init);
    return real ? real() : nullptr;
}

CURLcode melko_curl_easy_setopt_list(CURL* handle, CURLoption option, va_list arguments)
{
    MELKO_CURL_FUNCTION(curl_easy_setopt);
    if (!real)
        return CURLE_FAILED_INIT;
    return forwardOption<CURLoption, CURL, CURLcode>(real, handle, option, arguments);
}

CURLcode(curl_easy_perform)(CURL* handle)
{
    MELKO_CURL_FUNCTION(curl_easy_perform);
    return real ? real(handle) : CURLE_FAILED_INIT;
}

void(curl_easy_cleanup)(CURL* handle)
{
    MELKO_CURL_FUNCTION(curl_easy_cleanup);
    if (real)
        real(handle);
}

// Every information libcurl gives is written through one pointer.
CURLcode melko_curl_easy_getinfo_list(CURL* handle, CURLINFO info, va_list arguments)
{
    MELKO_CURL_FUNCTION(curl_easy_getinfo);
    if (!real)
        return CURLE_FAILED_INIT;
    return real(handle, info, va_arg(arguments, void*));
}

const char*(curl_easy_strerror)(CURLcode code)
{
    MELKO_CURL_FUNCTION(curl_easy_strerror);
    return real ? real(code) : "libcurl is not available";
}

curl_slist*(curl_slist_append)(curl_slist* list, const char* text)
{
    MELKO_CURL_FUNCTION(curl_slist_append);
    return real ? real(list, text) : nullptr;
}

void(curl_slist_free_all)(curl_slist* list)
{
    MELKO_CURL_FUNCTION(curl_slist_free_all);
    if (real)
        real(list);
}

CURLM*(curl_multi_init)(void)
{
    MELKO_CURL_FUNCTION(curl_multi_init);
    return real ? real() : nullptr;
}

CURLMcode melko_curl_multi_setopt_list(CURLM* multi, CURLMoption option, va_list arguments)
{
    MELKO_CURL_FUNCTION(curl_multi_setopt);
    if (!real)
        return CURLM_INTERNAL_ERROR;
    return forwardOption<CURLMoption, CURLM, CURLMcode>(real, multi, option, arguments);
}

CURLMcode(curl_multi_add_handle)(CURLM* multi, CURL* handle)
{
    MELKO_CURL_FUNCTION(curl_multi_add_handle);
    return real ? real(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode(curl_multi_remove_handle)(CURLM* multi, CURL* handle)
{
    MELKO_CURL_FUNCTION(curl_multi_remove_handle);
    return real ? real(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode(curl_multi_perform)(CURLM* multi, int* running)
{
    MELKO_CURL_FUNCTION(curl_multi_perform);
    return real ? real(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode(curl_multi_poll)(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready)
{
    MELKO_CURL_FUNCTION(curl_multi_poll);
    return real ? real(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMcode(curl_multi_socket_action)(CURLM* multi, curl_socket_t socket, int events, int* running)
{
    MELKO_CURL_FUNCTION(curl_multi_socket_action);
    return real ? real(multi, socket, events, running) : CURLM_INTERNAL_ERROR;
}

CURLMsg*(curl_multi_info_read)(CURLM* multi, int* queued)
{
    MELKO_CURL_FUNCTION(curl_multi_info_read);
    return real ? real(multi, queued) : nullptr;
}

CURLMcode(curl_multi_cleanup)(CURLM* multi)
{
    MELKO_CURL_FUNCTION(curl_multi_cleanup);
    return real ? real(multi) : CURLM_INTERNAL_ERROR;
}

const char*(curl_multi_strerror)(CURLMcode code)
{
    MELKO_CURL_FUNCTION(curl_multi_strerror);
    return real ? real(code) : "libcurl is not available";
}

} // extern "C"
