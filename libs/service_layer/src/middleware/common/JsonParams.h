#pragma once
// The params (or result) array of a JSON-RPC message from typed values, each written by its
// type's descriptor: a text as a string, an integer as an integer, a map of texts as an array
// of [key, value] pairs in key order. No values give "[]".

#include "Reflection.h"
#include "presentation/JsonMessage.h"

#include <string>

namespace service::middleware {

template <class... T> std::string jsonParams(const T&... values)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    (sl::RpcProperty<T>::serialize(*message, const_cast<T*>(&values)), ...);
    return message->asCompactString();
}

} // namespace service::middleware
