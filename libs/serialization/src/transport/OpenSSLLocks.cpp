#include "transport/OpenSSLLocks.h"

#include "threading/Threads.h"

#include <boost/thread/recursive_mutex.hpp>

#include <openssl/crypto.h>

#include <memory>

namespace sl {
namespace {

struct SSLLocks {
    explicit SSLLocks(int n) : mutexes(new boost::recursive_mutex[n]), count(n) {}
    std::unique_ptr<boost::recursive_mutex[]> mutexes;
    int count;
};

SSLLocks* m_SSLLocks = nullptr;

} // namespace

void initializeOpenSSLMultiThreading()
{
    if (m_SSLLocks)
        return; // installed already
    m_SSLLocks = new SSLLocks(CRYPTO_num_locks());
    CRYPTO_set_id_callback(thread_id);
    CRYPTO_set_locking_callback(lock_callback);
}

void releaseOpenSSLMultiThreading()
{
    CRYPTO_set_locking_callback(nullptr);
    delete m_SSLLocks;
    m_SSLLocks = nullptr;
}

unsigned long thread_id()
{
    return static_cast<unsigned long>(hx::threading::GetCurrentThreadId());
}

void lock_callback(int mode, int n, const char*, int)
{
    if (!m_SSLLocks || n < 0 || n >= m_SSLLocks->count)
        return;
    if (mode & CRYPTO_LOCK)
        m_SSLLocks->mutexes[n].lock();
    else
        m_SSLLocks->mutexes[n].unlock();
}

int openSSLLockCount()
{
    return m_SSLLocks ? m_SSLLocks->count : 0;
}

} // namespace sl
