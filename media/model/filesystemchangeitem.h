#pragma once

#include "base/funknownimpl.h"
#include "media/model/heldpointer.h"
#include "media/model/itlist.h"

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::QmMedia
{

// One change that the file-system monitor reported under a watched path.
class IFileSystemChangeItem : public FUnknown
{
public:
    static constexpr FUID iid{0x7AEF0169, 0xB2704859, 0x8AC3B6E2, 0x92530E24};

    virtual int32 getType() = 0;
    // Paths are answered without an added reference; each may be null.
    virtual IPath* getPath() = 0;
    virtual IPath* getOldPath() = 0;
    virtual IPath* getWatchedPath() = 0;

protected:
    ~IFileSystemChangeItem() = default;
};

template <>
struct ListInterfaceId<IFileSystemChangeItem>
{
    static constexpr FUID value{0xFD3446BE, 0x45894673, 0x96056531, 0x4590443A};
};

// The value object behind IFileSystemChangeItem: starts with count 1, type 0 and no
// paths; each path is held with one reference.
class FileSystemChangeItem : public FUnknownImpl::ImplementsImpl<IFileSystemChangeItem>
{
public:
    FileSystemChangeItem() = default;

    int32 getType() override { return type; }
    IPath* getPath() override { return path; }
    IPath* getOldPath() override { return oldPath; }
    IPath* getWatchedPath() override { return watchedPath; }

    void setType(int32 value) { type = value; }
    // Each setter takes a reference to the new path and releases the old one.
    void setPath(IPath* value);
    void setOldPath(IPath* value);
    void setWatchedPath(IPath* value);

private:
    ~FileSystemChangeItem() override;

    int32 type = 0;
    IPath* path = nullptr;
    IPath* oldPath = nullptr;
    IPath* watchedPath = nullptr;
};

} // namespace Quelmarsh::QmMedia
