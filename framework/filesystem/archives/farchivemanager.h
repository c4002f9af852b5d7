#pragma once

#include "base/flock.h"
#include "base/fstring.h"
#include "base/thashdictionary.h"
#include "cm/cmobject.h"

#include <functional>

namespace Quelmarsh
{

class CmContainer;
class FFileIterator;
class FFileSystem;
class FNPath;
class FPath;
class VfsPluginCatalog;

// Makes the file system of a deferred archive on first use; the entry takes a
// reference of its own (the answer is not a new one). Null when it cannot.
using ArchiveOpener = std::function<FFileSystem*()>;

// One registered archive: its scheme, its key (upper case), its file system (one
// reference, null while a deferred archive is not opened) and how often it was
// registered.
class ArchiveEntry : public CmObject
{
public:
    QM_DECLARE_CLASS(ArchiveEntry, CmObject)

    ArchiveEntry(const String& scheme, const String& key, FFileSystem* fileSystem, ArchiveOpener opener);
    ArchiveEntry(const ArchiveEntry& other);
    ~ArchiveEntry() override;
    ArchiveEntry& operator=(const ArchiveEntry&) = delete;
    ArchiveEntry* clone() const override { return new ArchiveEntry(*this); }

    const String& getScheme() const { return scheme; }
    const String& getKey() const { return key; }
    FFileSystem* getFileSystem() const { return fileSystem; }
    // Takes a reference of its own; null drops the one held.
    void setFileSystem(FFileSystem* system);
    int32 getUseCount() const { return useCount; }
    const ArchiveOpener& getOpener() const { return opener; }

private:
    friend class FArchiveManager;

    String scheme;
    String key;
    FFileSystem* fileSystem = nullptr;
    int32 useCount = 1;
    ArchiveOpener opener;
};

// Lets the program address the contents of archives as paths. Each open archive is
// registered once under a key; archive URLs name the key and a path inside:
//   scheme://KEY/inner/path                  (content archives, KEY in upper case)
//   vfs://archive-file-path//inner/path       (archive files read by plug-ins)
// "file://" paths are no archives.
//
// The URL services are class functions. Everything that touches the registered
// entries holds the manager's recursive lock, so an opener may call back into the
// manager. resolve answers a counted reference the caller releases.
class FArchiveManager : public CmObject
{
public:
    QM_DECLARE_CLASS(FArchiveManager, CmObject)

    // The process-wide manager, made on first use; releaseInstance drops it, and the
    // next call makes a new, empty one.
    static FArchiveManager* instance();
    static void releaseInstance();

    FArchiveManager();
    ~FArchiveManager() override;
    FArchiveManager* clone() const override { return nullptr; }

    // A key registered again only counts one more use (its first file system stays).
    // False for an empty scheme or key or without a file system.
    bool registerArchive(FFileSystem* fileSystem, const String& scheme, const String& key);
    // The key is the id's 32 upper-case hex digits; the id must be valid.
    bool registerArchiveWithId(FFileSystem* fileSystem, const String& scheme, const FUID& id);
    // Opened on first use (resolve or createIterator with opening).
    bool registerArchiveOpener(ArchiveOpener opener, const String& scheme, const String& key);
    // The key must be 32 hex digits.
    bool unregisterArchive(const String& scheme, const String& key, bool force);
    // The first entry whose key is the id (any case) and whose scheme matches exactly:
    // used more than once and not forced, one use less and false; else removed, true.
    bool unregisterArchiveWithId(const String& scheme, const FUID& id, bool force);
    bool unregisterFileSystem(FFileSystem* fileSystem);
    // A deferred archive gives up its file system until its next use (true); one
    // without a file system answers true, one without an opener false.
    bool unloadArchive(const String& key);
    // An open archive file of the entry is closed and opened again, so that it reads
    // the file anew; anything else is left alone. False when nothing was reopened.
    bool reopenArchive(const String& key);
    // Closes the archives of removable file systems that nobody uses (used once, no
    // stream open), telling each first, until a pass closes nothing more.
    void closeRemovable();

    // The entry under the key as it is, in upper case, or in lower case; null for an
    // empty key. Valid while it stays registered.
    ArchiveEntry* findEntry(const String& key);
    bool isRegistered(const String& key);
    bool isRegisteredUrl(FPath* path);
    bool isRegisteredText(const String& text);
    // The file system of the archive that holds the path (opened on demand when open
    // is set; a "vfs" archive file is opened through the plug-ins and registered), as
    // a new reference for the caller; null when there is none.
    FFileSystem* resolve(FPath* path, bool open);
    // A listing of a folder inside an archive whose items are archive URLs again (for
    // "vfs" archives, the plug-in's own); null when there is none.
    FFileIterator* createIterator(FPath* folder, bool skipTypeDetection);
    // A new folder path scheme://KEY of a registered key, or null.
    FNPath* findArchivePath(const String& key);
    // Appends a new folder path scheme://KEY for every archive but the "vfs" ones.
    void listRoots(CmContainer* list);
    // The archive's answer to reservedPathQuery; false when the path resolves to none.
    bool answerFor(FPath* path);

    // The catalog "vfs" archive files are opened with: the process registry's classes of
    // category "VirtualFileSystem" unless another was set. Not owned; null restores it.
    void setPluginCatalog(VfsPluginCatalog* catalog);

    // URL services.
    static bool getScheme(FPath* path, String& scheme);
    static bool getArchiveKey(FPath* path, String& key);
    static bool extractArchiveKey(const String& text, String& key, const String& separator = String(u"://"));
    static bool archiveRoot(FPath* path, String& root);
    static bool archiveRootOfText(const String& text, String& root, const String& separator = String(u"://"));
    static bool isArchiveRoot(FPath* path);
    static bool isArchiveRootText(const String& text);
    static bool isArchivePath(const FPath* path);
    static bool isArchiveUrl(const char16* text);
    static bool canDescend(FPath* path);
    static bool replaceArchiveKey(FPath* path, const String& newKey);
    // A new path for the path inside its archive (the whole URL for "vfs"), or null.
    static FPath* innerPath(FPath* path);

private:
    ArchiveEntry* entryOf(const String& key);
    bool addEntry(ArchiveEntry* entry);
    void removeEntry(ArchiveEntry* entry);
    FFileSystem* openVfsArchive(const String& key);

    THashDictionary<String, ArchiveEntry*> entries{10};
    Base::Thread::FLock lock{"FArchiveManager"};
    VfsPluginCatalog* pluginCatalog = nullptr;
};

// A new reference to a plain path: a URL becomes a path whose name is its whole
// percent-decoded text; any other path is answered itself. Null for null.
FPath* toPlainPath(FPath* path);

} // namespace Quelmarsh
