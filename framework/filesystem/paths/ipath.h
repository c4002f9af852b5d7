#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// A file type as a plain record for the path interface. Texts are in the system
// code page and zero-terminated inside their fields.
struct FileTypeInfo
{
    int32 macType;      // four characters, the first in the most significant byte
    char8 extension[8]; // at most 7 bytes of the DOS extension
    char8 name[64];     // at most 63 bytes of the type name
};
static_assert(sizeof(FileTypeInfo) == 76, "FileTypeInfo crosses module boundaries with this size");

class IPath2;

// The path as other modules see it. Texts are UTF-16 with '/' separators; every
// buffer is the caller's and holds kPathBufferUnits units with the terminator.
// Results: 0 done, 1 not done, 2 a missing argument. A kind outside 1..3 (folder,
// link, package) is taken as 0 (file).
class IPath : public FUnknown
{
public:
    // {6CFDCF05-88C14BF1-8D1D4D86-F839F8EA}
    static constexpr FUID iid{0x6CFDCF05, 0x88C14BF1, 0x8D1D4D86, 0xF839F8EA};

    static constexpr int32 kPathBufferUnits = 1024;

    // A text that does not fit the buffer answers 1 and leaves an empty text.
    virtual tresult getFullText(char16* buffer) = 0;
    virtual tresult setFullText(const char16* text, int32 kind) = 0;
    virtual tresult setName(const char16* name) = 0;
    virtual tresult getName(char16* buffer) = 0;
    virtual tresult getFolder(char16* buffer) = 0;
    // 0 file, 1 folder (packages too), 2 link; any other kind leaves the value alone.
    virtual tresult getKind(int32* kind) = 0;
    virtual tresult appendName(const char16* name, int32 kind) = 0;
    // 1 when the path could not step up (a root, an empty folder).
    virtual tresult removeLastName() = 0;
    virtual tresult getFileType(FileTypeInfo* info) = 0;
    virtual tresult setFileType(const FileTypeInfo* info) = 0;
    virtual tresult makeUniqueName() = 0;

protected:
    ~IPath() = default;
};

// Adds copying and the extension operations.
class IPath2 : public IPath
{
public:
    // {4C727657-D55A4FC0-95A80A04-A2CE520C}
    static constexpr FUID iid{0x4C727657, 0xD55A4FC0, 0x95A80A04, 0xA2CE520C};

    // Extensions of this many units or more are not handed out.
    static constexpr int32 kMaxExtensionUnits = 32;

    // A new path with one reference for the caller, or null.
    virtual tresult clone(IPath2** copy) = 0;
    virtual tresult applyTypeExtension(int32 replace) = 0;
    // 1, with the buffer untouched, when the name has no extension or a too long one.
    virtual tresult getExtension(char16* buffer) = 0;
    virtual tresult getNameWithoutExtension(char16* buffer) = 0;

protected:
    ~IPath2() = default;
};

} // namespace Quelmarsh
