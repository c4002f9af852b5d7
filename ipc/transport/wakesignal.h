#pragma once

namespace Quelmarsh::IPC
{

// A signal that a thread waiting in poll can be woken by: a descriptor that becomes
// readable once signal is called and stays so until clear. Any thread may signal.
class WakeSignal
{
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void signal();
    // Takes back every signal given so far.
    void clear();
    // The descriptor to poll for reading; -1 when the system refused one, in which case
    // waits end only by their time-out.
    int descriptor() const { return handle; }

private:
    int handle;
};

} // namespace Quelmarsh::IPC
