/*
 * Translates interface calls into the path's own operations, turning results into result codes and
 * texts into zero-terminated caller buffers. The face keeps no state beyond its reference to the
 * path, so calls through either side see the same data. Kinds are narrowed on the way in and on
 * the way out.
 */
#include "framework/filesystem/paths/fpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/filesystem/paths/uniquefilename.h"

#include <algorithm>

namespace Quelmarsh
{

namespace
{

// Kinds other than folder, link and package arrive as files.
uint16 kindFromInterface(int32 kind)
{
    // The range test relies on folder, link and package being the consecutive values 1 to 3. A
    // kind with kPathKindFlag, such as 0x101, falls outside it and becomes a file.
    return kind >= kPathFolder && kind <= kPathPackage ? static_cast<uint16>(kind) : uint16(kPathFile);
}

// A text too long for the caller's buffer is not cut: the buffer gets the empty
// text and the answer is 1.
tresult writeText(char16* buffer, const String& text)
{
    if (!buffer) return kInvalidArgument;
    // A length equal to the buffer size is refused too, because the closing zero needs a unit of
    // its own.
    if (text.length() >= IPath::kPathBufferUnits)
    {
        buffer[0] = 0;
        return kResultFalse;
    }
    *std::copy_n(PathUnits::of(text), text.length(), buffer) = 0;
    return kResultOk;
}

} // namespace

tresult FPath::Face::getFullText(char16* buffer)
{
    if (!buffer) return kInvalidArgument;
    // buildFullText writes without a limit, so the length is tested first: 1023 units pass, 1024
    // would need 1025 with the zero.
    if (!path.fitsPathLimit())
    {
        buffer[0] = 0;
        return kResultFalse;
    }
    path.buildFullText(buffer);
    return kResultOk;
}

tresult FPath::Face::setFullText(const char16* text, int32 kind)
{
    // Tested before kindFromInterface, which would turn a negative kind into a file and bypass a
    // subclass's setTextOfUnknownKind.
    if (kind < 0)
        path.setTextOfUnknownKind(text);
    else
        path.setText(text, kindFromInterface(kind));
    return kResultOk;
}

tresult FPath::Face::setName(const char16* name)
{
    path.setName(name);
    return kResultOk;
}

tresult FPath::Face::getName(char16* buffer)
{
    return writeText(buffer, path.getName());
}

tresult FPath::Face::getFolder(char16* buffer)
{
    return writeText(buffer, path.getFolder());
}

tresult FPath::Face::getKind(int32* kind)
{
    if (!kind) return kInvalidArgument;
    // isFolder covers packages, so a path set with kind 3 is reported here as 1.
    if (path.isFile())
        *kind = kPathFile;
    else if (path.isFolder())
        *kind = kPathFolder;
    else if (path.isLink())
        *kind = kPathLink;
    return kResultOk;
}

tresult FPath::Face::appendName(const char16* name, int32 kind)
{
    path.appendName(name, kindFromInterface(kind));
    return kResultOk;
}

tresult FPath::Face::removeLastName()
{
    return path.removeLastName() ? kResultOk : kResultFalse;
}

tresult FPath::Face::getFileType(FileTypeInfo* info)
{
    if (!info) return kInvalidArgument;
    // The type is derived on first need, so this query can change the path's stored file type.
    path.getFileType().toInfo(*info);
    return kResultOk;
}

tresult FPath::Face::setFileType(const FileTypeInfo* info)
{
    if (!info) return kInvalidArgument;
    path.setFileType(FFileType(*info));
    return kResultOk;
}

tresult FPath::Face::makeUniqueName()
{
    // The rule's answer shows in the name ("?" when none was found), not in the result.
    UniqueFilenameAlgorithm rule(true);
    path.makeUniqueName(&rule);
    return kResultOk;
}

tresult FPath::Face::clone(IPath2** copy)
{
    if (!copy) return kInvalidArgument;
    // The clone's reference passes to the caller, who gives it back through the interface; the
    // face forwards release to its path. The call is virtual, so a URL yields a URL.
    FPath* made = path.clone();
    *copy = made ? made->asInterface() : nullptr;
    return kResultOk;
}

tresult FPath::Face::applyTypeExtension(int32 replace)
{
    path.applyTypeExtension(replace != 0);
    return kResultOk;
}

tresult FPath::Face::getExtension(char16* buffer)
{
    if (!buffer) return kInvalidArgument;
    String extension;
    // Unlike the length test in writeText, a failure here leaves the caller's buffer as it was.
    if (!path.getExtension(extension) || extension.length() >= kMaxExtensionUnits) return kResultFalse;
    return writeText(buffer, extension);
}

tresult FPath::Face::getNameWithoutExtension(char16* buffer)
{
    String result;
    path.getNameWithoutExtension(result, false);
    return writeText(buffer, result);
}

} // namespace Quelmarsh
