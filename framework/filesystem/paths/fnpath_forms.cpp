/*
 * Writes a path to an archive or an attribute set, reads it back, and keeps name and file type in
 * step. Both readers bring older records to the current form: texts become wide, '\' becomes '/',
 * and a folder beside a name ends with '/'. The type is looked up by extension first and by
 * content second, after which the disk decides on package and hidden marks. applyTypeExtension
 * goes the other way and gives the name the extension of its type.
 */
#include "framework/filesystem/paths/fnpath.h"

#include "cm/cmstringstream.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"
#include "system/info/languages.h"
#include "system/info/preferredlanguage.h"

#include <sys/stat.h>

namespace Quelmarsh
{

namespace
{

// Versions 1 and 2 carry a folder text and version 0 a location record; restore reads any other
// number as a path without folder. A changed layout therefore needs a new number and its own
// branch there.
constexpr int32 kArchiveVersion = 2;
// "PathType" of the attribute form: 1 marks folder texts with '\' separators, 2
// those with '/'.
constexpr int32 kBackslashPaths = 1;
constexpr int32 kSlashPaths = 2;
// What an old location record of version 0 holds after the kind.
constexpr int32 kOldLocationBytes = 32;

bool endsWithSlash(const String& text)
{
    return !text.isEmpty() && PathUnits::of(text)[text.length() - 1] == u'/';
}

bool endsWith(const String& text, const char16* suffix)
{
    return ConstString(text).endsWith(ConstString(suffix), ConstString::kCaseInsensitive);
}

// A package is a ".bundle" or ".app" folder that holds a Contents folder.
bool isPackageFolder(const std::string& native, const String& name)
{
    // The name is tested first, ignoring case, so other items cost no disk access.
    if (!endsWith(name, u".bundle") && !endsWith(name, u".app")) return false;
    struct stat status = {};
    return ::stat((native + "/Contents").c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Folder texts of version 1 used '\'. Stored 8-bit under a Japanese system they are
// Shift-JIS, whose second bytes may be '\': the swap is made on the bytes, then the
// text is read in the system code page.
void readOldFolder(String& text)
{
    if (!text.isWideString() && System::getPreferredLanguage() == System::kJapanese)
    {
        text.replaceChars8("\\", '/');
        if (!text.toWideString(kCP_Default)) text.assign(u"");
        return;
    }
    // Conversion comes first here, since the swap below works on 16-bit units; a text that cannot
    // be converted becomes empty.
    if (!text.isWideString() && !text.toWideString(kCP_Default)) text.assign(u"");
    text.replaceChars16(u"\\", u'/');
}

} // namespace

bool FNPath::store(FArchive* archive)
{
    if (!archive || !archive->getStream()) return false;
    FStream& stream = *archive->getStream();
    // The order of this chain is the stored layout that restore reads back. The first failed write
    // ends it, and the status test catches what storing the file type reported to the archive.
    const bool written = writeStringToArchive(name, *archive) && fileType.store(archive) &&
                         archive->getStatus() == 0 && stream.writeInt32(kArchiveVersion) &&
                         stream.writeInt16(static_cast<int16>(kind)) &&
                         writeStringToArchive(folder, *archive);
    if (!written) archive->reportError(FArchive::kStreamFailed);
    return archive->checkStream() == 0 && archive->getStatus() == 0;
}

bool FNPath::restore(FArchive* archive)
{
    if (!archive || !archive->getStream()) return false;
    FStream& stream = *archive->getStream();
    String text;
    if (readStringFromArchive(text, *archive))
    {
        if (!text.isWideString() && !text.toWideString(kCP_Default)) text.assign(u"");
        name = text;
    }
    fileType.restore(archive);
    // A version that cannot be read stays -1, which matches no branch below and leaves the folder
    // empty.
    int32 version = -1;
    if (!stream.readInt32(version)) version = -1;
    int16 storedKind = 0;
    if (stream.readInt16(storedKind)) kind = static_cast<uint16>(storedKind);
    folder.assign(u"");
    if (version == 1 || version == 2)
    {
        String stored;
        if (readStringFromArchive(stored, *archive))
        {
            if (version == 1)
                readOldFolder(stored);
            else if (!stored.isWideString() && !stored.toWideString(kCP_Default))
                stored.assign(u"");
            folder = stored;
        }
    }
    else if (version == 0)
    {
        // The old record is read past and dropped, 2 + 4 + 2 + 32 = 40 bytes, so that whatever
        // follows in the stream is read from its own start.
        int16 shortValue = 0;
        int32 longValue = 0;
        uint8 record[kOldLocationBytes];
        stream.readInt16(shortValue);
        stream.readInt32(longValue);
        stream.readInt16(shortValue);
        stream.readRaw(record, kOldLocationBytes);
    }
    // A folder "/a/b" beside the name "c" becomes "/a/b/"; without a name the text stays as
    // stored.
    if (!folder.isEmpty() && !endsWithSlash(folder) && !name.isEmpty()) folder.append(u'/');
    archive->checkStream();
    return true;
}

bool FNPath::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    if (!name.isEmpty()) attributes->setUnicode("Name", PathUnits::of(name));
    if (!folder.isEmpty()) attributes->setUnicode("Path", PathUnits::of(folder));
    if (kind != 0) attributes->setInt("Type", kind);
    if (!isFolder() && fileType.isDefined()) attributes->storeObject("FileType", &fileType);
    attributes->setInt("PathType", kSlashPaths);
    return true;
}

bool FNPath::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    // A missing or unreadable entry empties the field instead of keeping its old text, which suits
    // storeAttributes leaving out empty texts.
    auto readText = [&](const char8* key, String& field)
    {
        String text;
        if (!attributes->getString(key, text) || (!text.isWideString() && !text.toWideString(kCP_Default)))
            text.assign(u"");
        field = text;
    };
    readText("Name", name);
    readText("Path", folder);
    int16 storedKind = 0;
    kind = attributes->getInt16("Type", storedKind) ? static_cast<uint16>(storedKind) : uint16(kPathFile);
    if (!isFolder()) attributes->restoreObject("FileType", &fileType);
    int32 pathType = kBackslashPaths;
    attributes->getInt32("PathType", pathType);
    if (pathType == kBackslashPaths) folder.replaceChars16(u"\\", u'/');
    if (!folder.isEmpty() && !endsWithSlash(folder) && !name.isEmpty()) folder.append(u'/');
    return true;
}

void FNPath::applyTypeExtension(bool replace)
{
    if (extensionIndex(true) > 0 && fileType.isDefined()) return;
    const String extension(fileType.getDosType());
    if (replace)
    {
        const int32 index = extensionIndex(false);
        if (index > 0) name.remove(index - 1);
    }
    // Name, '.' and extension together stay within kMaxPathLength units; an extension that leaves
    // no room empties the name.
    const int32 room = kMaxPathLength - 1 - extension.length();
    if (name.length() > room) name.remove(room < 0 ? 0 : room);
    name.append(u'.').append(extension);
}

void FNPath::determineFileType(bool mayRead)
{
    // The old type must go first: while one is defined, getExtension accepts only an extension
    // that matches it.
    fileType.clear();
    if (kind == kPathFolder) return;
    const FFileType* found = nullptr;
    String extension;
    const bool hasExtension = getExtension(extension);
    if (hasExtension) found = FFileType::findByExtension(PathUnits::of(extension));
    FNFileSystem* native = FNFileSystem::instance();
    if (!found && mayRead && native)
    {
        if (FStream* stream = native->openReadStream(this, 5))
        {
            found = FFileType::detect(*stream);
            native->closeStream(stream);
        }
    }
    if (found)
        setFileType(*found);
    else
    {
        if (hasExtension)
            extension.toLower();
        else
            extension.assign(u"???");
        fileType.setDosType(PathUnits::of(extension));
        fileType.setUnixType(PathUnits::of(extension));
    }

    // What the desktop would say of the item: packages and hidden names. Linux keeps
    // no type codes or type identifiers for files.
    const std::string native8 = nativeText();
    struct stat status = {};
    // An item not found on disk keeps its kind and flags; the type set above stands.
    if (name.isEmpty() || native8.empty() || ::stat(native8.c_str(), &status) != 0) return;
    // The mask clears the low byte for kPathPackage and keeps the upper bits of the kind.
    if (S_ISDIR(status.st_mode) && isPackageFolder(native8, name)) kind = (kind & ~0xFF) | kPathPackage;
    if (PathUnits::of(name)[0] == u'.') flags |= kHiddenFlag;
}

} // namespace Quelmarsh
