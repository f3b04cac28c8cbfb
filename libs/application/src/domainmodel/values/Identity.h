#pragma once
// The name of a domain object: its type word, "~" and a name (for example "Inquiry~4711").
// It is the object's key in every repository and the key of its server record. A value type;
// equality and order are those of the text.

#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class Identity : public std::string {
public:
    Identity() = default;
    Identity(const std::string& text) : std::string(text) {}
    Identity(const char* text) : std::string(text) {}
    // A name whose part before its first "~" is not empty is a complete identity and is kept;
    // any other name gets the type word in front.
    Identity(const std::string& type, const std::string& name);

    // Empty for an empty name, otherwise type "~" name.
    static std::string createIdentifier(const std::string& type, const std::string& name);

    // The text before the first "~" (empty without one) and the text after it (all without one).
    std::string type() const;
    std::string name() const;
    // Empty, without "~" or with exactly one.
    bool hasValidFormat() const;
    bool hasTypeAndName() const;

    void serialize(sl::Message& message) const;
    void deserialize(sl::Message& message);
};

} // namespace application::dm
