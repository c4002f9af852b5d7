#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

class IBStream;
class IPath2;
class IString;
struct FileTypeInfo;

// The native file system as components see it. Path arguments are path objects
// (their FObject must be a native path), else the answer is kInvalidArgument.
// Results: 0 done, 1 failed, 2 invalid argument, 3 not available yet. Open modes
// keep only their low four bits.
class IFileSystem : public FUnknown
{
public:
    static constexpr FUID iid{0xD42DB561, 0xB599449C, 0xB01C8D1C, 0x0BD679D8};

    // The stream's IBStream face for the caller to release.
    virtual tresult openWriteStream(FUnknown* path, int32 mode, IBStream** stream) = 0;
    virtual tresult openReadStream(FUnknown* path, int32 mode, IBStream** stream) = 0;
    // The argument must be a framework stream.
    virtual tresult closeStream(FUnknown* stream) = 0;
    // A folder path goes with its contents.
    virtual tresult remove(FUnknown* path) = 0;
    // 0 when the item exists, 1 when not; the answer also goes to result when given.
    virtual tresult exists(FUnknown* path, bool* result) = 0;
    virtual tresult rename(FUnknown* path, const char16* newName) = 0;
    virtual tresult move(FUnknown* source, FUnknown* target, bool updateSource) = 0;
    // Trims the UTF-16 name and replaces what a name may not hold, in place.
    virtual tresult makeLegalName(char16* name) = 0;
    // A new native path (a file) from a path text or a file URL, for the caller.
    virtual tresult createPath(const char16* text, IPath2** path) = 0;

protected:
    ~IFileSystem() = default;
};

class IFileSystem2 : public IFileSystem
{
public:
    static constexpr FUID iid{0x3A494FD7, 0x9DF24690, 0xBC74E831, 0x275E357D};

    // The path browser: 0 a path was chosen (it goes to result with a reference for the
    // caller), 1 nothing was chosen, 2 invalid argument. Variant 1 asks for a file to
    // save, 0 for one to open; the file type may be null.
    virtual tresult browseForFile(int32 variant, const char16* title, const FileTypeInfo* fileType,
                                  IPath2** result) = 0;
    virtual tresult folderExists(FUnknown* path) = 0;
    virtual tresult createFolder(FUnknown* path) = 0;
    // The volume's 32-bit format word (0 when unknown).
    virtual tresult getVolumeFormat(FUnknown* path, uint32* format) = 0;
    // The initial path counts when it is a native path.
    virtual tresult browseForFolder(int32 reserved, const char16* title, FUnknown* initialPath,
                                    IPath2** result) = 0;

protected:
    ~IFileSystem2() = default;
};

class IFileSystem3 : public IFileSystem2
{
public:
    static constexpr FUID iid{0x4C6109D0, 0x23884B2D, 0x994C2303, 0xA915EA15};

    // which 0 the creation date, 1 the modification date; time must be a CmTime.
    virtual tresult getDate(FUnknown* path, int32 which, FUnknown* time) = 0;
    // Flags 4 one file to save, 2 one file to open, else several to open: then result
    // is a new IList of the chosen paths, otherwise the one path.
    virtual tresult browseForFiles(const char16* title, const FileTypeInfo* fileTypes, int32 count,
                                   int32 reserved, FUnknown* initialPath, int32 flags, FUnknown** result) = 0;
    // Bit 0 hidden, bit 1 read-only; 1 when the item neither exists nor is a folder.
    virtual tresult getAccess(FUnknown* path, int32* flags) = 0;
    // New text objects for the caller; 1 when the text is empty.
    virtual tresult getMimeType(FUnknown* path, IString** text) = 0;
    virtual tresult getUti(FUnknown* path, IString** text) = 0;

    static constexpr tresult kNotAvailable = 3;
    static constexpr int32 kAccessHidden = 1;
    static constexpr int32 kAccessReadOnly = 2;

protected:
    ~IFileSystem3() = default;
};

} // namespace Quelmarsh
