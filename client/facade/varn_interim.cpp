/*
 * Answers a group of the facade's operations with constants. No function here reads its arguments,
 * takes the state lock or changes a member, so the order of calls and the state of the connection
 * make no difference to the answers.
 */
#include "client/facade/varn.h"

#include "client/facade/emptyfilesysmonitor.h"
#include "media/model/iattributes.h"

// The operations whose work the facade does not do yet answer as the fallback service
// does: empty, false or null, and nothing reaches the server.

namespace Quelmarsh::Obrinet
{

bool Varn::renameAttribute(QmMedia::IAttributeRecord*, const char16*)
{
    return false;
}

QmMedia::IMedium* Varn::getMediumFromQueue(uint64)
{
    return nullptr;
}

// The medium is not kept and commitScheduler gets nothing from here.
void Varn::scheduleCommit(QmMedia::IMedium*) {}

bool Varn::initialState()
{
    return false;
}

QmMedia::ScanState Varn::getScanState(IPath*, bool*)
{
    // The flag behind the second parameter is not written, so a caller that reads it must set it
    // first.
    return QmMedia::ScanState(-1);
}

void Varn::remove(IPath*, bool, bool) {}
void Varn::exclude(IPath*, bool, bool) {}
void Varn::neverShow(IPath*) {}
void Varn::neverHide(IPath*) {}

QmMedia::ScanState Varn::getCombinedScanState(QmMedia::ITConstList<IPath>*)
{
    return QmMedia::ScanState(-1);
}

QmMedia::ScanStateStat Varn::getScanStateStat(QmMedia::ITConstList<IPath>*)
{
    return {};
}

bool Varn::isBrowseable(IPath*, uint32)
{
    return false;
}

bool Varn::supportsScanning(IPath*)
{
    return false;
}

QmMedia::IMedium* Varn::lookupMedium(IPath*)
{
    return nullptr;
}

// Does not go through sendUpdate, so sentUpdates gets no entry.
bool Varn::updateMedium(QmMedia::IMedium*)
{
    return false;
}

void Varn::upgradeDatabase() {}

bool Varn::externalDatabaseMounted(IPath*)
{
    return false;
}

bool Varn::externalDatabaseExist(IPath*)
{
    return false;
}

void Varn::moveToOfflineDatabase(IPath*) {}

// The receiver is not called; a caller must go by the false and not wait for values.
bool Varn::collectValues(const char8*, QmMedia::ITConstList<IPath>*, QmMedia::IFilter*, bool,
                         QmMedia::IMediaReceiver*, FUnknown*, bool)
{
    return false;
}

tresult Varn::createDatabasePartition(IPath*, bool)
{
    return 1;
}

tresult Varn::removeDatabasePartition(IPath*, bool, bool)
{
    return 1;
}

QmMedia::IFileSysMonitor* Varn::getFileSysObserver()
{
    // Hands out the shared empty monitor and leaves the fileSysMonitor member as it is.
    return QmMedia::EmptyFileSysMonitor::shared();
}

void Varn::addClient(uint64) {}
void Varn::removeClient(uint64) {}
void Varn::updateScanStatesFromDatabase(IPath*) {}
void Varn::triggerScanning(const QmMedia::ScanRequest&) {}
void Varn::triggerLookupAndScan(const QmMedia::ScanRequest&, int64, int64) {}

// The stream is not read, so its position stays; callers must test for null.
QmMedia::ITList<QmMedia::IMedium>* Varn::loadResultList(IBStream*)
{
    return nullptr;
}

} // namespace Quelmarsh::Obrinet
