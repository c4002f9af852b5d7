#include "client/facade/varn.h"

// The operations the client answers without the server: the server's own scanning and
// database upkeep are not the client's to start.

namespace Quelmarsh::Obrinet
{

bool Varn::renameAttribute(QmMedia::IAttributeRecord*, const char16*)
{
    log("Varn::renameAttribute\n");
    return false;
}

bool Varn::initialState()
{
    log("Varn::initialState\n");
    return true;
}

QmMedia::ScanState Varn::getCombinedScanState(QmMedia::ITConstList<IPath>*)
{
    log("Varn::getCombinedScanState\n");
    return QmMedia::kError;
}

void Varn::upgradeDatabase() {}

void Varn::moveToOfflineDatabase(IPath*) {}

void Varn::updateScanStatesFromDatabase(IPath*)
{
    log("Varn::updateScanStatesFromDatabase\n");
}

void Varn::triggerScanning(const QmMedia::ScanRequest&)
{
    log("Varn::triggerScanning\n");
}

QmMedia::ITList<QmMedia::IMedium>* Varn::loadResultList(IBStream*)
{
    log("Varn::loadResultList\n");
    return nullptr;
}

} // namespace Quelmarsh::Obrinet
