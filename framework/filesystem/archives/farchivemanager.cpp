/*
 * Keeps a table of archives by key and turns archive URLs into the file systems that serve them. A
 * lookup cuts the key out of the path with the ArchiveUrls helpers, finds the entry under the
 * lock, opens it if it is deferred and hands out a counted reference; an unknown "vfs" key goes
 * through the plug-in catalog and is registered on the way. Registering a key again raises a use
 * count, which unregisterArchiveWithId and closeRemovable consult before they drop an entry. The
 * URL services at the end work on paths and texts alone and need neither the entries nor the lock.
 */
#include "framework/filesystem/archives/farchivemanager.h"

#include "cm/cmcontainer.h"
#include "framework/filesystem/archives/archiveurls.h"
#include "framework/filesystem/archives/ffileiteratorurlwrapper.h"
#include "framework/filesystem/archives/ffilesystemadapter.h"
#include "framework/filesystem/archives/fremovablefilesystem.h"
#include "framework/filesystem/archives/registryvfscatalog.h"
#include "framework/filesystem/native/ffilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/streams/filearchive/ffilearchive.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Quelmarsh
{

using namespace ArchiveUrls;

namespace
{

constexpr char16 kVfsScheme[] = u"vfs";
constexpr char16 kSchemeSeparator[] = u"://";

std::mutex instanceLock;
FArchiveManager* theInstance = nullptr;

// Registration stores keys in this form, so the upper-case try in entryOf finds "ab12" under
// "AB12".
String upperCased(const String& text)
{
    String result(text);
    result.toWideString();
    result.toUpper();
    return result;
}

bool sameText(const String& a, const String& b, ConstString::CompareMode mode)
{
    // An empty string equals only another empty one; compare is reached only when both hold text.
    if (a.isEmpty() || b.isEmpty()) return a.isEmpty() && b.isEmpty();
    return a.compare(b, mode) == 0;
}

bool isVfs(const String& scheme)
{
    return sameText(scheme, String(kVfsScheme), ConstString::kCaseSensitive);
}

using Dictionary = THashDictionary<String, ArchiveEntry*>;

// The entries as they are now, so that a walk may remove the one at hand.
std::vector<ArchiveEntry*> entriesOf(Dictionary& entries)
{
    // Bare pointers without references: each stays good only while its entry stays registered.
    std::vector<ArchiveEntry*> all;
    std::unique_ptr<Dictionary::Iterator> walk(entries.newIterator());
    while (!walk->done())
        all.push_back(walk->next().value);
    return all;
}

FNPath* rootPathOf(const ArchiveEntry& entry)
{
    String text(entry.getScheme());
    text.toWideString();
    text.append(kSchemeSeparator).append(entry.getKey());
    return FNPath::fromNativePath(PathUnits::of(text), kPathFolder);
}

} // namespace

// Entries

ArchiveEntry::ArchiveEntry(const String& entryScheme, const String& entryKey, FFileSystem* system,
                           ArchiveOpener entryOpener)
    : scheme(entryScheme), key(entryKey), opener(std::move(entryOpener))
{
    scheme.toWideString();
    key.toWideString();
    // The member initializer has already made fileSystem null, so this only takes a reference and
    // releases nothing.
    setFileSystem(system);
}

// The copy takes its own reference on the file system and carries the use count along, but is not
// entered in a table.
ArchiveEntry::ArchiveEntry(const ArchiveEntry& other)
    : CmObject(), scheme(other.scheme), key(other.key), useCount(other.useCount), opener(other.opener)
{
    setFileSystem(other.fileSystem);
}

ArchiveEntry::~ArchiveEntry()
{
    setFileSystem(nullptr);
}

void ArchiveEntry::setFileSystem(FFileSystem* system)
{
    // Taken before the old reference is dropped, so setting the same system again cannot destroy
    // it in between.
    if (system) system->addRef();
    if (fileSystem) fileSystem->release();
    fileSystem = system;
}

// The process-wide manager

FArchiveManager* FArchiveManager::instance()
{
    // Check and creation share the lock, so two threads that ask first get the same manager. The
    // answer carries no reference for the caller.
    std::lock_guard guard(instanceLock);
    if (!theInstance) theInstance = new FArchiveManager;
    return theInstance;
}

void FArchiveManager::releaseInstance()
{
    FArchiveManager* released = nullptr;
    {
        std::lock_guard guard(instanceLock);
        released = std::exchange(theInstance, nullptr);
    }
    // Released outside instanceLock: the destructor lets go of entries and their file systems, and
    // code run by that could call instance(), which would deadlock on this non-recursive mutex.
    if (released) released->release();
}

FArchiveManager::FArchiveManager() = default;

FArchiveManager::~FArchiveManager()
{
    // The table owns one reference on each entry but stores plain pointers, so they are released
    // by hand.
    for (ArchiveEntry* entry : entriesOf(entries))
        entry->release();
    entries.removeAll();
}

// Registration

bool FArchiveManager::addEntry(ArchiveEntry* entry)
{
    Base::Thread::FGuard guard(lock);
    // The key alone decides, whatever the scheme. The new entry is dropped and the first one keeps
    // its scheme, file system and opener; two registrations leave one entry with a useCount of 2.
    if (ArchiveEntry* known = entries.valueOf(entry->getKey()))
    {
        ++known->useCount;
        entry->release();
        return true;
    }
    return entries.add(entry->getKey(), entry);
}

void FArchiveManager::removeEntry(ArchiveEntry* entry)
{
    // The table lets go first, because the key passed to remove lives inside the entry and could
    // dangle after the release.
    entries.remove(entry->getKey());
    entry->release();
}

bool FArchiveManager::registerArchive(FFileSystem* fileSystem, const String& scheme, const String& key)
{
    if (!fileSystem || scheme.isEmpty() || key.isEmpty()) return false;
    // The empty opener makes unloadArchive refuse this entry, since nothing could bring its file
    // system back.
    return addEntry(new ArchiveEntry(scheme, upperCased(key), fileSystem, {}));
}

bool FArchiveManager::registerArchiveWithId(FFileSystem* fileSystem, const String& scheme, const FUID& id)
{
    if (!id.isValid()) return false;
    // Room for 32 hex digits and the terminating zero.
    char8 text[33] = {};
    id.toString(text);
    return registerArchive(fileSystem, scheme, String(text));
}

bool FArchiveManager::registerArchiveOpener(ArchiveOpener opener, const String& scheme, const String& key)
{
    if (!opener || scheme.isEmpty() || key.isEmpty()) return false;
    // Starts without a file system; resolve calls the opener when it is asked to open and stores
    // the answer in the entry.
    return addEntry(new ArchiveEntry(scheme, upperCased(key), nullptr, std::move(opener)));
}

bool FArchiveManager::unregisterArchive(const String& scheme, const String& key, bool force)
{
    String text(key);
    FUID id;
    // The key must parse as an id, so an archive registered under a file path, as "vfs" ones are,
    // cannot be removed this way; unregisterFileSystem can do it. The conversion works on a copy
    // because it changes the string.
    if (text.isEmpty() || !text.toMultiByte(kCP_Utf8) || !id.fromString(text.text8())) return false;
    return unregisterArchiveWithId(scheme, id, force);
}

bool FArchiveManager::unregisterArchiveWithId(const String& scheme, const FUID& id, bool force)
{
    char8 hex[33] = {};
    id.toString(hex);
    const String key(hex);
    Base::Thread::FGuard guard(lock);
    for (ArchiveEntry* entry : entriesOf(entries))
    {
        if (!sameText(entry->getKey(), key, ConstString::kCaseInsensitive) ||
            !sameText(entry->getScheme(), scheme, ConstString::kCaseSensitive))
            continue;
        // After three registrations, two unforced calls lower the count to 2 and then 1 and answer
        // false; the third removes the entry and answers true. With force the first call removes
        // it.
        if (entry->useCount >= 2 && !force)
        {
            --entry->useCount;
            return false;
        }
        removeEntry(entry);
        return true;
    }
    return false;
}

bool FArchiveManager::unregisterFileSystem(FFileSystem* fileSystem)
{
    Base::Thread::FGuard guard(lock);
    // Removes the first entry that holds this system, whatever its use count. The null test keeps
    // a null argument from matching deferred entries that are not opened yet.
    for (ArchiveEntry* entry : entriesOf(entries))
        if (fileSystem && entry->getFileSystem() == fileSystem)
        {
            removeEntry(entry);
            return true;
        }
    return false;
}

bool FArchiveManager::unloadArchive(const String& key)
{
    Base::Thread::FGuard guard(lock);
    // Looked up exactly as given, without the other cases entryOf tries.
    ArchiveEntry* entry = key.isEmpty() ? nullptr : entries.valueOf(key);
    if (!entry) return false;
    if (!entry->getFileSystem()) return true;
    if (!entry->getOpener()) return false;
    // Drops only the entry's reference; callers that got the system from resolve keep theirs.
    entry->setFileSystem(nullptr);
    return true;
}

bool FArchiveManager::reopenArchive(const String& key)
{
    Base::Thread::FGuard guard(lock);
    ArchiveEntry* entry = entryOf(key);
    FFileSystem* system = entry ? entry->getFileSystem() : nullptr;
    // The cast below relies on this type test.
    if (!system || !system->isTypeOf(FFileArchive::getFClassID(), true)) return false;
    auto* archiveFile = static_cast<FFileArchive*>(system);
    if (!archiveFile->isOpen()) return false;
    // The same object is closed and opened, so references handed out earlier stay valid.
    archiveFile->close();
    return archiveFile->open();
}

void FArchiveManager::closeRemovable()
{
    Base::Thread::FGuard guard(lock);
    // Removing one file system may free another, for instance by ending a stream it held there, so
    // passes repeat until one removes nothing.
    for (bool removed = true; removed;)
    {
        removed = false;
        for (ArchiveEntry* entry : entriesOf(entries))
        {
            FFileSystem* system = entry->getFileSystem();
            if (!system || !system->isTypeOf(FRemovableFileSystem::getFClassID(), true)) continue;
            auto* removable = static_cast<FRemovableFileSystem*>(system);
            if (entry->useCount > 1 || removable->getOpenStreams() >= 1) continue;
            // Must come before removeEntry, which may drop the last reference to the file system.
            removable->unmount();
            removeEntry(entry);
            removed = true;
        }
    }
}

// Lookup

ArchiveEntry* FArchiveManager::entryOf(const String& key)
{
    // Callers hold the lock. With "AB12" stored, "ab12" misses as given and is found by the
    // upper-case try.
    if (key.isEmpty()) return nullptr;
    if (ArchiveEntry* entry = entries.valueOf(key)) return entry;
    String wide(key);
    wide.toWideString();
    wide.toUpper();
    if (ArchiveEntry* entry = entries.valueOf(wide)) return entry;
    wide.toLower();
    return entries.valueOf(wide);
}

ArchiveEntry* FArchiveManager::findEntry(const String& key)
{
    Base::Thread::FGuard guard(lock);
    return entryOf(key);
}

bool FArchiveManager::isRegistered(const String& key)
{
    return findEntry(key) != nullptr;
}

bool FArchiveManager::isRegisteredUrl(FPath* path)
{
    String key;
    return getArchiveKey(path, key) && isRegistered(key);
}

bool FArchiveManager::isRegisteredText(const String& text)
{
    const std::u16string units = unitsOf(text);
    const size_t start = separatorEnd(units, kSchemeSeparator);
    if (start == std::u16string::npos) return false;
    const size_t end = units.find(u'/', start);
    const std::u16string key = units.substr(start, end == std::u16string::npos ? end : end - start);
    return !key.empty() && isRegistered(textOf(key));
}

FFileSystem* FArchiveManager::resolve(FPath* path, bool open)
{
    std::u16string key;
    std::u16string scheme;
    if (!keyOfPath(path, key)) return nullptr;
    schemeOfPath(path, scheme);
    Base::Thread::FGuard guard(lock);
    if (ArchiveEntry* entry = entryOf(textOf(key)))
    {
        // Runs with the lock held, which is recursive so that the opener may call the manager. If
        // it answers null, the entry stays unopened and the next opening resolve tries again.
        if (!entry->getFileSystem() && open && entry->getOpener()) entry->setFileSystem(entry->getOpener()());
        FFileSystem* system = entry->getFileSystem();
        // Counted while still locked, so an unload on another thread cannot destroy the system
        // before the caller has it.
        if (system) system->addRef();
        return system;
    }
    // An unregistered "vfs" archive is opened here even when open is false.
    return scheme == kVfsScheme ? openVfsArchive(textOf(key)) : nullptr;
}

FFileSystem* FArchiveManager::openVfsArchive(const String& key)
{
    RegistryVfsCatalog processCatalog;
    // The key is the archive's own file path and is opened in the case given; only the
    // registration upper-cases it.
    FNPath* archiveFile = FNPath::fromNativePath(PathUnits::of(key), kPathFile);
    FFileSystemAdapter* adapter =
        FFileSystemAdapter::open(archiveFile, pluginCatalog ? *pluginCatalog : processCatalog);
    archiveFile->release();
    if (!adapter) return nullptr;
    registerArchive(adapter, String(kVfsScheme), key);
    // The entry holds its own reference; the one made here goes to the caller.
    return adapter;
}

void FArchiveManager::setPluginCatalog(VfsPluginCatalog* catalog)
{
    Base::Thread::FGuard guard(lock);
    pluginCatalog = catalog;
}

FFileIterator* FArchiveManager::createIterator(FPath* folder, bool skipTypeDetection)
{
    // Held across resolve and the second lookup, so the entry cannot be removed between them.
    Base::Thread::FGuard guard(lock);
    FFileSystem* system = resolve(folder, true);
    if (!system) return nullptr;
    FFileIterator* iterator = nullptr;
    FPath* inner = innerPath(folder);
    std::u16string key;
    keyOfPath(folder, key);
    ArchiveEntry* entry = entryOf(textOf(key));
    if (inner && entry)
    {
        if (isVfs(entry->getScheme()))
            iterator = system->createIterator(inner, true, skipTypeDetection);
        else
        {
            String prefix(entry->getScheme());
            prefix.toWideString();
            prefix.append(kSchemeSeparator).append(entry->getKey());
            iterator = new FFileIteratorUrlWrapper(prefix, system, inner, skipTypeDetection);
        }
    }
    if (inner) inner->release();
    system->release();
    return iterator;
}

FNPath* FArchiveManager::findArchivePath(const String& key)
{
    Base::Thread::FGuard guard(lock);
    ArchiveEntry* entry = entryOf(key);
    return entry ? rootPathOf(*entry) : nullptr;
}

void FArchiveManager::listRoots(CmContainer* list)
{
    if (!list) return;
    Base::Thread::FGuard guard(lock);
    for (ArchiveEntry* entry : entriesOf(entries))
        if (!isVfs(entry->getScheme())) list->add(rootPathOf(*entry));
}

bool FArchiveManager::answerFor(FPath* path)
{
    // Asking opens a deferred archive.
    FFileSystem* system = resolve(path, true);
    if (!system) return false;
    const bool answer = system->reservedPathQuery(path);
    system->release();
    return answer;
}

// URL services

bool FArchiveManager::getScheme(FPath* path, String& scheme)
{
    std::u16string found;
    // The output is written only on success; a failure leaves the caller's string as it was. The
    // services below do the same.
    if (!schemeOfPath(path, found)) return false;
    scheme = textOf(found);
    return true;
}

bool FArchiveManager::getArchiveKey(FPath* path, String& key)
{
    std::u16string found;
    if (!keyOfPath(path, found)) return false;
    key = textOf(found);
    return true;
}

bool FArchiveManager::extractArchiveKey(const String& text, String& key, const String& separator)
{
    std::u16string found;
    if (!keyOfText(unitsOf(text), found, unitsOf(separator))) return false;
    key = textOf(found);
    return true;
}

bool FArchiveManager::archiveRoot(FPath* path, String& root)
{
    std::u16string scheme;
    std::u16string key;
    if (!schemeOfPath(path, scheme) || !keyOfPath(path, key)) return false;
    root = textOf(rootOf(scheme, key, kSchemeSeparator));
    return true;
}

bool FArchiveManager::archiveRootOfText(const String& text, String& root, const String& separator)
{
    const std::u16string units = unitsOf(text);
    const std::u16string between = unitsOf(separator);
    const size_t at = between.empty() ? std::u16string::npos : units.find(between);
    std::u16string key;
    // A separator at index 0 leaves no scheme, so such a text has no root.
    if (at == std::u16string::npos || at == 0 || !keyOfText(units, key, between)) return false;
    root = textOf(rootOf(units.substr(0, at), key, between));
    return true;
}

bool FArchiveManager::isArchiveRoot(FPath* path)
{
    FPath* plain = toPlainPath(path);
    if (!plain) return false;
    const bool root = isRootText(fullTextOf(*plain));
    plain->release();
    return root;
}

bool FArchiveManager::isArchiveRootText(const String& text)
{
    return isRootText(unitsOf(text));
}

bool FArchiveManager::isArchivePath(const FPath* path)
{
    return path && !path->getFolder().isEmpty() && hasArchivePrefix(unitsOf(path->getFolder()));
}

bool FArchiveManager::isArchiveUrl(const char16* text)
{
    // Null is caught first, because a string must not be built from a null pointer.
    return text && hasArchivePrefix(text);
}

bool FArchiveManager::canDescend(FPath* path)
{
    if (!path) return true;
    // Decided before the name is looked at, so the extension does not matter for "vfs" paths.
    if (fullTextOf(*path).starts_with(u"vfs:")) return true;
    const std::u16string name = unitsOf(path->getName());
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos) return true;
    const std::u16string extension = name.substr(dot + 1);
    // Only the part after the last dot counts, compared exactly: "take.mxf" is refused, while
    // "take.mxf.zip" and a name without a dot are accepted.
    return extension != u"aaf" && extension != u"mxf";
}

bool FArchiveManager::replaceArchiveKey(FPath* path, const String& newKey)
{
    std::u16string key;
    if (!path || !keyOfPath(path, key)) return false;
    std::u16string folder = unitsOf(path->getFolder());
    // keyOfPath upper-cases most keys while the folder keeps its own spelling, so the search must
    // ignore case.
    const size_t at = findNoCase(folder, key);
    if (at == std::u16string::npos) return false;
    folder.replace(at, key.size(), unitsOf(newKey));
    path->setFolder(folder.c_str());
    return true;
}

FPath* FArchiveManager::innerPath(FPath* path)
{
    return innerPathOf(path);
}

} // namespace Quelmarsh
