#pragma once
// The members a class record lists, written and read through their types' descriptors in
// declaration order. Constant members, and pointers to constant values, never travel. Used by
// the serializable bases on the thread that writes or reads the message.

namespace sl {

class ISerializable;
class Message;
class TypeInfo;

// The members `record` itself lists (not those of its bases).
void writeOwnMembers(Message& message, const ISerializable* object, const TypeInfo* record);
void readOwnMembers(ISerializable* object, Message& message, const TypeInfo* record);

} // namespace sl
