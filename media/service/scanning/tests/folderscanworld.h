#pragma once

#include "base/funknownimpl.h"
#include "base/tests/finisheswithin.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediabase.h"
#include "media/database/tests/fedmounts_testsupport.h"
#include "media/model/iattributerecord.h"
#include "media/model/iattributes.h"
#include "media/model/imediumcontainer.h"
#include "media/model/imediumfactory.h"
#include "media/model/nativefileaccess.h"
#include "media/model/pattributes.h"
#include "media/model/stdmedium.h"
#include "media/model/variantvalues.h"
#include "media/service/ivarnholdsetup.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/mediaregistrybusy.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/scanning/tests/scanningtestsupport.h"
#include "media/service/scanstates.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdprivate.h"
#include "media/service/varnholdstate.h"
#include "system/info/applicationpaths.h"
#include "system/platform/mounts_linux.h"
#include "system/platform/sysblock_linux.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

// The medium the test registry makes for a ".wav" file.
class WavMedium : public StdMedium
{
public:
    WavMedium() = default;
};

// A ".kit.wav" file: a medium holding two inner media, "Hit 1.wav" and "Hit 2.wav" below
// the file's path.
class KitMedium : public WavMedium, public IMediumContainer
{
public:
    explicit KitMedium(std::string file) : file(std::move(file)) {}
    tresult queryInterface(const FUID& id, void** object) override
    {
        return WavMedium::queryInterface(id, object);
    }
    uint32 addRef() override { return WavMedium::addRef(); }
    uint32 release() override { return WavMedium::release(); }

    IMedium* nextMedium(IPath2** path) override
    {
        if (handedOut == 2) return nullptr;
        FNPath* inner = FNPath::newFromUtf8(file + "/Hit " + std::to_string(++handedOut) + ".wav");
        auto* medium = new WavMedium;
        medium->getAttributes()->set("MediaType", FVariant("Audio"), 2);
        setMediumFilePath(medium, inner->asInterface());
        *path = inner->asInterface();
        return medium;
    }

protected:
    void* findInterface(const FUID& id) override
    {
        if (id == IMediumContainer::iid) return static_cast<IMediumContainer*>(this);
        return WavMedium::findInterface(id);
    }

private:
    const std::string file;
    int handedOut = 0;
};

// The host's media registry of the tests: it knows ".wav" and builds a medium for a
// ".wav" file it can open; for anything else it builds nothing and says another
// attempt would not help.
class WavRegistry : public FUnknownImpl::ImplementsImpl<IMediumFactory, IMediaRegistry>
{
public:
    IMedium* createMedium(IPath2* path, void*) override
    {
        bool retry = true;
        return createMediumForScan(path, retry);
    }
    int32 getFileTypeCount() override { return 1; }
    tresult getFileTypeInfo(int32 index, FileTypeInfo* info) override
    {
        if (index != 0 || !info) return kResultFalse;
        *info = FileTypeInfo{};
        std::strcpy(info->extension, "wav");
        std::strcpy(info->name, "Audio");
        return kResultOk;
    }
    int32 getBusyValue() override { return busy; }
    IMedium* createMediumForScan(IPath2* path, bool& retry) override
    {
        ++attempts;
        FNPath* native = FNPath::asNative(path);
        const bool wav = native && native->getName().endsWith(ConstString(u".wav"));
        FStream* stream = wav ? NativeFileAccess::current().openReadStream(native, 5) : nullptr;
        if (!stream)
        {
            if (native) native->release();
            if (clearsRetry) retry = false;
            return nullptr;
        }
        NativeFileAccess::current().closeStream(stream);
        const bool kit = native->getName().endsWith(ConstString(u".kit.wav"));
        WavMedium* medium = kit ? new KitMedium(native->nativeText()) : new WavMedium;
        native->release();
        medium->getAttributes()->set("MediaType", FVariant("Audio"), 2);
        return medium;
    }

    int32 busy = 0;
    bool clearsRetry = true;
    std::atomic<int32> attempts{0};
};

// The native file system with faults the test asks for: files that do not open,
// dates that cannot be read, and a listing that stops at an error after some entries.
class FaultyFileAccess : public NativeFileAccess
{
public:
    FaultyFileAccess() : previous(NativeFileAccess::replace(this)) {}
    ~FaultyFileAccess() override { NativeFileAccess::replace(previous); }

    FStream* openReadStream(FPath* path, int32 mode) override
    {
        const char16* closed = closedName.load();
        if (path && closed && path->getName().compare(ConstString(closed)) == 0) return nullptr;
        return NativeFileAccess::openReadStream(path, mode);
    }
    bool getItemInfo(FPath* path, CmTime& modified, CmTime& created, bool& writable, int64& size) override
    {
        if (datesFail) return false;
        return NativeFileAccess::getItemInfo(path, modified, created, writable, size);
    }
    FFileIterator* createIterator(FPath* folder, bool resolveAliases, bool skipTypeDetection) override;
    // The system's temporary folder is never shown; the cases' folders live below it.
    void getTemporaryFolder(FNPath& result) override
    {
        FNPath* elsewhere = FNPath::newFolderFromUtf8("/nonexistent-temporary");
        result.assign(*elsewhere);
        elsewhere->release();
    }

