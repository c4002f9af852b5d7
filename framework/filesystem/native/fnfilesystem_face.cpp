/*
 * Carries the component interface's calls over to the file system's own path operations. Objects
 * arriving as FUnknown are first cast to the framework's classes, and one of the wrong class ends
 * the call with kInvalidArgument before anything on disk is touched. The operation then runs, and
 * its bool or pointer becomes kResultOk or kResultFalse, so a failed operation stays distinct from
 * a bad argument. Nothing is stored between calls, but some operations change the path object they
 * are given, which affects later calls with it.
 */
#include "framework/filesystem/native/fnfilesystem.h"

#include "cm/cmstring.h"
#include "cm/cmtime.h"
#include "core/uri.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/streams/fstream.h"

namespace Quelmarsh
{

namespace
{

// Open modes keep their low four bits across the interface.
constexpr int32 kInterfaceModeBits = 0x0F;

FNPath* pathOf(FUnknown* path)
{
    return castToObject<FNPath>(path);
}

tresult answer(bool done)
{
    return done ? kResultOk : kResultFalse;
}

// An empty text gives kResultFalse and leaves the result unwritten, so callers must check the code
// before using the pointer. On success the caller owns the new string, as nothing here releases
// it.
tresult handOutText(const String& text, IString** result)
{
    if (!result) return kInvalidArgument;
    if (text.isEmpty()) return kResultFalse;
    auto* string = new CmString(text);
    *result = static_cast<IString*>(string);
    return kResultOk;
}

} // namespace

tresult FNFileSystem::openWriteStreamFor(FUnknown* path, int32 mode, IBStream** stream)
{
    FNPath* native = pathOf(path);
    if (!native || !stream) return kInvalidArgument;
    // The mask drops the higher bits: mode 0x22 arrives as 0x02. Bit 0x20, which selects a
    // descriptor, therefore never gets through from here.
    FStream* opened = openWriteStream(native, mode & kInterfaceModeBits);
    *stream = opened;
    return answer(opened != nullptr);
}

tresult FNFileSystem::openReadStreamFor(FUnknown* path, int32 mode, IBStream** stream)
{
    FNPath* native = pathOf(path);
    if (!native || !stream) return kInvalidArgument;
    // When opening fails, the caller's pointer is still written, with null.
    FStream* opened = openReadStream(native, mode & kInterfaceModeBits);
    *stream = opened;
    return answer(opened != nullptr);
}

tresult FNFileSystem::closeStreamFor(FUnknown* stream)
{
    auto* framework = castToObject<FStream>(stream);
    if (!framework) return kInvalidArgument;
    return answer(closeStream(framework));
}

tresult FNFileSystem::removeFor(FUnknown* path)
{
    FNPath* native = pathOf(path);
    if (!native) return kInvalidArgument;
    // The path's kind picks the operation. A folder goes with everything in it, since the second
    // argument asks for recursive removal.
    return answer(native->isFolder() ? removeFolder(native, true) : removeFile(native));
}

tresult FNFileSystem::existsFor(FUnknown* path, bool* result)
{
    FNPath* native = pathOf(path);
    if (!native) return kInvalidArgument;
    const bool found = exists(native);
    // The output is optional, because the return code carries the same answer.
    if (result) *result = found;
    return answer(found);
}

tresult FNFileSystem::renameFor(FUnknown* path, const char16* newName)
{
    FNPath* native = pathOf(path);
    if (!native) return kInvalidArgument;
    return answer(rename(native, newName));
}

tresult FNFileSystem::moveFor(FUnknown* source, FUnknown* target, bool updateSource)
{
    FNPath* from = pathOf(source);
    FNPath* to = pathOf(target);
    if (!from || !to) return kInvalidArgument;
    return answer(move(from, to, updateSource));
}

tresult FNFileSystem::createPathFromText(const char16* text, IPath2** path)
{
    if (!text || !path) return kInvalidArgument;
    // The plain text is the fallback: a URL that cannot be converted to UTF-8 or is not accepted
    // by the parser is used as a native path just as it was given.
    String native(text);
    // A file URL names its path percent-encoded after the scheme.
    if (ConstString(text).startsWith(ConstString(kFileUrlPrefix), ConstString::kCaseInsensitive))
    {
        String utf8(text);
        if (utf8.toMultiByte(kCP_Utf8))
        {
            bool accepted = false;
            const Core::URI uri(utf8.text8(), &accepted);
            if (accepted)
            {
                native.fromUTF8(uri.path().text().c_str());
                native.toWideString();
            }
        }
    }
    *path = FNPath::fromNativePath(PathUnits::of(native), kPathFile)->asInterface();
    // Success means only that a path object was made; the disk is not consulted, and the path is
    // of file kind whatever the text names.
    return kResultOk;
}

tresult FNFileSystem::folderExistsFor(FUnknown* path)
{
    FNPath* native = pathOf(path);
    if (!native) return kInvalidArgument;
    // A positive answer also turns the caller's object into a folder path. One made by
    // createPathFromText starts as a file path, and after this call removeFor treats it as a
    // folder.
    return answer(folderExists(native));
}

tresult FNFileSystem::createFolderFor(FUnknown* path)
{
    FNPath* native = pathOf(path);
    if (!native) return kInvalidArgument;
    return answer(createFolder(native));
}

tresult FNFileSystem::getDateFor(FUnknown* path, int32 which, FUnknown* time)
{
    FNPath* native = pathOf(path);
    auto* result = castToObject<CmTime>(time);
    // 0 asks for the creation date and 1 for the modification date; any other number is refused.
    // The caller's time is written only once both dates have been read.
    if (!native || !result || (which != 0 && which != 1)) return kInvalidArgument;
    CmTime modified;
    CmTime created;
    if (!getDates(native, modified, created)) return kResultFalse;
    *result = which == 0 ? created : modified;
    return kResultOk;
}

tresult FNFileSystem::getAccessFor(FUnknown* path, int32* flags)
{
    FNPath* native = pathOf(path);
    if (!native || !flags) return kInvalidArgument;
    // A missing item gives kResultFalse with the flags unwritten, so it cannot be mistaken for a
    // read-only one.
    if (!exists(native) && !folderExists(native)) return kResultFalse;
    *flags = (isHidden(native) ? IFileSystem3::kAccessHidden : 0) |
             (isWritable(native) ? 0 : IFileSystem3::kAccessReadOnly);
    return kResultOk;
}

tresult FNFileSystem::getMimeTypeFor(FUnknown* path, IString** text)
{
    FNPath* native = pathOf(path);
    if (!native) return kInvalidArgument;
    // The path supplies the type and no existence check is made here. A type without a MIME type
    // ends as kResultFalse through handOutText.
    return handOutText(native->getFileType().getMimeType(), text);
}

tresult FNFileSystem::getUtiFor(FUnknown* path, IString** text)
{
    FNPath* native = pathOf(path);
    if (!native) return kInvalidArgument;
    return handOutText(native->getFileType().getUti(), text);
}

} // namespace Quelmarsh
