// Distributed entries written by other processes, taken into a proxy: the input is split at
// NUL bytes into "$type", "$version", "$home" and "$value" (the JSON state), given to a
// follower as the first content and then again as a change. Nothing may crash; the proxy's
// state word keeps only its three bits, with entry-present and connected set.
#include "domainmodel/DistributedDO_Base.h"
#include "presentation/Message.h"
#include "service/DomainObjectCreator.h"
#include "service/ObserveForeign.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A state with a text, a number, a flag and a list of texts.
class Record : public application::dm::DistributedDO_Base {
public:
    static std::string type() { return "Record"; }
    std::string getType() const override { return type(); }
    void serialize(sl::Message& message) const override
    {
        message.WriteString(text);
        message.WriteSignedInt(number);
        message.WriteBool(flag);
    }
    void deserialize(sl::Message& message) override
    {
        message.ReadString(text);
        message.ReadSignedInt(number);
        message.ReadBool(flag);
    }
    std::string text;
    int number = 0;
    bool flag = false;
};

std::vector<std::string> fields(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && parts.size() < 4)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    parts.resize(4);
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using application::service::ObserveForeign;
    const std::vector<std::string> parts = fields(data, size);
    const ObserveForeign::FieldMap entry{{"$type", parts[0]}, {"$version", parts[1]}, {"$home", parts[2]},
                                         {"$value", parts[3]}};
    application::service::DomainObjectCreator creator;
    creator.registerType<Record>();
    SmartPtr<ObserveForeign> follower(new ObserveForeign(nullptr, nullptr, &creator, "elsewhere/Record~1"));
    follower->onObjectFoundOrChanged(entry);
    follower->onObjectFoundOrChanged(entry);
    if (const SmartPtr<application::dm::DistributedDO_Base>& proxy = follower->proxy()) {
        const uint32_t state = proxy->stateWord();
        if ((state & ~7u) != 0 || (state & 5u) != 5u || proxy->getAddr() != "elsewhere/Record~1")
            std::abort();
        proxy->asJsonString();
    } else if (parts[0] == Record::type()) {
        std::abort();
    }
    follower->shutdown();
    return 0;
}
