#pragma once

#include "framework/filesystem/native/ffilesystem.h"
#include "framework/streams/filearchive/ffilearchivenode.h"

#include <atomic>

namespace Quelmarsh
{

class FConsole;
class FNPath;
class FStreamProxy;

// One archive file presented as a file system: a tree of entries, each a folder or a
// file stored as a byte range of the archive stream. The container format's subclass
// reads the archive's directory and builds the tree (createEntry, addChild); this
// class looks paths up, hands out read windows on the entries, extracts them, and
// keeps changes out of the archive file: a file opened for writing, created or set
// lives in a cache folder on disk and the tree only marks it.
//
// Paths inside the archive use '/'; lookups compare the 64-bit name hash and the
// exact name first, then the name without case, then the part trimmed of white
// space. Names that are empty, "." or "..", or hold '/', '\' or NUL never enter the
// tree, so cache and extraction targets stay below their folders.
//
// The cache lives below "File Archive" in a private base folder (see
// ArchiveCache::baseFolder); without a usable base there is no cache, and what needs
// one fails. Cache files are created 0600 (folders 0700) and never opened through a
// symbolic link. Without kKeepCache the cache folder belongs to this object and goes
// with it; with it the folder keeps a name derived from the archive's path and
// syncCache finds its files again in a later run.
//
// The tree and the cache are used by one thread at a time; entry windows with a
// stream of their own may be destroyed on any thread.
class FFileArchive : public FFileSystem
{
public:
    QM_DECLARE_CLASS(FFileArchive, FFileSystem)

    enum Flags : uint32
    {
        kKeepCache = 1,
        // Each entry window reads through a stream of its own on the archive file.
        kSeparateStreams = 2,
        // The archive is read through a 4096-byte buffer.
        kBuffered = 4,
    };

    // Longest text of a cache path, in UTF-16 units.
    static constexpr int32 kMaxCachePath = 1024;
    static constexpr const char16* kCacheRootName = u"File Archive";
    static constexpr const char16* kUnnamedCache = u"~Cache";
    // Open modes of the native file system.
    static constexpr int32 kReadMode = 5;
    static constexpr int32 kWriteBit = 2;
    static constexpr int32 kRecordedCacheBit = 4;

    // Over the archive file (a copy of the path is kept); flags kBuffered.
    explicit FFileArchive(FPath* archiveFile);
    // Over an open stream, referenced; flags 0.
    explicit FFileArchive(FStream* archiveStream);
    // Closes a stream it opened, removes a private cache folder.
    ~FFileArchive() override;

    // Shares the tree; a copy made over a file opens its own stream when this one is open.
    FFileArchive* clone() const override;

    // The file system operations inside the archive.
    FStream* openWriteStream(FPath* path, int32 mode, int32* error = nullptr) override;
    FStream* openReadStream(FPath* path, int32 mode, int32* error = nullptr) override;
    bool closeStream(FStream* stream) override;
    bool removeFile(FPath* path) override;
    bool exists(FPath* path) override;
    bool rename(FPath* path, const char16* newName) override;
    bool getDates(FPath* path, CmTime& modified, CmTime& created) override;
    int64 getSize(FPath* path) override;
    int64 getStreamSize(FStream* stream) override;
    FFileIterator* createIterator(FPath* folder, bool resolveAliases, bool skipTypeDetection) override;
    using FFileSystem::copy;

    // The archive's own operations, in this order; the container format appends more.
    // Copies the archive elsewhere: not offered here.
    virtual bool copy(FPath* target, ProgressHook* progress);
    virtual bool open();
    // Writes the archive anew with the changes: not offered here.
    virtual bool rewrite(int32 flags, ProgressHook* progress);
    virtual bool close();
    virtual bool isOpen() const { return stream != nullptr; }
    // Links the files found in the cache folder to the tree (making missing nodes
    // with createMissing); true when the cache folder exists.
    virtual bool syncCache(bool createMissing);
    virtual bool extractFile(FPath* archivePath, FPath* destinationFolder, ProgressHook* progress);
    virtual bool extractFolder(FPath* archivePath, FPath* destinationFolder, ProgressHook* progress);
    // Records a native file as the content of the archive path.
    virtual bool setCachedFile(FPath* archivePath, FNPath* file);
    // A new node of the container's format with one reference, or null.
    virtual FFileArchiveNode* createEntry(bool folder);
    // A window stream on the node's bytes, or null.
    virtual FStream* openEntryStream(FFileArchiveNode* node);

