#pragma once
// The lock and thread-id callbacks of OpenSSL's static locking interface. The serialization
// layer installs them at its first start and removes them at its last release. OpenSSL 1.1
// and later lock internally: there the installation calls compile to nothing and OpenSSL
// never calls back, but the locks are still made and serve lock_callback directly.

namespace sl {

// Makes one recursive mutex per lock OpenSSL reports and installs the callbacks; nothing
// while they are installed.
void initializeOpenSSLMultiThreading();
// Uninstalls the lock callback and destroys the mutexes; the id callback stays.
void releaseOpenSSLMultiThreading();
// The calling thread's id.
unsigned long thread_id();
// Bit 1 of mode (lock) set: locks mutex n, else unlocks it. Ignored while no locks exist or
// for an n outside them.
void lock_callback(int mode, int n, const char* file, int line);
// The number of installed locks; 0 while none are.
int openSSLLockCount();

} // namespace sl
