#pragma once

#include "cm/cmobject.h"

#include <string>
#include <vector>

namespace Quelmarsh
{

class CmTime;
class FFileIterator;
class FPath;
class FStream;
class ProgressHook;
class String;

// The one interface through which the framework opens, closes, lists, copies and
// changes files, whatever holds them. A file system overrides what it supports and
// inherits the answers of this class for the rest: false, 0 or null, except true
// for getDates, makeLegalName, isWritable and setWritable. Nothing throws.
//
// Streams from the two openings belong to the caller until handed to closeStream of
// the same file system. The class itself carries two algorithms: copying a file
// between two file systems in blocks, and counting the items below a folder.
class FFileSystem : public CmObject
{
public:
    QM_DECLARE_CLASS(FFileSystem, CmObject)

    // A new stream with one reference for the caller, or null; error, when given,
    // receives the system error number of a failed native open.
    virtual FStream* openWriteStream(FPath* path, int32 mode, int32* error = nullptr);
    virtual FStream* openReadStream(FPath* path, int32 mode, int32* error = nullptr);
    virtual bool closeStream(FStream* stream);
    virtual bool removeFile(FPath* path);
    virtual bool exists(FPath* path);
    virtual bool rename(FPath* path, const char16* newName);
    // With updateSource the source path object takes the new place.
    virtual bool move(FPath* source, FPath* target, bool updateSource);
    // copyFileBetween inside this file system, never overwriting; the target path
    // (no reference added) or null.
    virtual FPath* copy(FPath* source, FPath* target, ProgressHook* progress, int32 flags);
    virtual bool createFolder(FPath* path);
    virtual bool setCurrentFolder(FPath* path);
    virtual bool getVolumeName(FPath* path, String& name);
    virtual bool removeFolder(FPath* path, bool recursive);
    virtual bool getDates(FPath* path, CmTime& modified, CmTime& created);
    virtual int64 getSize(FPath* path);
    virtual int64 getStreamSize(FStream* stream);
    virtual int32 reservedQuery() { return 0; }
    virtual bool reservedPathQuery(FPath* path);
    // Replacement 0 picks the default; true when the name changed.
    virtual bool makeLegalName(String& name, char16 replacement, bool trim);
    virtual bool isWritable(FPath* path);
    virtual bool setWritable(FPath* path, bool writable);
    // A new iterator for the caller to release, or null.
    virtual FFileIterator* createIterator(FPath* folder, bool resolveAliases, bool skipTypeDetection);
    // Items of the folder through createIterator: a folder (packages too) counts when
    // countFolders is set and, with recursive, adds what lies inside it; every other
    // item counts and adds its size to *bytes, which is added to, not reset.
    virtual int32 countItems(FPath* folder, bool countFolders, bool recursive, int64* bytes);

    // Copies one file from one file system into another (or the same) in blocks of
    // kCopyBlock bytes, reporting to the progress hook and stopping when it is
    // cancelled. A cancelled copy, a short write or a failed read removes the target.
    // The streams open with the fixed copy modes; the caller's flags are not used.
    // Answers the target path (no reference added), or null.
    static FPath* copyFileBetween(FFileSystem* sourceSystem, FPath* sourcePath, FFileSystem* targetSystem,
                                  FPath* targetPath, ProgressHook* progress, bool overwrite, int32 flags);

    static constexpr int32 kCopyBlock = 0x10000;
    // The modes copyFileBetween opens with.
    static constexpr int32 kCopyReadMode = 5;
    static constexpr int32 kCopyWriteMode = 2;

protected:
    FFileSystem() = default;
};

// An entry that a listing cannot answer as a path: its name's bytes as the folder
// holds them, and why it is left out.
struct LeftOutEntry
{
    std::string name;
    std::string reason;

    bool operator==(const LeftOutEntry&) const = default;
};

// Walks the items of one folder: next until it answers null. An item is a path that
// the iterator owns and reuses, valid until the next call.
class FFileIterator : public CmObject
{
public:
    QM_DECLARE_CLASS(FFileIterator, CmObject)

    // Keeps a reference to the folder path.
    explicit FFileIterator(FPath* folder);
    ~FFileIterator() override;

    FFileIterator* clone() const override { return nullptr; }

    virtual FPath* current() { return nullptr; }
    // current, then one step on.
    virtual FPath* next() { return nullptr; }
    virtual void reset() {}
    // The listing stopped at an error, not at its end: what it answered is not the
    // whole folder.
    virtual bool listingFailed() const { return false; }
    // The entries passed over so far because no path can name them, each once, in the
    // order met.
    virtual std::vector<LeftOutEntry> leftOutEntries() const { return {}; }

    FPath* getFolder() const { return folder; }

protected:
    // For the clones of subclasses: the copy holds its own reference to the folder.
    FFileIterator(const FFileIterator& other);

private:
    FPath* folder;
};

} // namespace Quelmarsh
