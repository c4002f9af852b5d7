/*
 * Runs one save in the background: launch starts the thread, run reaches the scan states through
 * the service access, and a failed start or a save not made ends in onSaverSkipped.
 */
#include "media/service/scanstatessaverthread.h"

#include "media/service/scanstates.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

ScanStatesSaverThread::ScanStatesSaverThread(ScanStates& saved) : FThread(kName), states(saved)
{
    states.addRef();
    setPriority(0);
}

ScanStatesSaverThread::~ScanStatesSaverThread()
{
    states.release();
}

bool ScanStatesSaverThread::launch(ScanStates& states)
{
    auto* thread = new ScanStatesSaverThread(states);
    if (thread->start() == 0) return true;
    delete thread;
    // Uses the caller's reference, since the thread gave its own back when it was deleted.
    states.onSaverSkipped();
    return false;
}

int32 ScanStatesSaverThread::run()
{
    bool saved = false;
    {
        VarnholdAccess access;
        if (access.isActive() && access.getScanStates() == &states)
        {
            states.save(false);
            saved = true;
        }
    }
    // Comes before the delete, while the thread's reference still holds the instance.
    if (!saved) states.onSaverSkipped();
    delete this;
    return 0;
}

} // namespace Quelmarsh::QmMedia::MediaService
