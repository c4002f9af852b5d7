#pragma once

#include "base/ftypes.h"

#include <condition_variable>
#include <mutex>

namespace Quelmarsh::Dispatcher::Platform
{

// A gate that one thread closes and any other thread may open. Sleepers wait at a
// closed gate without holding anything, so closer and opener need not be the same
// thread (a read-write lock unlocked by another thread would be undefined). Every
// opening counts a generation: a sleeper that was waiting when the gate opened
// passes even when the gate closes again before it gets to run.
class Gate
{
public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    void close();
    // Lets every sleeper through; the gate stays open until the next close.
    void open();
    // Returns at once while the gate is open, else once it has been opened.
    void pass();

private:
    std::mutex mutex;
    std::condition_variable opened;
    bool closed = false;
    uint64 generation = 0;
};

} // namespace Quelmarsh::Dispatcher::Platform
