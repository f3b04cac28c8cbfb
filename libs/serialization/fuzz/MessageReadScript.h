#pragma once
// Drives a message's readers from fuzz input: the input's first byte gives the length of a
// script of read steps, the script follows, and the rest is the message text. Every step is
// one reader or bracket; brackets stay open until a closing step or the end of the script,
// and are then closed innermost first, as the scope objects of real readers close them.
// A step that throws (the JSON encoding's failures) is caught and the script goes on.

#include "graphic/Geometry.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "presentation/Message.h"
#include "time/DateTime.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_support {

struct ScriptedInput {
    std::string script;
    std::string text;
};

inline ScriptedInput SplitInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};
    const size_t scriptLength = std::min<size_t>(data[0], size - 1);
    const char* bytes = reinterpret_cast<const char*>(data);
    return {std::string(bytes + 1, scriptLength), std::string(bytes + 1 + scriptLength, size - 1 - scriptLength)};
}

class ReadScript {
public:
    explicit ReadScript(sl::Message& message) : mMessage(message) {}
    ~ReadScript()
    {
        while (!mOpen.empty())
            mOpen.pop_back();
    }

    void run(const std::string& script)
    {
        for (unsigned char step : script) {
            try {
                perform(step);
            } catch (const std::exception&) {
            }
        }
    }

private:
    template <class Scope> Scope& open()
    {
        auto scope = std::make_shared<Scope>(mMessage);
        mOpen.push_back(scope);
        return *scope;
    }

    template <class Value> void read(void (sl::Message::*reader)(Value&))
    {
        Value value{};
        (mMessage.*reader)(value);
    }

    void readArrayItems()
    {
        const sl::Message::ReadArray& array = open<sl::Message::ReadArray>();
        for (uint32_t i = 0; i < std::min<uint32_t>(array.elementCount, 64); ++i)
            read<std::string>(&sl::Message::ReadString);
    }

    void perform(unsigned char step)
    {
        using M = sl::Message;
        switch (step % 24) {
        case 0: return read<bool>(&M::ReadBool);
        case 1: return read<short>(&M::ReadSignedShort);
        case 2: return read<unsigned short>(&M::ReadUnsignedShort);
        case 3: return read<int>(&M::ReadSignedInt);
        case 4: return read<unsigned int>(&M::ReadUnsignedInt);
        case 5: return read<long>(&M::ReadSignedLong);
        case 6: return read<unsigned long>(&M::ReadUnsignedLong);
        case 7: return read<float>(&M::ReadFloat);
        case 8: return read<double>(&M::ReadDouble);
        case 9: return read<std::string>(&M::ReadString);
        case 10: return read<hx::mem::MemoryAtomList>(&M::ReadBinary);
        case 11: return read<hx::Point>(&M::ReadPoint);
        case 12: return read<hx::Rect>(&M::ReadRect);
        case 13: return read<hx::Region>(&M::ReadRegion);
        case 14: return read<tm>(&M::ReadDateTime);
        case 15: return read<hx::time::DateTime>(&M::ReadDateTime);
        case 16: open<M::ReadComplexType>(); return;
        case 17: open<M::ReadPair>(); return;
        case 18: open<M::ReadArray>(); return;
        case 19: return readArrayItems();
        case 20: open<M::ReadCommand>(); return;
        case 21: {
            M::TryReadReference reference(mMessage);
            return;
        }
        case 22:
            if (!mOpen.empty())
                mOpen.pop_back();
            return;
        default: mMessage.ReadTypeName(); return;
        }
    }

    sl::Message& mMessage;
    std::vector<std::shared_ptr<void>> mOpen;
};

} // namespace fuzz_support