    // Lookup and tree building. Nodes are answered without a new reference.
    FFileArchiveNode* findNode(FPath* path) const;
    // Creates the missing folders and the file node; null for a name that may not
    // enter the tree.
    FFileArchiveNode* makeNode(FPath* path);
    void nodePath(const FFileArchiveNode* node, FPath& result) const;
    static FFileArchiveNode* findChild(const String& name, uint64 hash, const FFileArchiveNode* folder);
    static FFileArchiveNode* findChildFolder(const FFileArchiveNode* folder, const char16* name);
    // Takes over the caller's reference to the child; false (the child released) when
    // its name may not enter the tree.
    static bool addChild(FFileArchiveNode* parent, FFileArchiveNode* child);
    static bool removeChild(FFileArchiveNode* parent, FFileArchiveNode* child);
    static void setParent(FFileArchiveNode* child, FFileArchiveNode* parent) { child->parent = parent; }

    // Null without a usable cache base. No reference added.
    FNPath* getCacheFolder();
    void setCacheFolder(FNPath* folder);
    // The node's recorded cache file, else the cache folder and the path joined by one
    // '/'; a new reference, or null (no path, no cache, a part that may not enter the
    // tree, or more than kMaxCachePath units).
    FNPath* cachePath(FPath* path, FFileArchiveNode* node);
    void getArchiveName(String& name) const;
    bool extractAll(FPath* destinationFolder, ProgressHook* progress);
    // One line per node, depth-first, a tab per level: folders "<name>" ("root" for
    // the root), files their description.
    void dumpTree(FConsole* output) const;

    FFileArchiveNode* getRoot() const { return root; }
    // Takes over the caller's reference.
    void setRoot(FFileArchiveNode* node);
    uint32 getFlags() const { return flags; }
    void setFlags(uint32 value) { flags = value; }
    FPath* getArchivePath() const { return archivePath; }
    FStream* getStream() const { return stream; }
    int32 getOpenEntryStreams() const { return openEntryStreams.load(); }

    // Whether archives show their error alerts; on unless turned off.
    static bool alertsEnabled();
    static void setAlertsEnabled(bool enabled);

protected:
    FFileArchive(const FFileArchive& other);
    // A container format that writes its archive opens the stream itself: this takes
    // over the caller's reference, and close closes it like a stream of open.
    void adoptStream(FStream* opened);
    // Names the archive file (copied) of an archive made without one, as one restored
    // by class name; false while a stream is open.
    bool setArchivePath(FPath* archiveFile);

private:
    friend class FFileArchiveSubStream;

    // A file node that may be read or written, or null.
    FFileArchiveNode* liveFileNode(FPath* path) const;
    // Copies the entry into its cache file; true when all of it arrived.
    bool copyIntoCache(FFileArchiveNode* node, FNPath* target);
    bool isInsideCacheFolder(FNPath* file);
    bool extractChildren(FFileArchiveNode* folder, FNPath* target, ProgressHook* progress, bool* cancelled);
    void entryStreamClosed() { openEntryStreams.fetch_sub(1); }

    FPath* archivePath = nullptr;
    FStream* stream = nullptr;
    FFileArchiveNode* root = nullptr;
    FNPath* cacheFolder = nullptr;
    uint32 flags = 0;
    std::atomic<int32> openEntryStreams{0};
};

// The byte size as text, as the value formatting writes sizes.
void formatByteSize(String& result, int64 size);

// Where the pattern ("://" for null) starts in the text, looked for among its first
// pattern length + 12 units only, and not past a '/' that does not match or past a
// mismatch once a '/' of the pattern was passed; -1 when it is not there.
int32 findSchemeSeparator(const char16* text, const char16* pattern = nullptr);

} // namespace Quelmarsh
