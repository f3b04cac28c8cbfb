#include "depreciated/messaging/SlotMap.h"

#include "log/FullLog.h"
#include "tools/AsciiCase.h"

#include <array>

namespace service::messaging {

namespace {

constexpr std::array<const char*, 5> kFormatNames{"empty", "zoz-xml", "user-defined", "string", "dtd-xml"};

// ASCII only, whatever the locale says.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameStart(char c) { return isLetter(c) || c == '_'; }
bool isNameCharacter(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'; }

} // namespace

const char* formatTypeName(DataFormat::DataFormatTypes type)
{
    if (type < kFormatNames.size())
        return kFormatNames[type];
    hx::FullLog(hx::LogError) << "Unknown format";
    return "unknown";
}

DataFormat::DataFormatTypes formatTypeOf(const std::string& name)
{
    for (uint32_t type = 0; type < kFormatNames.size(); ++type)
        if (name == kFormatNames[type])
            return static_cast<DataFormat::DataFormatTypes>(type);
    return DataFormat::INVALID;
}

bool isSlotName(const std::string& name)
{
    if (name.empty() || !isNameStart(name[0]) || hx::tools::equalsAsciiNoCase(std::string_view(name).substr(0, 3), "xml"))
        return false;
    for (const char c : name)
        if (!isNameCharacter(c))
            return false;
    return true;
}

bool isSlotEntry(const std::string& name, const SlotValue& value)
{
    return isSlotName(name) && value.first <= DataFormat::DTD_XML;
}

bool isWellFormed(const SlotMap& slotSet)
{
    for (const auto& [name, value] : slotSet)
        if (!isSlotEntry(name, value))
            return false;
    return true;
}

void putSlot(SlotMap& slotSet, const std::string& name, const SlotValue& value)
{
    slotSet.erase(name);
    slotSet.emplace(name, value);
}

} // namespace service::messaging
