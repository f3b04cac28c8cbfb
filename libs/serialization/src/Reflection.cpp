/*
 * Logs an error line for a value whose type has no coder, worded by whether it was written or
 * read.
 */
#include "Reflection.h"

#include "log/FullLog.h"

namespace sl::reflection {

void logUnknownType(bool writing)
{
    hx::FullLog log(hx::LogError);
    if (writing)
        log.site("libs/serialization/src/Reflection", 50) << "serialize unknown data type!";
    else
        log.site("libs/serialization/src/Reflection", 46) << "deserialize unknown data type!";
}

} // namespace sl::reflection
