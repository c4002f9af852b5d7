#include "client/facade/clientcommitscheduler.h"
#include "client/facade/varn.h"

// Media the host edited wait in the local commit scheduler until their files are written.

namespace Quelmarsh::Obrinet
{

// The position is the identity of a medium: its address.
QmMedia::IMedium* Varn::getMediumFromQueue(uint64 position)
{
    IPtr<QmMedia::ClientCommitScheduler> scheduler = commitScheduler;
    return scheduler ? scheduler->getMediumFromQueue(reinterpret_cast<QmMedia::IMedium*>(position)) : nullptr;
}

void Varn::scheduleCommit(QmMedia::IMedium* medium)
{
    log("Varn::scheduleCommit\n");
    IPtr<QmMedia::ClientCommitScheduler> scheduler = commitScheduler;
    if (medium && scheduler) scheduler->scheduleCommit(medium);
}

} // namespace Quelmarsh::Obrinet
