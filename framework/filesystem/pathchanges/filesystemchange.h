#pragma once

#include "cm/cmobject.h"

namespace Quelmarsh
{

class FNPath;

// One change on disk as the file-system observer reports it. It travels as the
// object "change" of a message "PathChanged", which owns it.
class FileSystemChange : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(FileSystemChange, CmObject)

    FileSystemChange() = default;
    // Adds a reference to path; adopts the caller's references to oldPath and newPath
    // (each may be null), which the caller added for the change.
    FileSystemChange(int32 kind, FNPath* path, FNPath* oldPath, FNPath* newPath);
    ~FileSystemChange() override;
    FileSystemChange(const FileSystemChange&) = delete;
    FileSystemChange& operator=(const FileSystemChange&) = delete;

    // 0..4 as the observer sets it; passed on unread.
    int32 getKind() const { return kind; }
    FNPath* getPath() const { return path; }
    FNPath* getOldPath() const { return oldPath; }
    FNPath* getNewPath() const { return newPath; }

private:
    int32 kind = 0;
    FNPath* path = nullptr;
    FNPath* oldPath = nullptr;
    FNPath* newPath = nullptr;
};

} // namespace Quelmarsh
