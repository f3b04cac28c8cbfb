#pragma once
// An environment variable that a fuzz target sets to each input's value. The C library's setenv
// keeps every value it was ever given for the life of the process, so that pointers handed out
// before stay valid: millions of inputs then fill the memory until a long run ends in the
// fuzzer's out-of-memory report. Here the environment points into one buffer of the variable's,
// which is changed only while the variable is unset.
#include <cstdlib>
#include <cstring>
#include <string>

class FuzzVariable {
public:
    explicit FuzzVariable(const char* name) : mName(name) {}
    // The environment is left pointing into no freed buffer: the report at the process's end
    // reads it.
    ~FuzzVariable()
    {
        if (!mEntry.empty() && std::getenv(mName) == mEntry.data() + std::strlen(mName) + 1)
            ::unsetenv(mName);
    }
    FuzzVariable(const FuzzVariable&) = delete;
    FuzzVariable& operator=(const FuzzVariable&) = delete;

    void set(const std::string& value)
    {
        ::unsetenv(mName);
        mEntry = std::string(mName) + "=" + value;
        ::putenv(mEntry.data());
    }

private:
    const char* mName;
    std::string mEntry;
};
