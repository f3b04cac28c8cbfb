#pragma once
// Where the product's processes of one user find each other: every IPC server listens on a
// Unix-domain socket in the user's private runtime folder (made 0700 and checked to be the
// user's own, as the single-instance guard's), and a process that may be found publishes that
// socket's path in the per-user settings under the key of its process privilege. A withdrawn
// address is "/"; a server withdraws only its own. Clients connect only to paths inside the
// folder.
//
// Writing the store waits until its file has reached the disk (two flushes: a few milliseconds,
// on a slow disk a hundred), which a server starting on the main thread would otherwise wait
// for before the first window. So a server publishes in the background: one writer thread
// takes the writes in the order they were asked for and ends once it has none left. A
// synchronous publish first waits for the background writes, so the store ends with the last
// word; a client that reads the address before it is written finds none and looks again
// later, as it does after any restart of the server.

#include "StartModes.h"

#include <string>

namespace service {

// "priv_<privilege name>_session_<session>_app_<application name>", cut at 510 characters;
// the session is 0 for STARTED_AS_SERVICE and for a process whose login session is unknown,
// else the login session the single-instance guard keeps the process's right in.
std::string endpointNameFrom(quvenal::PrivilegeOfProcess privilege);

class IPC_Addresses {
public:
    // The text of a withdrawn address.
    static constexpr const char* cWithdrawn = "/";

    // "melko-ipc" in the user's private runtime folder; empty when no such folder can be had
    // safely.
    static std::string folder();
    // The socket path of the server of the process with that id; empty without folder.
    static std::string socketPathOf(long processId);
    // Whether the text names a socket directly inside the folder (no other folder, no "..").
    static bool isInsideFolder(const std::string& path);

    // The address published under the key, read from a fresh per-user store; empty when
    // missing or withdrawn.
    static std::string published(const std::string& key);
    // The address published under endpointNameFrom(privilege); while that key holds none, the
    // one under the key of session 0, where earlier versions published for every session.
    static std::string publishedFor(quvenal::PrivilegeOfProcess privilege);
    // Writes the address (empty: withdraws it) once the background writes are done.
    static void publish(const std::string& key, const std::string& address);
    // Withdraws the address under the key once the background writes are done, but only while
    // the key still holds it: a newer process's address stays.
    static void withdraw(const std::string& key, const std::string& address);
    // Leaves the write to the writer thread and returns at once.
    static void publishInBackground(const std::string& key, const std::string& address);
    // Returns once every background write asked for before has been made.
    static void awaitBackgroundWrites();
};

} // namespace service
