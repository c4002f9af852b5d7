#pragma once

#include "base/fstring.h"
#include "base/iptr.h"
#include "cm/cmarray.h"
#include "cm/cmorderedarray.h"
#include "framework/filesystem/paths/fnpath.h"

namespace Quelmarsh::QmMedia::MediaService
{

class MediaDataBase;

// One stored row as the scanner compares it with the disk: its path (a folder path
// for a "Folder" row; the row's FileName, when it has one, as the path's name), the
// stored modification date, depth, folder mark, write protection and FileScanState
// text, and the database it came from (not counted). Infos order by path, without
// regard to letter case.
class MediaBaseFileInfo : public CmObject
{
public:
    QM_DECLARE_CLASS(MediaBaseFileInfo, CmObject)

    // Takes over the caller's reference to the path.
    MediaBaseFileInfo(FNPath* path, uint64 modificationDate, int32 depth, bool isFolder, bool writeProtected,
                      const String& scanState, MediaDataBase* database);
    ~MediaBaseFileInfo() override;

    MediaBaseFileInfo* clone() const override;
    // -1 for anything but a file info, else the order of the paths.
    int32 compare(const CmObject* other) const override;

    FNPath* getPath() const { return path; }
    uint64 getModificationDate() const { return modificationDate; }
    int32 getDepth() const { return depth; }
    bool isFolder() const { return folder; }
    bool isWriteProtected() const { return writeProtected; }
    const String& getScanState() const { return scanState; }
    MediaDataBase* getDatabase() const { return database; }

private:
    FNPath* path;
    uint64 modificationDate;
    int32 depth;
    bool folder;
    bool writeProtected;
    String scanState;
    MediaDataBase* database;
};

// A stored folder snapshot for the folder scan: the file infos of its entries, its
// sub-folder snapshots ordered by path, and its path. Both containers hold their
// elements by shared reference.
class MediaBaseFolderInfo : public CmObject
{
public:
    static constexpr const char8* kClassName = "QmMedia::MediaService::MediaBaseFolderInfo";

    static const char8* getFClassID() { return kClassName; }
    const char8* isA() const override { return kClassName; }
    bool isA(const char8* name) const override { return isTypeOf(name, false); }
    bool isTypeOf(const char8* name, bool askBaseClass = true) const override;

    // Keeps a copy of the path (none for null).
    explicit MediaBaseFolderInfo(FPath* path);
    ~MediaBaseFolderInfo() override;

    MediaBaseFolderInfo* clone() const override { return nullptr; }
    // -1 for anything but a folder info, else the order of the paths.
    int32 compare(const CmObject* other) const override;

    FNPath* getPath() const { return path; }
    CmArray& getFiles() { return files; }
    CmOrderedArray& getSubFolders() { return subFolders; }
    bool isChanged() const { return changed; }
    void setChanged(bool on) { changed = on; }
    bool isCreated() const { return created; }
    void setCreated(bool on) { created = on; }

private:
    FNPath* path = nullptr;
    CmArray files;
    CmOrderedArray subFolders;
    bool changed = false;
    bool created = false;
};

} // namespace Quelmarsh::QmMedia::MediaService

namespace Quelmarsh::QmMedia
{

// One stored folder's scan state: its path, its FileScanState text and its depth.
class MediaBaseScanStateInfo : public CmObject
{
public:
    static constexpr const char8* kClassName = "QmMedia::MediaBaseScanStateInfo";

    static const char8* getFClassID() { return kClassName; }
    const char8* isA() const override { return kClassName; }
    bool isA(const char8* name) const override { return isTypeOf(name, false); }
    bool isTypeOf(const char8* name, bool askBaseClass = true) const override;

    // Takes over the caller's reference to the path.
    MediaBaseScanStateInfo(FNPath* path, const String& scanState, int32 depth);
    ~MediaBaseScanStateInfo() override;

    // Shares the path, copies text and depth.
    MediaBaseScanStateInfo* clone() const override;
    // -1 for anything but a scan-state info, else the order of the paths.
    int32 compare(const CmObject* other) const override;

    FNPath* getPath() const { return path; }
    const String& getScanState() const { return scanState; }
    int32 getDepth() const { return depth; }

private:
    FNPath* path;
    String scanState;
    int32 depth;
};

} // namespace Quelmarsh::QmMedia
