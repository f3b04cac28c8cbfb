#pragma once
// libcurl's easy interface as a replaceable object. Route detection and HTTP requests create
// one per transfer from the creator stack of their curl access type and use it on their own
// thread; pushing a creator replaces the implementation for every later create (substitute
// networks in tests). The registry holds one stack per type 1-4; type 0 in push and pop means
// all four.

#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"
#include "transport/CreatorStack.h"

#include <curl/curl.h>

#include <map>

namespace sl {

// The redirects a transfer follows at most: libcurl of this version follows them without
// limit, and a peer that sends a request round in a circle would have it ask again and again,
// as fast as the line allows, until its time-out.
inline constexpr long cMostRedirects = 10;

class CurlInterface : public hx::smart_ptr::Obj {
public:
    using CurlInterfaceType = int;
    static constexpr CurlInterfaceType cAllTypes = 0;
    static constexpr CurlInterfaceType cFirstType = 1;
    static constexpr CurlInterfaceType cLastType = 4;
    using Creator = CreatorStack<CurlInterface>::Creator;
    using Registry = hx::threading::CreateLockableType<std::map<CurlInterfaceType, CreatorStack<CurlInterface>>>;

    static Registry gCurrentCreateMethods;

    // Empty, with a log line, for a type without creator.
    static SmartPtr<CurlInterface> createCurlWrapper(CurlInterfaceType type);
    static void pushCreateCurlWrapperMethod(CurlInterfaceType type, Creator creator);
    static void popCreateCurlWrapperMethod(CurlInterfaceType type);

    virtual CURL* CURL_EASY_INIT() = 0;
    virtual CURLcode CURL_EASY_SETOPT(CURLoption option, const void* value) = 0;
    virtual CURLcode CURL_EASY_SETOPT(CURLoption option, long value) = 0;
    virtual CURLcode CURL_EASY_PERFORM() = 0;
    virtual CURLcode CURL_EASY_GETINFO(CURLINFO info, void* target) = 0;
    virtual curl_slist* CURL_SLIST_APPEND(curl_slist* list, const char* text) = 0;
    virtual void CURL_SLIST_FREE_ALL(curl_slist* list) = 0;
    virtual void CURL_EASY_CLEANUP() = 0;
    // Whether requests through this object must go through the SSH network's SOCKS5 address.
    virtual bool needSshNetwork() = 0;
};

} // namespace sl
