#include "domainmodel/company/ToolConfig.h"

#include "domainmodel/values/RecordVersion.h"
#include "presentation/Message.h"

namespace application::dm {

SmartPtr<ToolConfig> ToolConfig::create(const std::string& setting1, const std::string& setting2,
                                        const std::string& setting3, const std::string& setting4,
                                        const std::string& setting5, const std::string& setting6,
                                        const std::string& setting7, bool settingFlag)
{
    SmartPtr<ToolConfig> config(new ToolConfig);
    config->setting1 = setting1;
    config->setting2 = setting2;
    config->setting3 = setting3;
    config->setting4 = setting4;
    config->setting5 = setting5;
    config->setting6 = setting6;
    config->setting7 = setting7;
    config->settingFlag = settingFlag;
    return config;
}

SmartPtr<ToolConfig> ToolConfig::createDefault()
{
    const std::string& here = quvenal::CurrentToolDirectory;
    return create(here, "", here, "", here, here, "*", false);
}

bool ToolConfig::isEqual(const SmartPtr<ToolConfig>& other) const
{
    return other && setting1 == other->setting1 && setting2 == other->setting2 && setting3 == other->setting3 &&
           setting4 == other->setting4 && setting5 == other->setting5 && setting6 == other->setting6 &&
           setting7 == other->setting7;
}

void ToolConfig::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "ExternalToolConfig");
    message.WriteString(getVersion());
    for (const std::string* text : {&setting1, &setting2, &setting3, &setting4, &setting5, &setting6})
        message.WriteString(*text);
    message.WriteBool(settingFlag);
    message.WriteString(setting7);
}

void ToolConfig::deserialize(sl::Message& message)
{
    ToolConfig read;
    {
        sl::Message::ReadComplexType complex(message);
        std::string version;
        message.ReadString(version);
        const melko::VersionInfo recordVersion = melko::VersionInfo::createMinVersion(version);
        for (std::string* text : {&read.setting1, &read.setting2, &read.setting3, &read.setting4, &read.setting5,
                                  &read.setting6})
            message.ReadString(*text);
        if (versionReaches(recordVersion, "1.1"))
            message.ReadBool(read.settingFlag);
        if (versionReaches(recordVersion, "1.2"))
            message.ReadString(read.setting7);
    }
    *this = read;
}

} // namespace application::dm
