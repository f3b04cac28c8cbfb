#pragma once
// A value written into one JSON message and read from another made of its text, as between
// peers.

#include "presentation/JsonMessage.h"

#include <functional>

namespace test_support {

template <class T> void throughJson(const std::function<void(sl::Message&)>& write, T& read)
{
    sl::JsonMessage written;
    write(written);
    sl::JsonMessage received;
    received.reset(written.asCompactString());
    read.deserialize(received);
}

} // namespace test_support
