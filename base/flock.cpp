/*
 * Wraps a recursive POSIX mutex and passes unexpected error codes to panic.
 */
#include "base/flock.h"

#include "base/fpanic.h"

#include <cerrno>

namespace Quelmarsh::Base::Thread
{

FLock::FLock(const char8*)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    if (int error = pthread_mutex_init(&mutex, &attributes)) panic(error);
    pthread_mutexattr_destroy(&attributes);
}

FLock::~FLock()
{
    pthread_mutex_destroy(&mutex);
}

void FLock::lock()
{
    if (int error = pthread_mutex_lock(&mutex)) panic(error);
}

void FLock::unlock()
{
    if (int error = pthread_mutex_unlock(&mutex)) panic(error);
}

// Answers false only when another thread holds the lock. For the owner it succeeds and adds a
// level, which needs its own unlock.
bool FLock::trylock()
{
    int error = pthread_mutex_trylock(&mutex);
    if (error && error != EBUSY) panic(error);
    return error == 0;
}

} // namespace Quelmarsh::Base::Thread
