// Published OS-session resource records of other processes, read into a copy: the input is
// the record's version text, a NUL byte and the record's JSON text. Versions may be "*", texts
// that read as 0.0.0.0, or anything else; records may lack groups, break off or carry huge
// process lists. Nothing may crash, and what a copy read it writes again in a form that reads
// back to the same record.
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The record a fresh copy writes after reading the text at the version.
std::string rewritten(const std::string& record, const std::string& version)
{
    SmartPtr<application::dm::WindowsSessionResourceImpl> copy(new application::dm::WindowsSessionResourceImpl);
    copy->fromJsonString(record, version);
    return copy->asJsonString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string version = split == std::string::npos ? std::string() : input.substr(0, split);
    const std::string record = split == std::string::npos ? input : input.substr(split + 1);

    // Writing normalises the desktop text once; from then on a record reads back unchanged.
    const std::string once = rewritten(rewritten(record, version), "*");
    if (rewritten(once, "*") != once)
        std::abort();
    return 0;
}
