#include "client/facade/emptyfilesysmonitor.h"
#include "client/facade/filesysmonitorproxy.h"
#include "client/facade/varn.h"

namespace Quelmarsh::Obrinet
{

// The host borrows the proxy for the facade's life: no reference is added. Made without
// a connection (after terminate), it would reach no server: the empty monitor answers.
QmMedia::IFileSysMonitor* Varn::getFileSysObserver()
{
    log("Varn::getFileSysObserver\n");
    IPtr<Client> link = currentConnection();
    Threading::JobQueue& queue = observers.jobQueue();
    // Under the state lock, as the message handler reads it.
    Base::Thread::FGuard guard(stateLock);
    if (!fileSysMonitor && link)
        fileSysMonitor = owned(new FileSysMonitorProxy(link, logWriter.get(), queue));
    if (!fileSysMonitor) return QmMedia::EmptyFileSysMonitor::shared();
    return fileSysMonitor.get();
}

} // namespace Quelmarsh::Obrinet
