#pragma once

#include "base/flock.h"
#include "core/itchangelistener.h"
#include "core/listenerlist.h"

#include <atomic>

namespace Quelmarsh::QmMedia::MediaService
{

// The facade's count of setSuppressScanningWhenNoClient: each switch on adds 1, each
// switch off takes 1 away, and the listeners hear the new value after every change.
// Changes and listener registrations may come from any thread; listeners are told
// one change at a time, under the value's lock.
class SuppressScanningValue
{
public:
    int32 get() const { return value.load(std::memory_order_acquire); }
    // Adds the step and tells every listener.
    void change(int32 step);

    bool addListener(Core::ITChangeListener* listener);
    bool removeListener(Core::ITChangeListener* listener);

private:
    Base::Thread::FLock lock{"FLock"};
    std::atomic<int32> value{0};
    Model::ListenerList<Core::ITChangeListener> listeners; // under lock
};

} // namespace Quelmarsh::QmMedia::MediaService
