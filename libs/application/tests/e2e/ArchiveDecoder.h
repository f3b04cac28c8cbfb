#pragma once
// The archive's own decoder in Python (archive_values.py, whose path the source that includes
// this is compiled with as MELKO_ARCHIVE_VALUES_PY), which shares no code with the client: it
// reads every entry of the archive record and writes one entry of its own under the identity,
// made from the first entry with the record positions of the changes (a JSON object) set.

#include "e2e/ConnectionServerAccess.h"

#include <string>

namespace test_support {

// What the decoder printed, parsed.
inline rapidjson::Document decodedArchive(const std::string& archive, const std::string& identity,
                                          const std::string& changes)
{
    return commandOutput(std::string("python3 ") + MELKO_ARCHIVE_VALUES_PY + " " + archive + " '" + identity + "' '" +
                         changes + "'");
}

} // namespace test_support
