/*
 * Reads a path's name, type and disk data into an attribute set, and tests whether a file opens.
 * setBasicFileAttributes works in two stages: the entries that come from the path itself are
 * stored first, then those that need getItemInfo. If that call fails, the results of the first
 * stage stay and the disk entries keep whatever they held before.
 */
#include "media/model/basicfileattributes.h"

#include "cm/cmtime.h"
#include "framework/filesystem/paths/fpath.h"
#include "media/model/iattributes.h"
#include "media/model/nativefileaccess.h"

namespace Quelmarsh::QmMedia
{

namespace
{

// The flag words the scanner gives these entries.
constexpr uint32 kStoredEntry = 10;
constexpr uint32 kNameEntry = 8;
// Read only: opening a file to see whether it can be read.
constexpr int32 kReadMode = 5;
constexpr char16 kNoExtensionMarker[] = u"???";

void storeInteger(IAttributes& attributes, const char8* id, int64 value)
{
    attributes.set(id, FVariant(value), kStoredEntry);
}

// "Directory", the type's name, or its extension in upper case; may be empty.
String fileTypeText(FPath& path)
{
    path.determineFileType(true);
    if (path.isFolder()) return String(u"Directory");
    String text(path.getFileType().getName());
    if (!text.isEmpty()) return text;
    text = path.getFileType().getUnixType();
    // A name without extension gets the marker "???", which names no type.
    if (text.compare(ConstString(kNoExtensionMarker)) == 0) return String();
    // A type without a name shows its extension, so "wav" becomes "WAV".
    text.toUpper();
    return text;
}

} // namespace

void setBasicFileAttributes(FPath* path, IAttributes* attributes)
{
    if (!path || !attributes) return;

    FPath* copy = path->clone();
    // The variant owns the clone's reference, so there is no release here, unlike in
    // isReadablePath.
    attributes->set("FilePath", FVariant(static_cast<FUnknown*>(copy->asInterface()), true), kStoredEntry);

    FVariant name;
    String(path->getName()).passToVariant(name);
    attributes->set("FileName", name, kNameEntry);

    if (!attributes->contains("FileType"))
    {
        String type = fileTypeText(*path);
        if (!type.isEmpty())
        {
            type.toWideString();
            attributes->set("FileType", FVariant(type.text16()), kStoredEntry);
        }
    }

    CmTime modified;
    CmTime created;
    bool writable = false;
    int64 size = 0;
    if (!NativeFileAccess::current().getItemInfo(path, modified, created, writable, size)) return;
    // Writable is expressed by absence, so a 1 left from an earlier pass has to go.
    if (writable)
        attributes->remove("FileWriteProtect");
    else
        storeInteger(*attributes, "FileWriteProtect", 1);
    storeInteger(*attributes, "FileDCreated", created.seconds());
    storeInteger(*attributes, "FileDModified", modified.seconds());
    storeInteger(*attributes, "FileSize", size);
}

bool isReadablePath(FPath* path)
{
    if (!path) return false;
    if (!path->isFile()) return true;
    FPath* copy = path->clone();
    NativeFileAccess& access = NativeFileAccess::current();
    FStream* stream = access.openReadStream(copy, kReadMode);
    // Released before the null test so that both the failing and the successful exit are covered.
    copy->release();
    if (!stream) return false;
    // The stream was opened only as a test and goes back to the access object that opened it.
    access.closeStream(stream);
    return true;
}

} // namespace Quelmarsh::QmMedia
