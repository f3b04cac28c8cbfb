// Timed mutex locks as rounds of try-locks with short pauses, for the thread sanitizer build,
// whose runtime sees try-locks but not the timed ones.
#define _GNU_SOURCE
#include <errno.h>
#include <pthread.h>
#include <time.h>

static int passed(clockid_t clock, const struct timespec* deadline)
{
    struct timespec now;
    clock_gettime(clock, &now);
    return now.tv_sec > deadline->tv_sec || (now.tv_sec == deadline->tv_sec && now.tv_nsec >= deadline->tv_nsec);
}

static int lockBefore(pthread_mutex_t* mutex, clockid_t clock, const struct timespec* deadline)
{
    for (;;) {
        const int result = pthread_mutex_trylock(mutex);
        if (result != EBUSY)
            return result;
        if (passed(clock, deadline))
            return ETIMEDOUT;
        const struct timespec pause = {0, 50000};
        nanosleep(&pause, 0);
    }
}

int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const struct timespec* deadline)
{
    return lockBefore(mutex, clock, deadline);
}

int pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* deadline)
{
    return lockBefore(mutex, CLOCK_REALTIME, deadline);
}
