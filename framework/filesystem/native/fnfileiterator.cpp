#include "framework/filesystem/native/fnfileiterator.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "system/platform/dir_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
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

// The name in composed form; none when it is not valid UTF-8.
std::optional<String> composedName(const std::string& name)
{
    String text;
    if (!text.fromUTF8(name.c_str())) return std::nullopt;
    text.toWideString();
    text.normalize(ConstString::kNFC);
    return text;
}

std::string utf8Of(const String& text)
{
    String converted(text);
    converted.toMultiByte(kCP_Utf8);
    return converted.text8() ? converted.text8() : "";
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

void FNFileIterator::leaveOut(const std::string& name, std::string reason)
{
    if (position <= leftOutThrough) return;
    leftOutThrough = position;
    leftOut.push_back({name, std::move(reason)});
}

bool FNFileIterator::describe(const std::string& entryName)
{
    const std::optional<String> name = composedName(entryName);
    if (!name)
    {
        leaveOut(entryName, "its name is not valid UTF-8");
        return false;
    }
    // Paths hold composed names; another form on disk is not the file they would name.
    // An ASCII name is composed already.
    const bool ascii = std::all_of(entryName.begin(), entryName.end(), [](char c) { return (c & 0x80) == 0; });
    if (!ascii && utf8Of(*name) != entryName)
    {
        leaveOut(entryName, "its name is not in composed Unicode form (NFC)");
        return false;
    }
    item->setName(PathUnits::of(*name));
    const std::string text = item->nativeText();
    if (text.empty())
    {
        leaveOut(entryName, "its path is longer than " + std::to_string(kMaxPathLength - 2) + " characters");
        return false;
    }

    item->setHidden(false);
    item->setFileType(FFileType());
    struct stat status = {};
    struct stat linkStatus = {};
    const bool isLink = ::lstat(text.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode);
    if (::stat(text.c_str(), &status) != 0)
    {
        // A link whose target is missing is still a link; an entry gone meanwhile is
        // simply no longer there.
        if (!isLink)
        {
            if (errno != ENOENT) leaveOut(entryName, std::string("it cannot be examined: ") + std::strerror(errno));
            return false;
        }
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
    if (!name->isEmpty() && PathUnits::of(*name)[0] == u'.') item->setHidden(true);
    if (item->isFolder() && !item->isPackage() && FNFileSystem::isPackageFolder(text, *item))
        item->setKind(kPathPackage);
    if (!item->isFolder() || item->isPackage()) applyExtension(*item, *name);
    return true;
}

} // namespace Quelmarsh
