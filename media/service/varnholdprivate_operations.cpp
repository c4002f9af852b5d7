#include "media/service/varnholdprivate.h"

#include "media/service/varnholdstate.h"

// The facade's operations that need the service's parts or the content set-up. Until
// those are built, each answers what it answers without its part: null, false,
// kExcluded, 1 for the partitions, or nothing at all.
namespace Quelmarsh::QmMedia
{

void VarnholdPrivate::onContentInitStart() {}
void VarnholdPrivate::onContentInitEnd() {}

bool VarnholdPrivate::parseUserAttributeId(const char8*, UserAttributeDescription*)
{
    return false;
}

IUserAttribute* VarnholdPrivate::prepareNewUserAttribute(const UserAttributeDescription&)
{
    return nullptr;
}

bool VarnholdPrivate::addUserAttribute(IUserAttribute*)
{
    return false;
}

void VarnholdPrivate::removeUserAttribute(const char8*) {}

IUserAttribute* VarnholdPrivate::getUserAttribute(const char8*)
{
    return nullptr;
}

IAttributeRecord* VarnholdPrivate::lookupAttributeRecord(const char8* attributeId)
{
    return findAttribute(attributeId);
}

bool VarnholdPrivate::renameAttribute(IAttributeRecord*, const char16*)
{
    return false;
}

IMedium* VarnholdPrivate::getMediumFromQueue(uint64)
{
    return nullptr;
}

void VarnholdPrivate::scheduleCommit(IMedium*) {}

bool VarnholdPrivate::finishCommit(bool)
{
    return true;
}

bool VarnholdPrivate::isFactorySetupDone()
{
    return VarnholdState::instance().isFactorySetupDone();
}

bool VarnholdPrivate::initialState()
{
    return false;
}

ScanState VarnholdPrivate::getScanState(IPath*, bool*)
{
    return kExcluded;
}

void VarnholdPrivate::include(IPath*, bool, bool, bool, bool, bool, bool) {}
void VarnholdPrivate::remove(IPath*, bool, bool) {}
void VarnholdPrivate::exclude(IPath*, bool, bool) {}
void VarnholdPrivate::neverShow(IPath*) {}
void VarnholdPrivate::neverHide(IPath*) {}

ScanState VarnholdPrivate::getCombinedScanState(ITConstList<IPath>*)
{
    return kExcluded;
}

ScanStateStat VarnholdPrivate::getScanStateStat(ITConstList<IPath>*)
{
    return ScanStateStat{};
}

bool VarnholdPrivate::isBrowseable(IPath*, uint32)
{
    return false;
}

bool VarnholdPrivate::supportsScanning(IPath*)
{
    return false;
}

IMedium* VarnholdPrivate::lookupMedium(IPath*)
{
    return nullptr;
}

bool VarnholdPrivate::updateMedium(IMedium*)
{
    return false;
}

void VarnholdPrivate::upgradeDatabase() {}

bool VarnholdPrivate::externalDatabaseMounted(IPath*)
{
    return false;
}

bool VarnholdPrivate::externalDatabaseExist(IPath*)
{
    return false;
}

void VarnholdPrivate::moveToOfflineDatabase(IPath*) {}

bool VarnholdPrivate::collectValues(const char8*, ITConstList<IPath>*, IFilter*, bool, IMediaReceiver*,
                                    FUnknown*, bool)
{
    return false;
}

tresult VarnholdPrivate::createDatabasePartition(IPath*, bool)
{
    return kResultFalse;
}

tresult VarnholdPrivate::removeDatabasePartition(IPath*, bool, bool)
{
    return kResultFalse;
}

void VarnholdPrivate::importMetaData(const LibraryImportRecord&) {}

IFileSysMonitor* VarnholdPrivate::getFileSysObserver()
{
    return nullptr;
}

void VarnholdPrivate::addClient(uint64) {}
void VarnholdPrivate::removeClient(uint64) {}
void VarnholdPrivate::updateScanStatesFromDatabase(IPath*) {}
void VarnholdPrivate::triggerScanning(const ScanRequest&) {}
void VarnholdPrivate::triggerLookupAndScan(const ScanRequest&, int64, int64) {}
void VarnholdPrivate::escapeQuotes(IString*) {}

ITList<IMedium>* VarnholdPrivate::loadResultList(IBStream*)
{
    return nullptr;
}

void VarnholdPrivate::groupTag(const char8*, const char8*) {}
void VarnholdPrivate::defineGroup(const char8*, const char16*) {}

tresult VarnholdPrivate::registerAttribute(const char8*, const char16*, int32, int16, uint32,
                                           IAttributeValueConverter*)
{
    return kResultFalse;
}

void VarnholdPrivate::registerArchive(IPath*) {}

void VarnholdPrivate::clientContentInitStart() {}
void VarnholdPrivate::clientProceed() {}
void VarnholdPrivate::clientContentInitEnd() {}

bool VarnholdPrivate::addAttributeToDatabase(IAttributeRecord*)
{
    return false;
}

bool VarnholdPrivate::collectValuesRaw(const CollectRequest&, IAttributes*)
{
    return false;
}

void VarnholdPrivate::triggerCollectValues(const CollectRequest&) {}

bool VarnholdPrivate::scheduleClientContentTagging(const char8*, ITConstList<IPath>*)
{
    return false;
}

void VarnholdPrivate::scheduleContentUpdate(int32) {}

IBStream* VarnholdPrivate::getScanStateList()
{
    return nullptr;
}

void VarnholdPrivate::translate(const char16* text, String& translated)
{
    translated = String(text);
}

const char8* VarnholdPrivate::getAttributeGroup(const char8*)
{
    return "Various";
}

const char16* VarnholdPrivate::getGroupName(const char8*)
{
    return nullptr;
}

bool VarnholdPrivate::do_addUserAttribute(IUserAttribute*, bool)
{
    return false;
}

IUserAttribute* VarnholdPrivate::makeUserAttribute(const UserAttributeDescription& description)
{
    return VarnholdPrivateAttributes::makeUserAttribute(description);
}

void VarnholdPrivate::do_groupTag(const char8*, const char8*) {}
void VarnholdPrivate::do_defineGroup(const char8*, const char16*) {}
void VarnholdPrivate::do_scheduleContentUpdate(int32) {}
void VarnholdPrivate::requestPostPatcherTasks() {}

} // namespace Quelmarsh::QmMedia
