#pragma once
// One computer assigned to a company as a Rareri-Doza: its identity, the directory it lies in,
// when it was assigned and the policies a session to it follows, plus free texts carried
// unchanged. Stored by the assigned-computers record under "AssignedComputer~" and the
// computer's identity; an entry handed out by that record knows it (owner) and writes itself
// back through it. A counted value used on the record's thread.

#include "domainmodel/computer/ComputerIODevicesPolicy.h"
#include "domainmodel/values/ComputerIdentity.h"
#include "domainmodel/values/DateTime.h"
#include "smart_ptr/SmartPtr.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace sl {
class Message;
}

namespace service {
class ServiceRepository;
}

namespace application::dm {

class AssignedComputers;

class AssignedComputer : public hx::smart_ptr::Obj {
public:
    // A directory: the names from the top down; the empty path is the top level.
    class Hierarchy {
    public:
        Hierarchy() = default;
        explicit Hierarchy(std::deque<std::string> names) : path(std::move(names)) {}

        // At least as many names as prefix, the first ones equal byte for byte.
        bool startWith(const Hierarchy& prefix) const;
        // Puts to's names in place of as many leading names as from has; callers make sure
        // that the path starts with from.
        void replace(const Hierarchy& from, const Hierarchy& to);

        // A strict weak order: names compared locale-aware position by position, the shorter
        // path first when every compared name is equal. Locale-equal paths are one directory.
        bool operator<(const Hierarchy& other) const;
        bool operator==(const Hierarchy& other) const { return !(*this < other) && !(other < *this); }
        bool operator!=(const Hierarchy& other) const { return !(*this == other); }

        // The array of names and nothing else.
        void serialize(sl::Message& message) const;
        void deserialize(sl::Message& message);

        std::deque<std::string> path;
    };

    using PasswordPair = std::pair<std::string, std::string>;

    virtual std::string getType() const { return "AssignedComputer"; }
    virtual std::string getVersion() const { return "1.3"; }

    // A new entry of the computer belonging to owner, made now by the server's clock (by the
    // local clock in a process without RPC service).
    static SmartPtr<AssignedComputer> create(const ComputerIdentity& identity, AssignedComputers* owner,
                                             ::service::ServiceRepository& services);

    // A policy of 0 or less counts as IODevicesDefault; remove goes first, never leaving 0,
    // then add. Writes the entry.
    void setComputerIoDevicePolicy(int add, int remove);
    // The same for one side without writing; removing may leave 0, which readers take as 1.
    void addAnIoDevicePolicy(int flags);
    void removeAnIoDevicePolicy(int flags);
    // Writes the whole entry into its owner, when it has one.
    void updateInThisInAssignedComputers();

    // Complex type "AssignedComputer", always version "1.3" with all twelve members.
    void serialize(sl::Message& message) const;
    // Reads the members the stored version has; the others keep the values of a new entry.
    // A value that does not read leaves this one unchanged; the owner stays.
    void deserialize(sl::Message& message);

    ComputerIdentity computerIdentity;
    std::string firstText;
    std::string secondText;
    std::string thirdText;
    PasswordPair textPair;
    Hierarchy hierarchy;
    DateTime creationTime;
    int32_t ioDevicesPolicy = DisableWallpaper;
    int32_t accessPolicy = 0;
    int32_t sessionEndPolicy = 0;
    // Not owned, not stored.
    AssignedComputers* owner = nullptr;
};

} // namespace application::dm
