#pragma once
// One reflected value as a ZOZ XML message and back, for values that travel outside a remote
// call (inside a command-line argument, a file). Any thread; each call uses its own message.
// Reading follows the XML encoding's rule: what cannot be read is logged and left unchanged.

#include "Reflection.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace sl {

class TypeRepository;

// The message package (text part and binary appendix) holding the value.
template <class T> SmartPtr<SerialScatterGather> asZozXml(const T& value)
{
    XmlMessage message;
    RpcProperty<T>::serialize(message, const_cast<T*>(&value));
    return message.GetBinaryPackage();
}

// Reads the value from a message text and its binary appendix. False, with the value
// unchanged, when the text holds no value of T's XML type.
template <class T>
bool asNative(T& value, const char* text, const char* binary, unsigned binaryLength,
              const SmartPtr<TypeRepository>& repository)
{
    XmlMessage message;
    message.Initialize(hx::mem::MemoryAtomList(text, text ? static_cast<uint32_t>(std::char_traits<char>::length(text)) : 0),
                       hx::mem::MemoryAtomList(binary, binary ? binaryLength : 0), repository);
    if (message.ReadTypeName() != RpcProperty<T>::getStaticTypeInfo()->GetXmlName())
        return false;
    RpcProperty<T>::deserialize(&value, message);
    return true;
}

} // namespace sl
