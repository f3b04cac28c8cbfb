#pragma once
// The archive's own decoder in Python (archive_values.py, whose path the source that includes
// this is compiled with as MELKO_ARCHIVE_VALUES_PY), which shares no code with the client: it
// reads every entry of the archive record and writes one entry of its own under the identity,
// made from the first entry with the record positions of the changes (a JSON object) set.

#include "e2e/ConnectionServerAccess.h"

#include <cstdio>
#include <memory>
#include <string>

namespace test_support {

// What the decoder printed, parsed.
inline rapidjson::Document decodedArchive(const std::string& archive, const std::string& identity,
                                          const std::string& changes)
{
    const std::string command = std::string("python3 ") + MELKO_ARCHIVE_VALUES_PY + " " + archive + " '" + identity +
                                "' '" + changes + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    return readDocument(output);
}

} // namespace test_support