    std::atomic<const char16*> closedName = nullptr;
    std::atomic<bool> datesFail = false;
    // Only the listing of the folder of this name breaks: the scan states list the
    // folders above it too, and a broken listing there would change their states.
    std::atomic<const char16*> brokenListingName = nullptr;
    std::atomic<int32> listingStopsAfter = -1;

private:
    NativeFileAccess* previous;
};

// A listing that answers the first entries of the real one, then stops at an error.
class BrokenListing : public FFileIterator
{
public:
    BrokenListing(FFileIterator* real, int32 entries) : FFileIterator(nullptr), real(real), left(entries) {}
    ~BrokenListing() override { real->release(); }
    FPath* next() override { return left-- > 0 ? real->next() : nullptr; }
    bool listingFailed() const override { return true; }

private:
    FFileIterator* real;
    int32 left;
};

inline FFileIterator* FaultyFileAccess::createIterator(FPath* folder, bool resolveAliases,
                                                       bool skipTypeDetection)
{
    FFileIterator* real = NativeFileAccess::createIterator(folder, resolveAliases, skipTypeDetection);
    const char16* broken = brokenListingName.load();
    if (!real || listingStopsAfter < 0 || !folder || !broken || folder->getName().compare(ConstString(broken)) != 0)
        return real;
    return new BrokenListing(real, listingStopsAfter);
}

inline IMedium* makeStdMedium()
{
    return new WavMedium;
}

// The folder as the only mounted volume, on a removable disk of the test's own block
// folder; the tables before come back at the end.
class RemovableVolume
{
public:
    explicit RemovableVolume(const std::string& mountPoint)
    {
        const std::filesystem::path root(folder.path);
        std::filesystem::create_directories(root / "block" / "sdz");
        std::ofstream(root / "block" / "sdz" / "dev") << "8:160\n";
        std::ofstream(root / "block" / "sdz" / "removable") << "1\n";
        std::ofstream(root / "mountinfo")
            << "40 1 8:160 / " << mountPoint << " rw,relatime - vfat /dev/sdz rw\n";
        previousBlocks = FS::Platform::replaceSysBlockFolder((root / "block").string());
        previousTable = FS::Platform::replaceMountInfoFile((root / "mountinfo").string());
    }
    ~RemovableVolume()
    {
        FS::Platform::replaceMountInfoFile(previousTable);
        FS::Platform::replaceSysBlockFolder(previousBlocks);
    }
    RemovableVolume(const RemovableVolume&) = delete;
    RemovableVolume& operator=(const RemovableVolume&) = delete;

private:
    FS::Testing::TemporaryFolder folder;
    Core::String previousBlocks;
    Core::String previousTable;
};

// Starts the media service as the server runs it: a local database in the per-user
// folder ("VH_LOCAL_DB_SHARED" 0), the media attributes registered, the registry set,
// and the state driven to UserRuntime by its events. False, with the reason, when a
// step fails.
struct RunningService
{
    MediaBase* base = nullptr;
    ScanStates* states = nullptr;
    FileSystemCache* cache = nullptr;
};

inline bool startService(ILogWriter* log, IMediumFactory* registry, RunningService& service,
                         std::string& failure)
{
    System::setupApplicationPaths("Varnhold Test");
    VarnholdPrivate* facade = VarnholdInstance::instance();
    if (!facade)
    {
        failure = "no facade";
        return false;
    }
    VarnholdInstance::getSetup()->initialize(log);
    auto configuration = owned<IAttributes>(new PAttributes());
    configuration->set("VH_LOCAL_DB_SHARED", FVariant(int64{0}), 0);
    VarnholdInstance::getSetup()->setConfiguration(configuration);
    for (auto [id, type] : {std::pair{"MediaType", kAttributeText},
                            {"FileName", kAttributeText},
                            {"FileType", kAttributeText},
                            {"FileSize", kAttributeInteger},
                            {"FileDModified", kAttributeInteger},
                            {"FileDCreated", kAttributeInteger},
                            {"FileWriteProtect", kAttributeYesNo},
                            {"FileScanState", kAttributeText},
                            {"MediaRating", kAttributeInteger}})
    {
        if (facade->getAttributes()->findAttribute(id)) continue;
        const std::u16string name(id, id + std::strlen(id));
        if (facade->getAttributes()->_registerAttribute(id, name.c_str(), type, 2, 0, nullptr, nullptr) != 0)
        {
            failure = std::string("cannot register ") + id;
            return false;
        }
    }
    VarnholdInstance::getSetup()->setMediaRegistry(registry);
    IVarnholdState& machine = VarnholdState::instance();
    machine.onSetupDone();
    machine.onBackendSetupDone();
    service.base = facade->getMediaBase();
    service.states = facade->getScanStates();
    service.cache = facade->getFileSystemCache();
    if (!service.base || !service.states || !service.cache)
    {
        failure = "a component is missing";
        return false;
    }
    machine.onContentSetupDone();
    machine.tryNext();
    if (!machine.isActive()) failure = "the service is not active";
    return machine.isActive();
}

// Waits until the writer has nothing left; false when it still had after the time.
inline bool writerBecomesIdle(MediaBase* base, std::chrono::seconds limit)
{
    return Quelmarsh::Testing::becomesTrueWithin(limit, [&] { return base->writerQueueCount() == 0; });
}

} // namespace Quelmarsh::QmMedia::MediaService::Testing
