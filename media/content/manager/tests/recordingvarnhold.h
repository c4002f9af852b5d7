/*
 * Stands in for the media service and its file system observer, so that a test can read back what
 * was asked of them. The recorded calls become lines of text in one log shared by both objects,
 * which keeps watches and service calls in their true order. Import records go into a list of
 * their own, since they hold too much for a line. The paths are turned into text during the call,
 * so nothing recorded depends on a path object staying alive.
 */
#pragma once

#include "base/fstring.h"
#include "framework/filesystem/paths/ipath.h"
#include "media/service/ifilesysmonitor.h"
#include "media/service/ivarnhold.h"

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::Testing
{

// The UTF-8 text of a path interface; "(null)" for none.
inline std::string pathText(IPath* path)
{
    // The marker keeps a missing path apart from one whose text is empty, which gives "".
    if (!path) return "(null)";
    // Zeroed, so that a path that writes nothing into the buffer reads as an empty text.
    char16 buffer[IPath::kPathBufferUnits] = {};
    path->getFullText(buffer);
    String text(buffer);
    text.toMultiByte(kCP_Utf8);
    return text.isEmpty() ? "" : text.text8();
}

// One importMetaData call, its texts copied.
struct ImportedLibrary
{
    int32 versionMajor = 0;
    int32 versionMinor = 0;
    uint64 flags = 0;
    std::string guid, path, name, family, manufacturer, basePath, protocol;
    // What the progress showed when the call came.
    std::u16string progressText;
};

// Watches asked of the observer go into the service's log.
class RecordingObserver : public IFileSysMonitor
{
public:
    // The log belongs to the service that holds this observer as a member; only a reference is
    // kept here.
    explicit RecordingObserver(std::vector<std::string>& log) : log(log) {}

    tresult queryInterface(const FUID&, void**) override { return kNoInterface; }
    // Constant, since the observer lives and dies with its service and must not be deleted by a
    // release.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void watchPath(IPath* path) override { log.push_back("watchPath " + pathText(path)); }
    void unWatchPath(IPath* path) override { log.push_back("unWatchPath " + pathText(path)); }
    // Listeners are refused and not kept, so no file event ever comes back from this observer.
    bool registerPath(IFileSysListener*, IPath*, int32) override { return false; }
    bool removeRegistry(IFileSysListener*, IPath*) override { return false; }
    void addExcludeFilter(IPath*) override {}
    void removeExcludeFilter(IPath*) override {}
    bool containsExcludeFilter(IPath*) override { return false; }
    bool isPathExcluded(const char16*) override { return false; }

private:
    std::vector<std::string>& log;
};

// A media service that writes the calls the content manager makes into a log (the
// flags as 0 and 1) and keeps the import records. Everything else answers nothing.
class RecordingVarnhold : public IVarnhold
{
public:
    tresult queryInterface(const FUID&, void**) override { return kNoInterface; }
    // The test owns the service, so references are not counted and the object must outlive
    // whatever uses it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    void include(IPath* path, bool a, bool b, bool c, bool d, bool e, bool f) override
    {
        // The flags follow the path as one digit each, in the order of the parameters: with only a
        // and d set, the line ends in "100100".
        log.push_back("include " + pathText(path) + " " + bits({a, b, c, d, e, f}));
    }
    void remove(IPath* path, bool a, bool b) override
    {
        log.push_back("remove " + pathText(path) + " " + bits({a, b}));
    }
    void exclude(IPath* path, bool a, bool b) override
    {
        log.push_back("exclude " + pathText(path) + " " + bits({a, b}));
    }
    void neverHide(IPath* path) override { log.push_back("neverHide " + pathText(path)); }
    // With hasObserver cleared the answer is null, which lets a test take its caller through the
    // case of a service without an observer.
    IFileSysMonitor* getFileSysObserver() override { return hasObserver ? &observer : nullptr; }
    void importMetaData(const LibraryImportRecord& record) override
    {
        // A std::string must not be built from a null pointer. The marker also keeps a text that
        // was not given apart from an empty one.
        auto text = [](const char8* value) { return std::string(value ? value : "(null)"); };
        // The values go in by position and must follow the order of the fields in ImportedLibrary.
        // The seven texts share one type, so two of them swapped would still compile and show up
        // only as wrong values. The progress text is copied now, because the string behind the
        // pointer may change before the next import.
        ImportedLibrary library{record.versionMajor,
                                record.versionMinor,
                                record.metaDataUpdateFlags,
                                text(record.guid),
                                text(record.libraryPath),
                                text(record.libraryName),
                                text(record.libraryFamilyName),
                                text(record.libraryManfacturer),
                                text(record.libraryBasePath),
                                text(record.protocol),
                                progressText ? *progressText : std::u16string()};
        imported.push_back(library);
    }

    // Observers are not kept, so this service never calls one back.
    void addObserver(IVarnholdObserver*, const char8*) override {}
    void removeObserver(IVarnholdObserver*) override {}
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
    bool finishCommit(bool) override { return false; }
    // The setup never counts as done here, so code that waits for it through this service keeps
    // waiting.
    bool isFactorySetupDone() override { return false; }
    bool initialState() override { return false; }
    // The scan queries answer value-initialised states and leave the optional flag untouched.
    ScanState getScanState(IPath*, bool*) override { return ScanState{}; }
    void neverShow(IPath*) override {}
    ScanState getCombinedScanState(ITConstList<IPath>*) override { return ScanState{}; }
    ScanStateStat getScanStateStat(ITConstList<IPath>*) override { return ScanStateStat{}; }
    bool isBrowseable(IPath*, uint32) override { return false; }
    bool supportsScanning(IPath*) override { return false; }
    IMedium* lookupMedium(IPath*) override { return nullptr; }
    bool updateMedium(IMedium*) override { return false; }
    void upgradeDatabase() override {}
    bool externalDatabaseMounted(IPath*) override { return false; }
    bool externalDatabaseExist(IPath*) override { return false; }
    void moveToOfflineDatabase(IPath*) override {}
    // Reports failure without calling the receiver, so no value is ever delivered.
    bool collectValues(const char8*, ITConstList<IPath>*, IFilter*, bool, IMediaReceiver*, FUnknown*,
                       bool) override
    {
        return false;
    }
    // Neither partition call reports success, and neither leaves a line in the log.
    tresult createDatabasePartition(IPath*, bool) override { return kResultFalse; }
    tresult removeDatabasePartition(IPath*, bool, bool) override { return kResultFalse; }
    void addClient(uint64) override {}
    void removeClient(uint64) override {}
    void updateScanStatesFromDatabase(IPath*) override {}
    void triggerScanning(const ScanRequest&) override {}
    void triggerLookupAndScan(const ScanRequest&, int64, int64) override {}
    void escapeQuotes(IString*) override {}
    ITList<IMedium>* loadResultList(IBStream*) override { return nullptr; }

    // The observer below is bound to this very vector, so clearing it between two steps of a test
    // also clears the watch lines.
    std::vector<std::string> log;
    std::vector<ImportedLibrary> imported;
    bool hasObserver = true;
    RecordingObserver observer{log};
    // The progress text to note with each import; none when null.
    const std::u16string* progressText = nullptr;

private:
    // One digit for each value in the order given, so {true, false} becomes "10".
    static std::string bits(std::initializer_list<bool> values)
    {
        std::string text;
        for (bool value : values)
            text += value ? '1' : '0';
        return text;
    }
};

} // namespace Quelmarsh::QmMedia::Testing
