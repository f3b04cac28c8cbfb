#pragma once
// How the configuration opens its stores: mode 1 or 3, chosen for the user's store and for
// the store shared by all users from the privilege the process runs with. Plain values.

#include "StartModes.h"

#include <cstdint>

namespace application::dm {

enum StorageMode : int32_t {};

// The user's store: mode 3 for the interactive processes (started by the service or by the
// user), mode 1 for every other privilege.
struct UserStorage {
    static UserStorage create(quvenal::PrivilegeOfProcess privilege);
    static UserStorage create(StorageMode mode) { return UserStorage{mode}; }
    StorageMode mode;
};

// The store shared by all users: mode 3 for the processes the service started, interactive or
// not, mode 1 for every other privilege.
struct GlobalStorage {
    static GlobalStorage create(quvenal::PrivilegeOfProcess privilege);
    static GlobalStorage create(StorageMode mode) { return GlobalStorage{mode}; }
    StorageMode mode;
};

} // namespace application::dm
