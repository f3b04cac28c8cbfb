#pragma once
// A random identifier of domain objects, its own 36-character text: the pattern
// "~~~~~~~~-~~~~-4~~~-y~~~-~~~~~~~~~~~~" with every "~" drawn from the OS random source out of
// "0"-"8" and "a"-"y". A plain value.

#include <string>

namespace application::dm {

class UUID : public std::string {
public:
    // A new random identifier.
    UUID();
    // The text unchanged.
    explicit UUID(const std::string& text) : std::string(text) {}
    virtual ~UUID() = default;
    UUID(const UUID&) = default;
    UUID& operator=(const UUID&) = default;

    virtual std::string getType() const { return "UUID"; }
    virtual std::string getVersion() const { return "1.0"; }
};

} // namespace application::dm
