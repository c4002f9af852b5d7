#pragma once

#include "base/funknownimpl.h"
#include "media/service/ivarnhold.h"
#include "media/service/ivarnholdsetup.h"

#include <vector>

namespace Quelmarsh::QmMedia
{

// The media library the client module hands out when the server cannot be reached:
// every question gets an empty, false or null answer, nothing is sent anywhere and
// nothing is logged. It keeps the observers the host adds, so that handing over the
// host classes tells each of them that the media library has terminated. The
// observer list has no lock: hosts add observers and hand over their classes during
// set-up, on one thread. FUnknown answers with the set-up interface.
class NullService final : public FUnknownImpl::ImplementsImpl<IVarnholdSetup, IVarnhold>
{
public:
    NullService() = default;

    // IVarnholdSetup.
    // Takes over the caller's reference and lets it go; 3, not implemented.
    tresult setConfiguration(IAttributes* configuration) override;
    void initialize(ILogWriter*) override {}
    // Tells every observer, in the order they came, that the library has terminated;
    // the list stays, so a second call tells them again.
    void setHostClasses(FUnknown* hostClasses) override;
    void setMediaRegistry(IMediumFactory*) override {}
    void setSuppressScanningWhenNoClient(bool) override {}
    void setScanUnknownFileTypes(bool) override {}
    void groupTag(const char8*, const char8*) override {}
    void defineGroup(const char8*, const char16*) override {}
    // Registers nothing; 0.
    tresult registerAttribute(const char8*, const char16*, int32, int16, uint32,
                              IAttributeValueConverter*) override
    {
        return kResultOk;
    }
    void registerArchive(IPath*) override {}

    // IVarnhold.
    // Appends the observer, also when it is in the list already; kept without a
    // reference. A null observer is not kept.
    void addObserver(IVarnholdObserver* observer, const char8* name) override;
    // Removes the first entry of the observer, if there is one.
    void removeObserver(IVarnholdObserver* observer) override;
    void onContentInitStart() override {}
    void onContentInitEnd() override {}
    void terminate(bool) override {}

    bool parseUserAttributeId(const char8*, UserAttributeDescription*) override { return false; }
    IUserAttribute* prepareNewUserAttribute(const UserAttributeDescription&) override { return nullptr; }
    bool addUserAttribute(IUserAttribute*) override { return false; }
    void removeUserAttribute(const char8*) override {}
    IUserAttribute* getUserAttribute(const char8*) override { return nullptr; }
    IAttributeRecord* lookupAttributeRecord(const char8*) override { return nullptr; }
    bool renameAttribute(IAttributeRecord*, const char16*) override { return false; }

    IMedium* getMediumFromQueue(uint64) override { return nullptr; }
    void scheduleCommit(IMedium*) override {}
    // Nothing is queued, so the queue is drained.
    bool finishCommit(bool) override { return true; }

    bool isFactorySetupDone() override { return false; }
    bool initialState() override { return false; }
    // kError; the flag is left as the caller set it.
    ScanState getScanState(IPath*, bool*) override { return kError; }
    void include(IPath*, bool, bool, bool, bool, bool, bool) override {}
    void remove(IPath*, bool, bool) override {}
    void exclude(IPath*, bool, bool) override {}
    void neverShow(IPath*) override {}
    void neverHide(IPath*) override {}
    ScanState getCombinedScanState(ITConstList<IPath>*) override { return kError; }
    // The empty record: state kError, every other field 0.
    ScanStateStat getScanStateStat(ITConstList<IPath>*) override { return ScanStateStat{}; }
    bool isBrowseable(IPath*, uint32) override { return false; }
    bool supportsScanning(IPath*) override { return false; }

    IMedium* lookupMedium(IPath*) override { return nullptr; }
    bool updateMedium(IMedium*) override { return false; }
    void upgradeDatabase() override {}
    bool externalDatabaseMounted(IPath*) override { return false; }
    bool externalDatabaseExist(IPath*) override { return false; }
    void moveToOfflineDatabase(IPath*) override {}
    bool collectValues(const char8*, ITConstList<IPath>*, IFilter*, bool, IMediaReceiver*, FUnknown*,
                       bool) override
    {
        return false;
    }
    // 1, the partition result "unknown error".
    tresult createDatabasePartition(IPath*, bool) override { return kResultFalse; }
    tresult removeDatabasePartition(IPath*, bool, bool) override { return kResultFalse; }

    void importMetaData(const LibraryImportRecord&) override {}
    // The process's empty monitor (EmptyFileSysMonitor), without a reference for the caller.
    IFileSysMonitor* getFileSysObserver() override;
    void addClient(uint64) override {}
    void removeClient(uint64) override {}
    void updateScanStatesFromDatabase(IPath*) override {}
    void triggerScanning(const ScanRequest&) override {}
    // The request's receiver gets no call.
    void triggerLookupAndScan(const ScanRequest&, int64, int64) override {}
    // Leaves the text as it is.
    void escapeQuotes(IString*) override {}
    ITList<IMedium>* loadResultList(IBStream*) override { return nullptr; }

private:
    ~NullService() override = default;

    std::vector<IVarnholdObserver*> observers;
};

} // namespace Quelmarsh::QmMedia
