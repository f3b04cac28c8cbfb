// Record values and keys from the server: typed and compressed reads of any value text either
// yield a value or leave the output alone, and any key splits into parts that compose back
// into a key splitting the same way.
#include "domainmodel/ServerDO.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    using application::dm::ServerDO;
    SmartPtr<ServerDO> record(new ServerDO);
    record->combine(ServerDO::Values{{"v", text}}, "");

    int number = 4711;
    record->getAsValue(&number, "v");
    std::map<std::string, int> map{{"kept", 1}};
    record->getAsValue(&map, "v");
    std::unique_ptr<std::map<std::string, std::string>> unpacked(
        record->getAsUncompressedValue<std::map<std::string, std::string>>("v"));

    const ServerDO::Keys parts = ServerDO::splitKey(text);
    if (parts.empty())
        std::abort();
    for (unsigned index = 0; index <= parts.size(); ++index)
        if (ServerDO::partFromKey(text, index) != (index < parts.size() ? parts[index] : std::string()))
            std::abort();
    return 0;
}
