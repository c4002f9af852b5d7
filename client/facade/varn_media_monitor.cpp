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
    std::lock_guard guard(lazyMembersMutex);
    if (!fileSysMonitor)
        if (IPtr<Client> link = currentConnection())
            fileSysMonitor = owned(new FileSysMonitorProxy(link, logWriter.get(), observers.jobQueue()));
    if (!fileSysMonitor) return QmMedia::EmptyFileSysMonitor::shared();
    return fileSysMonitor.get();
}

} // namespace Quelmarsh::Obrinet
