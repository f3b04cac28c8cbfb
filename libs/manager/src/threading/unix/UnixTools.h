#pragma once
// Tools for the owners of managed child processes: files with given content, free local
// ports, local listeners, and polling a condition on a thread until it changes.

#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <cstddef>
#include <optional>
#include <string>

#include <netinet/in.h>
#include <sys/types.h>

namespace hx::threading {
class ThreadInfo;
}

namespace hx::threading::unix_tools {

// Creates a new 0600 file from pattern (ending in six X characters, replaced in place) and
// writes data; hx_CouldNotWriteFile (and no file) when not all of it was written.
ErrorID generateTemporaryWithGivenContent(char* pattern, const void* data, size_t length);
// Makes a private 0700 folder from pattern (ending in six X characters) and sets path to a
// name inside it, named like the folder, that no other user can take; remove it with
// ManagedProcessBase::deleteFileAndClearString.
ErrorID randomFilename(const std::string& pattern, std::string& path);

// The first port in [first, end) that 127.0.0.1 can bind now; -1 when none. The port is free
// only at the moment of the probe: the program it is handed to must cope with losing it. When
// the probing socket could not be made (no descriptor left, say) no port was tried: socketError,
// if given, takes its errno then, else 0.
int findNextIpv4ListeningPort(int first, int end, int* socketError = nullptr);
bool socketExists(const std::string& path);
bool ipv4ListenerExists(int port);

// Who listens for TCP on 127.0.0.1 (or every IPv4 address) at port, asked from the kernel: nobody,
// rootProcess or one of its descendants, or another program. A port found free may be taken by
// another program before the child it was handed to binds it; a connection that reaches such
// a listener must not count as the child's.
enum class ListenerOwner { Nobody, ProcessTree, Other };
ListenerOwner ipv4ListenerOwner(int port, long rootProcess);

// The user whose socket is at the other end of the accepted TCP connection between peer and
// local (both on this computer), asked from the kernel: an IPv4 socket or an IPv6 (dual-stack)
// one connected to the v4-mapped address; none when it knows no such socket.
std::optional<uid_t> loopbackPeerOwner(const sockaddr_in& peer, const sockaddr_in& local);

// Calls probe on target until its code differs from awaited or time_ms reaches deadline, then
// posts done (with that code, or sl_TimeOut) to target. The probe runs at least once; done
// always arrives through target's queue. Between polls a pool thread waits 10 ms.
void waitUntilNotAsync(const SmartPtr<ThreadInfo>& target, const boost::function<void(ErrorID*)>& probe,
                       ErrorID awaited, unsigned long deadline, const boost::function<void(ErrorID)>& done);

} // namespace hx::threading::unix_tools
