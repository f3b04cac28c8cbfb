#pragma once
// The identities whose type word is fixed by what they name: a user (its RPC address), a
// support case, a session and an OS-session resource (a computer and the company account name have their own).
// They travel as the "Identity" record like every identity. Plain values.

#include "domainmodel/authentication/CompanyAccountNameIdentity.h"
#include "domainmodel/values/ComputerIdentity.h"
#include "domainmodel/values/Identity.h"

namespace application::dm {

#define MELKO_TYPED_IDENTITY(Name, Word)                                                                \
    class Name : public Identity {                                                                      \
    public:                                                                                             \
        Name() = default;                                                                               \
        Name(const std::string& text) : Identity(text) {}                                               \
        Name(const char* text) : Identity(text) {}                                                      \
        static std::string typeWord() { return Word; }                                                  \
    };

MELKO_TYPED_IDENTITY(InquiryIdentity, "Inquiry")
MELKO_TYPED_IDENTITY(SessionIdentity, "Session")
MELKO_TYPED_IDENTITY(ChatIdentity, "Chat")
MELKO_TYPED_IDENTITY(WindowsSessionResourceIdentity, "WindowsSessionResource")

#undef MELKO_TYPED_IDENTITY

// The identity of a session's name record: a bare session number gets the type word in front,
// a text with a type part of its own is kept as it is.
class SessionNameIdentity : public Identity {
public:
    SessionNameIdentity() = default;
    SessionNameIdentity(const std::string& text) : Identity(typeWord(), text) {}
    SessionNameIdentity(const char* text) : SessionNameIdentity(std::string(text)) {}
    static std::string typeWord() { return "SessionName"; }
};

// A user's identity; the class tells which kind of user it names.
class UserIdentity : public Identity {
public:
    UserIdentity() = default;
    UserIdentity(const std::string& text) : Identity(text) {}
    UserIdentity(const char* text) : Identity(text) {}
    virtual ~UserIdentity() = default;
    UserIdentity(const UserIdentity&) = default;
    UserIdentity& operator=(const UserIdentity&) = default;
    static std::string typeWord() { return "User"; }
    virtual std::string getType() const { return "UserIdentity"; }
    virtual std::string getVersion() const { return "1.0"; }
};

class LoggedOnUserIdentity : public UserIdentity {
public:
    using UserIdentity::UserIdentity;
};

class ConsoleUserIdentity : public UserIdentity {
public:
    using UserIdentity::UserIdentity;
};

} // namespace application::dm
