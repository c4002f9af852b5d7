/*
 * Builds a recursive pthread mutex in steps and hands it out only when its initialisation
 * succeeded.
 */
#include "system/threading/mutex.h"

namespace Quelmarsh::Threading
{

std::unique_ptr<Mutex> Mutex::create()
{
    std::unique_ptr<Mutex> created(new Mutex());
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return nullptr;
    created->ready = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                     pthread_mutex_init(&created->mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    // With ready still false the destructor skips pthread_mutex_destroy, which needs an
    // initialised mutex.
    if (!created->ready) return nullptr;
    return created;
}

Mutex::~Mutex()
{
    if (ready) pthread_mutex_destroy(&mutex);
}

} // namespace Quelmarsh::Threading
