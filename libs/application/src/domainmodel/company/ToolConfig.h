#pragma once
// A company's configuration of one external tool: seven texts and one switch, kept by the
// company account settings under "ToolConfig~" and the tool's name. Nothing here interprets
// the single fields; the value is created, compared, stored and read whole. A counted value
// without thread binding.

#include "StartModes.h" // quvenal::CurrentToolDirectory, the default directory
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace sl {
class Message;
}


namespace application::dm {

class ToolConfig : public hx::smart_ptr::Obj {
public:
    // All texts empty and the switch off: what a stored value is read into.
    ToolConfig() = default;

    virtual std::string getType() const { return "ToolConfig"; }
    virtual std::string getVersion() const { return "1.2"; }

    static SmartPtr<ToolConfig> create(const std::string& setting1, const std::string& setting2,
                                       const std::string& setting3, const std::string& setting4,
                                       const std::string& setting5, const std::string& setting6,
                                       const std::string& setting7, bool settingFlag);
    static SmartPtr<ToolConfig> createDefault();

    // The seven texts, byte for byte; the switch takes no part.
    bool isEqual(const SmartPtr<ToolConfig>& other) const;

    // Complex type "ExternalToolConfig", always version "1.2" with all members.
    void serialize(sl::Message& message) const;
    // Reads the members the stored version has; the others keep the values of a value made
    // for reading. A value that does not read leaves this one unchanged.
    void deserialize(sl::Message& message);

    std::string setting1;
    std::string setting2;
    std::string setting3;
    std::string setting4;
    std::string setting5;
    std::string setting6;
    bool settingFlag = false;
    std::string setting7;
};

} // namespace application::dm
