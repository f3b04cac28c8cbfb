#include "presentation/Message.h"

namespace sl {

// The call label belongs to the one outgoing call the source is writing; a copy has none.
Message::Message(const Message& other) : hx::smart_ptr::Obj(other), mTypeRepository(other.mTypeRepository) {}

Message::~Message() = default;

void Message::AssignTypeRepository(const SmartPtr<TypeRepository>& repository) { mTypeRepository = repository; }

} // namespace sl
