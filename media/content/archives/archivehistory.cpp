/*
 * Keeps the earlier installations of some content as an ordered list of reference-counted entries,
 * and moves that list to and from an XML document. The history puts its entries into an object
 * list, and each entry puts its version and folders under keys of its own. Reading replaces what
 * an object held before. The history holds one reference for each pointer in its vector, so the
 * methods that fill or empty the vector must keep the two in step.
 */
#include "media/content/archives/archivehistory.h"

#include "base/fstring.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "media/content/archives/replacefile.h"
#include "media/model/utf8strings.h"

#include <algorithm>

namespace Quelmarsh::QmMedia
{

MetaClass ArchiveHistoryEntry::metaClassRecord("ArchiveHistoryEntry", &createCmObject<ArchiveHistoryEntry>,
                                               nullptr, &CmObject::metaClassRecord);
MetaClass ArchiveHistory::metaClassRecord("ArchiveHistory", &createCmObject<ArchiveHistory>, nullptr,
                                          &CmObject::metaClassRecord);

namespace
{

// These texts are the stored format: writing and reading share them, so a changed key would no
// longer find the values in existing files.
constexpr const char8* kVersion = "version";
constexpr const char8* kPathList = "path-list";
constexpr const char8* kHistory = "history";

int32 signOf(int value)
{
    // std::string::compare promises only a sign, so a result such as -7 is folded to -1 to keep
    // the range that compare declares.
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Pairwise in order; the first difference decides, else a shorter list sorts first.
template <class T, class Compare>
int32 compareLists(const std::vector<T>& a, const std::vector<T>& b, Compare compare)
{
    // With {a, b} against {a, b, c} the two common items are equal, so the lengths decide: 2 < 3
    // gives -1.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (const int32 order = compare(a[i], b[i])) return order;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string utf8Of(String text)
{
    // The conversion works on the by-value copy, which leaves the caller's text alone. A null
    // result becomes "" because a std::string must not be built from null.
    makeUtf8(text);
    return text.text8() ? text.text8() : "";
}

} // namespace

int32 ArchiveHistoryEntry::compare(const CmObject* other) const
{
    if (!other || !other->isTypeOf(getFClassID(), true)) return -1;
    const auto* theirs = static_cast<const ArchiveHistoryEntry*>(other);
    // Versions are ordered as bytes, not as numbers: "10" sorts before "9" because '1' is less
    // than '9'.
    if (const int32 byVersion = signOf(version.compare(theirs->version))) return byVersion;
    return compareLists(folders, theirs->folders,
                        [](const std::string& a, const std::string& b) { return signOf(a.compare(b)); });
}

bool ArchiveHistoryEntry::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    attributes->setString(kVersion, version);
    // The folders are UTF-8; the list keeps them as UTF-16 so no code page touches them.
    for (const std::string& folder : folders)
        attributes->appendToStringList(kPathList,
                                       wideFromUtf8(folder.c_str(), int32(folder.size())).text16());
    return true;
}

bool ArchiveHistoryEntry::restoreAttributes(FAttributes* attributes)
{
    // Emptied before the null check, so an entry that is used again never mixes old folders with
    // the ones read, and a null list leaves it empty.
    folders.clear();
    version.clear();
    if (!attributes) return true;
    String text;
    if (attributes->getString(kVersion, text)) version = utf8Of(text);
    while (attributes->getNextListString(kPathList, text))
        folders.push_back(utf8Of(text));
    return true;
}

ArchiveHistory::ArchiveHistory(FPath* path)
{
    readFile(path, [this](FStream* stream) { return FXmlArchive::loadFromStream(stream, kXmlRoot, this); });
}

// Copying the vector copies only pointers. Both histories release them when they are destroyed, so
// the copy needs a reference of its own for each.
ArchiveHistory::ArchiveHistory(const ArchiveHistory& other) : CmObject(), entries(other.entries)
{
    for (ArchiveHistoryEntry* entry : entries)
        entry->addRef();
}

ArchiveHistory::~ArchiveHistory()
{
    clear();
}

ArchiveHistoryEntry* ArchiveHistory::at(int32 index) const
{
    return index >= 0 && index < count() ? entries[std::size_t(index)] : nullptr;
}

void ArchiveHistory::add(ArchiveHistoryEntry* entry)
{
    if (!entry) return;
    entry->addRef();
    entries.push_back(entry);
}

void ArchiveHistory::clear()
{
    for (ArchiveHistoryEntry* entry : entries)
        entry->release();
    // The pointers must go once their references are given up; otherwise the destructor, which
    // calls this again, would release them twice.
    entries.clear();
}

bool ArchiveHistory::saveFile(FPath* path)
{
    return replaceFile(path, [this](FStream* stream)
                       { return FXmlArchive::saveObjectToStream(stream, kXmlRoot, this); });
}

int32 ArchiveHistory::compare(const CmObject* other) const
{
    if (!other || !other->isTypeOf(getFClassID(), true)) return -1;
    // Entries are compared by content, so two histories with different entry objects are equal
    // when versions and folders match.
    return compareLists(entries, static_cast<const ArchiveHistory*>(other)->entries,
                        [](const ArchiveHistoryEntry* a, const ArchiveHistoryEntry* b)
                        { return a->compare(b); });
}

bool ArchiveHistory::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    for (ArchiveHistoryEntry* entry : entries)
    {
        // The list takes over a reference of its own.
        entry->addRef();
        if (!attributes->addToObjectList(kHistory, entry, true)) entry->release();
    }
    return true;
}

bool ArchiveHistory::restoreAttributes(FAttributes* attributes)
{
    clear();
    if (!attributes) return true;
    // The first object that is no entry ends the reading; what came before stays.
    while (CmObject* object = attributes->getNextListObject(kHistory, ArchiveHistoryEntry::getFClassID()))
    {
        // Stored without addRef, unlike in add: the reference that comes with the object becomes
        // the history's and is given up in clear.
        entries.push_back(static_cast<ArchiveHistoryEntry*>(object));
    }
    return true;
}

} // namespace Quelmarsh::QmMedia
