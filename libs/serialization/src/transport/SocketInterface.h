#pragma once
// Name look-up and the plain socket calls of the direct relay check as a replaceable object,
// made per check from the creator stack; pushing a creator replaces the implementation for
// every later create. Used on the thread of the check that created it.

#include "smart_ptr/SmartPtr.h"
#include "transport/CreatorStack.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <string>

class ACE_Handle_Set;
class ACE_Time_Value;

namespace sl {

class SocketInterface : public hx::smart_ptr::Obj {
public:
    using Creator = CreatorStack<SocketInterface>::Creator;
    using Registry = CreatorStack<SocketInterface>;

    static Registry gCurrentCreateMethods;

    // Empty, with a log line, while no creator is registered.
    static SmartPtr<SocketInterface> createSocketWrapper();
    static void pushCreateSocketWrapperMethod(Creator creator);
    static void popCreateSocketWrapperMethod();

    // The numeric text of the host's first address.
    virtual bool resolveDNSName(const std::string& host, std::string& address) = 0;
    virtual int connect(int socket, sockaddr* address, int length) = 0;
    virtual int select(int count, ACE_Handle_Set* read, ACE_Handle_Set* write, ACE_Handle_Set* error,
                       const ACE_Time_Value* timeout) = 0;
    virtual ssize_t send(int socket, const char* data, unsigned long length, int flags) = 0;
    virtual ssize_t recv(int socket, char* buffer, unsigned long length, int flags) = 0;
};

} // namespace sl
