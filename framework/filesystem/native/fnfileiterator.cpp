#include "framework/filesystem/native/fnfileiterator.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "system/platform/dir_reader.h"

#include <memory>
#include <sys/stat.h>

namespace Quelmarsh
{

namespace
{

// Kinds worth reading: unknown (ask the status later), folders, files and links.
bool isListedType(mode_t typeBits)
{
    return typeBits == 0 || typeBits == S_IFDIR || typeBits == S_IFREG || typeBits == S_IFLNK;
}

String composedName(const std::string& name)
{
    String text;
    if (!text.fromUTF8(name.c_str())) text = String(name.c_str(), kCP_Default, -1, true);
    text.toWideString();
    text.normalize(ConstString::kNFC);
    return text;
}

// The text after the last '.' of the name becomes the type's extensions (lower-cased
// by the type); a name without one leaves the type alone.
void applyExtension(FNPath& item, const String& name)
{
    String units(name);
    const int32 dot = units.findPrev(-1, u'.');
    if (dot < 0 || dot + 1 >= units.length()) return;
    String extension;
    units.extract(extension, dot + 1);
    extension.toWideString();
    FFileType type(item.storedFileType());
    type.setDosType(PathUnits::of(extension));
    type.setUnixType(PathUnits::of(extension));
    item.setFileType(type);
}

} // namespace

FNFileIterator::FNFileIterator() : FFileIterator(nullptr), item(new FNPath(kPathFile)) {}

FNFileIterator::FNFileIterator(FPath* folder, bool, bool skipTypeDetection)
    : FFileIterator(folder), item(new FNPath(kPathFile)), skipTypeDetection(skipTypeDetection)
{
    FNPath* native =
        folder && folder->isTypeOf(FNPath::getFClassID(), true) ? static_cast<FNPath*>(folder) : nullptr;
    if (native)
    {
        // The item lives inside the listed folder; its name changes with every entry.
        FNPath* inside = FNPath::childOf(u"undefined", *native, kPathFile);
        item->assign(*inside);
        inside->release();
    }
    const std::string text = native ? native->nativeText() : std::string();
    if (text.empty()) return;

    int error = 0;
    std::unique_ptr<FS::Platform::IFolderListing> listing = FS::Platform::directoryReader().open(text, error);
    if (!listing)
    {
        entryCount = -1;
        failed = true;
        return;
    }
    FS::Platform::FolderRecord record;
    while (listing->next(record, error))
        if (isListedType(record.typeBits)) entries.push_back(record.name);
    failed = error != 0;
    entryCount = static_cast<int32>(entries.size());
}

FNFileIterator::~FNFileIterator()
{
    item->release();
}

FPath* FNFileIterator::current()
{
    for (; position <= entryCount; ++position)
    {
        const std::string& name = entries[size_t(position - 1)];
        if (name == "." || name == "..") continue;
        if (describe(name)) return item;
    }
    return nullptr;
}

FPath* FNFileIterator::next()
{
    FPath* answer = current();
    if (answer) ++position;
    return answer;
}

bool FNFileIterator::describe(const std::string& entryName)
{
    const String name = composedName(entryName);
    item->setName(PathUnits::of(name));
    const std::string text = item->nativeText();
    if (text.empty()) return false; // too long for the path limit

    item->setHidden(false);
    item->setFileType(FFileType());
    struct stat status = {};
    struct stat linkStatus = {};
    const bool isLink = ::lstat(text.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode);
    if (::stat(text.c_str(), &status) != 0)
    {
        // A link whose target is missing is still a link; anything else has gone.
        if (!isLink) return false;
        status = linkStatus;
        item->setKind(kPathLink);
    }
    else if (S_ISDIR(status.st_mode))
        item->setKind(kPathFolder);
    else if (S_ISREG(status.st_mode))
        item->setKind(kPathFile);
    else
        return false;
    if (isLink) item->setKind(kPathLink);
    item->setCachedSize(static_cast<int32>(static_cast<uint32>(status.st_size)));

    if (!skipTypeDetection) item->determineFileType(false);
    if (!name.isEmpty() && PathUnits::of(name)[0] == u'.') item->setHidden(true);
    if (item->isFolder() && !item->isPackage() && FNFileSystem::isPackageFolder(text, *item))
        item->setKind(kPathPackage);
    if (!item->isFolder() || item->isPackage()) applyExtension(*item, name);
    return true;
}

} // namespace Quelmarsh
