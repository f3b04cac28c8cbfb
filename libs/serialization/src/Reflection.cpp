#include "Reflection.h"

#include "log/FullLog.h"
#include "log/PrintableText.h"

namespace sl::reflection {

void logRefusedType(const std::string& typeName, const TypeInfo* expected)
{
    hx::FullLog(hx::LogError) << "a value of type '" << hx::printableText(typeName) << "' is refused where a "
                              << expected->GetXmlName() << " is expected";
}

void logUnknownType(bool writing)
{
    hx::FullLog log(hx::LogError);
    if (writing)
        log.site("libs/serialization/src/Reflection", 50) << "serialize unknown data type!";
    else
        log.site("libs/serialization/src/Reflection", 46) << "deserialize unknown data type!";
}

} // namespace sl::reflection
