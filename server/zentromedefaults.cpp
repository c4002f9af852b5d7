/*
 * Holds the server's settings in memory and moves them to and from an XML file. load and save hand
 * this object to FXmlArchive, and restoreAttributes and storeAttributes translate between the
 * fields and named attributes. Those take the lock again under load and save, so it has to be
 * recursive. Readers get copies made under the same lock.
 */
#include "server/zentromedefaults.h"

#include "cm/cmstring.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"

#include <sys/stat.h>

namespace Quelmarsh::Zentrome
{

using Base::Thread::FGuard;

MetaClass ZentromeDefaults::metaClassRecord("ZentromeDefaults", &createCmObject<ZentromeDefaults>, nullptr,
                                            &CmObject::metaClassRecord);

namespace
{

// These names tie storeAttributes to restoreAttributes. After changing one, the setting is no
// longer found in files already written.
constexpr const char8* kFilterStrategyKey = "FilterStrategy";
constexpr const char8* kClientListKey = "ClientList";
constexpr const char8* kClientFilterBlockListKey = "ClientFilterBlockList";
constexpr const char8* kVersionKey = "Version";
constexpr const char8* kShutdownStalledKey = "shutdownWhenLastClientStalled";

// Compares in 64 bits before narrowing, so a huge value cannot wrap into the range: 3 stays 3,
// while 4, -1 and 4294967297 all become 0. A stored 0 needs no test, being the fallback itself.
int32 validStrategy(int64 value)
{
    return value >= ZentromeDefaults::kMediaId && value <= ZentromeDefaults::kUrlsGlob
               ? static_cast<int32>(value)
               : ZentromeDefaults::kVolumeId;
}

void storeTexts(FAttributes& attributes, const char8* name, const CmArray& list)
{
    for (int32 i = 0; i < list.getCount(); ++i)
    {
        // Widens a copy, so the entry in the list keeps its form.
        String text(*static_cast<CmString*>(list.at(i)));
        text.toWideString();
        // An empty name is written as an empty text rather than skipped, so the stored list keeps
        // its length.
        attributes.appendToStringList(name, text.isEmpty() ? u"" : text.text16(), true);
    }
}

void restoreTexts(FAttributes& attributes, const char8* name, CmArray& list)
{
    // Emptied first, so loading again replaces the names instead of adding them a second time.
    list.removeAll();
    String text;
    while (attributes.getNextListString(name, text))
        list.add(new CmString(text));
}

// Makes new strings because both lists own their entries; copying the pointers would leave two
// owners for one reference.
void copyTexts(const CmArray& source, CmArray& target)
{
    target.removeAll();
    for (int32 i = 0; i < source.getCount(); ++i)
        target.add(new CmString(static_cast<const String&>(*static_cast<CmString*>(source.at(i)))));
}

} // namespace

ZentromeDefaults& ZentromeDefaults::instance()
{
    // Never released: the settings outlive every thread that reads them.
    static ZentromeDefaults* const defaults = new ZentromeDefaults;
    return *defaults;
}

ZentromeDefaults::ZentromeDefaults()
{
    // The lists own what is added to them, so an entry must not be released by the code that added
    // it.
    clients.setOwnership(CmContainer::kOwned);
    filterBlockedClients.setOwnership(CmContainer::kOwned);
}

// Runs the default constructor first, so the lists own their entries before any are copied in.
// Only the source is locked, as no other thread can reach the new object yet; the lock itself is
// not copied.
ZentromeDefaults::ZentromeDefaults(const ZentromeDefaults& other) : ZentromeDefaults()
{
    FGuard guard(other.lock);
    strategy = other.strategy;
    timeOfFile = other.timeOfFile;
    copyTexts(other.clients, clients);
    copyTexts(other.filterBlockedClients, filterBlockedClients);
    storedVersion = other.storedVersion;
    shutdownStalled = other.shutdownStalled;
}

bool ZentromeDefaults::load()
{
    FGuard guard(lock);
    const bool loaded = FXmlArchive::loadFile(kFileName, kRootName, this);
    timeOfFile = fileTime(kFileName);
    return loaded;
}

bool ZentromeDefaults::save()
{
    FGuard guard(lock);
    const bool saved = FXmlArchive::saveFile(kFileName, kRootName, this, false);
    // Read again after writing, so the server's own save does not look like an outside change to
    // code comparing this time with the file's.
    timeOfFile = fileTime(kFileName);
    return saved;
}

// Counts whole seconds, so two writes within the same second give the same value.
int64 ZentromeDefaults::fileTime(const char16* fileName)
{
    FNPath* path = FXmlArchive::filePath(fileName);
    if (!path) return 0;
    // Copied out before the path is released, because stat needs the text afterwards.
    const std::string text = path->nativeText();
    path->release();
    struct stat status = {};
    if (text.empty() || ::stat(text.c_str(), &status) != 0) return 0;
    return static_cast<int64>(status.st_mtim.tv_sec);
}

bool ZentromeDefaults::isClientFilterAllowed(const String& clientName) const
{
    CmString key(clientName);
    FGuard guard(lock);
    // A negative index means the name is not listed, so an empty block list allows every client.
    return filterBlockedClients.indexOfEqual(&key) < 0;
}

void ZentromeDefaults::addClient(const String& clientName)
{
    // Serves first as the search key. A new name passes to the owning list; for a listed one the
    // entry is released here, or it would leak.
    auto* entry = new CmString(clientName);
    FGuard guard(lock);
    if (clients.indexOfEqual(entry) >= 0)
        entry->release();
    else
        clients.add(entry);
}

int32 ZentromeDefaults::filterStrategy() const
{
    FGuard guard(lock);
    return strategy;
}

int64 ZentromeDefaults::fileTime() const
{
    FGuard guard(lock);
    return timeOfFile;
}

// Takes no lock itself: the caller must hold it until the copy is complete. Entries are cast
// unchecked, so the list may hold nothing but CmString.
std::vector<String> ZentromeDefaults::textsOf(const CmArray& list)
{
    std::vector<String> texts;
    for (int32 i = 0; i < list.getCount(); ++i)
        texts.emplace_back(*static_cast<CmString*>(list.at(i)));
    return texts;
}

std::vector<String> ZentromeDefaults::clientList() const
{
    FGuard guard(lock);
    return textsOf(clients);
}

std::vector<String> ZentromeDefaults::clientFilterBlockList() const
{
    FGuard guard(lock);
    return textsOf(filterBlockedClients);
}

String ZentromeDefaults::version() const
{
    FGuard guard(lock);
    return storedVersion;
}

void ZentromeDefaults::setVersion(const String& text)
{
    FGuard guard(lock);
    storedVersion = text;
}

bool ZentromeDefaults::shutdownWhenLastClientStalled() const
{
    FGuard guard(lock);
    return shutdownStalled;
}

bool ZentromeDefaults::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    FGuard guard(lock);
    attributes->setInt(kFilterStrategyKey, validStrategy(strategy));
    storeTexts(*attributes, kClientListKey, clients);
    storeTexts(*attributes, kClientFilterBlockListKey, filterBlockedClients);
    attributes->setString(kVersionKey, storedVersion, true);
    attributes->setInt(kShutdownStalledKey, shutdownStalled ? 1 : 0);
    return true;
}

// Null attributes change nothing. Otherwise the strategy and both lists are always overwritten,
// whatever they held before.
bool ZentromeDefaults::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    FGuard guard(lock);
    // A missing key reads as kVolumeId, not as the default.
    int64 value = 0;
    attributes->getInt(kFilterStrategyKey, value);
    strategy = validStrategy(value);
    restoreTexts(*attributes, kClientFilterBlockListKey, filterBlockedClients);
    restoreTexts(*attributes, kClientListKey, clients);
    String text;
    // Unlike the strategy, a missing version or stalled flag keeps its current value; in a fresh
    // object that is an empty version and true.
    if (attributes->getString(kVersionKey, text)) storedVersion = text;
    bool flag = false;
    if (attributes->getBool(kShutdownStalledKey, flag)) shutdownStalled = flag;
    return true;
}

} // namespace Quelmarsh::Zentrome
