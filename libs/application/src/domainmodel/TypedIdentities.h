#pragma once
// The identities whose type word is fixed by what they name: a user (its RPC address), a
// support case, a session and an OS-session resource (a computer and the company account name have their own).
// They travel as the "Identity" record like every identity. Plain values.

#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/Identity.h"
#include "domainmodel/authentication/CompanyAccountNameIdentity.h"

namespace application::dm {

#define MELKO_TYPED_IDENTITY(Name, Word)                                                                \
    class Name : public Identity {                                                                      \
    public:                                                                                             \
        Name() = default;                                                                               \
        Name(const std::string& text) : Identity(text) {}                                               \
        Name(const char* text) : Identity(text) {}                                                      \
        static std::string typeWord() { return Word; }                                                  \
    };

MELKO_TYPED_IDENTITY(UserIdentity, "User")
MELKO_TYPED_IDENTITY(InquiryIdentity, "Inquiry")
MELKO_TYPED_IDENTITY(SessionIdentity, "Session")
MELKO_TYPED_IDENTITY(SessionNameIdentity, "SessionName")
MELKO_TYPED_IDENTITY(ChatIdentity, "Chat")
MELKO_TYPED_IDENTITY(WindowsSessionResourceIdentity, "WindowsSessionResource")

#undef MELKO_TYPED_IDENTITY

} // namespace application::dm
