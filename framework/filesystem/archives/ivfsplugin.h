#pragma once

#include "base/funknown.h"
#include "framework/filesystem/paths/ipath.h"

namespace Quelmarsh
{

class IBStream;
class IVfsFileSystem;
class IVfsIterator;

// The component interfaces of plug-in virtual file systems: a component of category
// "VirtualFileSystem" claims one file type and builds a file system on the archive
// file's stream. These ids are the contract between the program and every such
// plug-in. Results: 0 success or yes; paths are path interfaces (or null); streams and
// objects come back as new references for the caller.

class IVfsPlugin : public FUnknown
{
public:
    static constexpr FUID iid{0xC2C2575C, 0xCB344485, 0xBF2561BE, 0x275CBF06};

    // The host context is the process-wide host interface container.
    virtual tresult initialize(FUnknown* hostContext) = 0;
    virtual tresult reserved() = 0;
    virtual tresult getFileType(FileTypeInfo* type) = 0;
    // "CanRead", "CanWrite", "CanIterate".
    virtual tresult queryCapability(const char8* name) = 0;
    virtual IVfsFileSystem* openFileSystem(IBStream* archive) = 0;

protected:
    ~IVfsPlugin() = default;
};

class IVfsFileSystem : public FUnknown
{
public:
    static constexpr FUID iid{0xC2021E05, 0xB4784F11, 0xA4608CFD, 0xBCCD5F73};

    virtual tresult openRead(IPath2* path, int32 mode, IBStream** stream) = 0;
    // 3 when the plug-in does not implement the test.
    virtual tresult exists(IPath2* path, int32 flags) = 0;
    virtual tresult getSize(IPath2* path, int64* size) = 0;
    virtual IVfsIterator* createIterator(int32 resolveAliases, IPath2* folder) = 0;
    virtual tresult openWrite(IPath2* path, int32 mode, IBStream** stream) = 0;
    virtual tresult remove(IPath2* path) = 0;
    virtual tresult rename(IPath2* path, const char16* newName) = 0;
    virtual tresult move(IPath2* path, IPath2* target, int32 flag) = 0;
    virtual tresult createFolder(IPath2* path) = 0;

    static constexpr tresult kNotImplemented = 3;

protected:
    ~IVfsFileSystem() = default;
};

class IVfsIterator : public FUnknown
{
public:
    static constexpr FUID iid{0x1FB6A488, 0xF7314366, 0xADB4C372, 0x4810D4F9};

    // 0 when an item was written into the path.
    virtual tresult next(IPath2* item) = 0;
    virtual tresult reset() = 0;

protected:
    ~IVfsIterator() = default;
};

// Asked of the component when its archive is about to be dropped.
class IVfsRemovable : public FUnknown
{
public:
    static constexpr FUID iid{0x0AEFC28A, 0x82504E6D, 0xBDCCE817, 0xFD606A15};

    virtual tresult reserved() = 0;
    virtual tresult willRemove() = 0;

protected:
    ~IVfsRemovable() = default;
};

} // namespace Quelmarsh
