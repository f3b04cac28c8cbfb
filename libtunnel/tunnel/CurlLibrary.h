// libcurl opened at its first use instead of at the program's start: its dependency tree
// (sixteen shared objects the program needs for nothing else: GnuTLS, Kerberos, LDAP, IDN
// and more) costs a start tens of milliseconds and a few megabytes of resident memory that
// most runs never need. The
// program calls libcurl's own functions; this library defines them and forwards each call to
// the library it opened, so no call site knows the difference. Opening and libcurl's global
// initialisation happen once, under a lock, on whichever thread calls first. When libcurl
// cannot be opened every call fails cleanly (null handles, CURLE_FAILED_INIT,
// CURLM_INTERNAL_ERROR) and the reason is logged once.
#pragma once

#include <string>

namespace tx {

class CurlLibrary {
public:
    // The shared object of libcurl 7 and 8 (Debian's libcurl4).
    static constexpr const char* cSoname = "libcurl.so.4";

    // The process's libcurl, opened on the first call.
    static const CurlLibrary& instance();

    // Opens and initialises the library of that name; kept open for the process's life.
    explicit CurlLibrary(const char* soname);
    CurlLibrary(const CurlLibrary&) = delete;
    CurlLibrary& operator=(const CurlLibrary&) = delete;

    bool loaded() const { return mHandle != nullptr; }
    // Why it is not loaded: the loader's message or the missing function; empty when loaded.
    const std::string& failure() const { return mFailure; }
    // The function of that name, or null when the library is not loaded.
    void* function(const char* name) const;

private:
    void* mHandle = nullptr;
    std::string mFailure;
};

} // namespace tx
