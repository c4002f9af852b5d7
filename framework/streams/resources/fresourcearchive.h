#pragma once

#include "base/flock.h"
#include "framework/streams/filearchive/ffilearchive.h"
#include "framework/streams/resources/fresourceentry.h"

namespace Quelmarsh
{

class FCompressionEngine;
class FFileType;
namespace ResourceFile
{
class RecordReader;
}
class IResourceArchivePathFilter;
class ProgressHook;

// Reads and writes KVQ resource files (layout in resourcefileformat.h): a folder tree
// packed into one file, entries optionally stored through a compression engine and
// decoded transparently when read. Reading goes through the inherited archive file
// system; writing is create, any number of addFileData or addFolder, finish.
//
// Damaged files fail open: a directory or entry data outside the file, more records
// than the directory holds, folders nested past a fixed depth. Nothing outside the
// file is read. Rewrites keep the archive whole until they are done: compaction
// writes a new file beside the archive and renames it over the archive, and a
// compaction that stops early deletes its new file and leaves the archive as it was.
// replaceEntry changes the file in place (moving the bytes behind the entry), which
// a crash halfway through can leave damaged.
//
// One writer at a time; whole-entry reads from a bare stream take the archive's lock.
class FResourceArchive : public FFileArchive
{
public:
    QM_DECLARE_CM_CLASS(FResourceArchive, FFileArchive)

    // Flags of create, addFolder and buildFromFolder.
    enum BuildFlags : int32
    {
        kRecurse = 0x1,
        kUseEngine = 0x2,
        kSkipFoldersWithoutFiles = 0x4,
    };

    explicit FResourceArchive(FPath* file);
    explicit FResourceArchive(FStream* stream);
    ~FResourceArchive() override;
    FResourceArchive(const FResourceArchive& other);

    FResourceArchive* clone() const override;

    // Entries stored through the engine come out decoded.
    FStream* openReadStream(FPath* path, int32 mode, int32* error = nullptr) override;
    int64 getStreamSize(FStream* stream) override;

    bool open() override;
    bool rewrite(int32 flags, ProgressHook* progress) override { return compact(flags, progress); }
    bool close() override;
    FFileArchiveNode* createEntry(bool folder) override { return new FResourceEntry(folder); }

    // Starts a new archive in the archive's file (emptied): header line, empty root.
    // With kUseEngine the engine of the class id (the first engine for null).
    virtual bool create(int32 flags, const FUID* engineClassId);
    virtual void setFilter(IResourceArchivePathFilter* newFilter) { filter = newFilter; }
    // Releases the current engine and creates the one of the class id (the first of
    // its category for null); true when an engine is set now.
    virtual bool setEngine(const FUID* classId);
    // Writes directory and trailer at the stream's position, the end of the data.
    // Version 1 without engine, 3 with one or when an offset or size needs 64 bits.
    // An entry whose stored name exceeds 2047 bytes is left out with what it holds,
    // and the answer is false; so is a short write.
    virtual bool finish();

    // Stores the source's bytes (from its start) at the target's position and records
    // where in the entry. Through the engine only when its trial on the first bytes
    // gives a ratio below 1. A cancelled progress, a failing read or a short write
    // fails.
    bool addFileData(FStream* source, FStream* target, FResourceEntry* entry, ProgressHook* progress);
    bool writeEntryData(FStream* source, FResourceEntry* entry, ProgressHook* progress)
    {
        return addFileData(source, getStream(), entry, progress);
    }
    // Adds the folder's items below the parent entry, in name order. False when a file
    // could not be read or stored; the walk ends when cancel becomes set.
    bool addFolder(FResourceEntry* parent, FPath* folder, int32 flags, ProgressHook* progress, bool& cancel);
    // create, addFolder on the root, finish, close.
    bool buildFromFolder(FPath* folder, int32 flags, ProgressHook* progress);
    // Rewrites the archive without the entries marked removed; with kUseEngine and no
    // engine the first engine is taken. Leaves the archive open on the new file.
    bool compact(int32 flags, ProgressHook* progress);
    // Gives one entry of the archive file the bytes of the source file, in place.
    static bool replaceEntry(FPath* archiveFile, FPath* entryPath, FPath* sourceFile);
    // The entry's bytes read whole under the lock, decoded when stored through the
    // engine; null when they cannot be read.
    FStream* readEntryToMemory(FFileArchiveNode* node);

    FCompressionEngine* getEngine() const { return engine; }
    FStream* getArchiveStream() const { return getStream(); }

    static void registerFormat(uint32 tag, int16 version, bool isDefault);
    // The resource file type for the header line, else null.
    static FFileType* detectHeader(unsigned char* bytes, int count);
    // A new open archive on the file, or null.
    static FResourceArchive* openFile(FPath* file);
    static FFileType& fileType();

    // The texts this class shows.
    static const char16 kCompressionNotSupported[];
    static const char16 kAddingFile[];

private:
    class SavedEntries;

    bool readHeader(int64& dataStart);
    bool readDirectory(int64 fileSize, int64 dataStart);
    bool readEntries(FFileArchiveNode* parent, ResourceFile::RecordReader& reader, int32& remaining,
                     int32 depth, int64 dataStart);
    // Directory and trailer of the tree at the target's position.
    bool writeDirectory(FFileArchiveNode* tree, FStream& target);
    bool copyEntries(FFileArchiveNode* folder, FResourceArchive& into, ProgressHook* progress, int32& done,
                     SavedEntries& saved);
    // A decoding stream over the window (taken over), or null.
    FStream* openDecoding(FResourceEntry& entry, FStream* window);
    bool replaceOne(FPath* entryPath, FPath* sourceFile);
    static void shiftOffsets(FFileArchiveNode* folder, FResourceEntry* replaced, int64 from, int64 delta);

    FCompressionEngine* engine = nullptr;
    IResourceArchivePathFilter* filter = nullptr;
    bool utf8Names = true;
    Base::Thread::FLock lock;
    // Where the directory begins: the end of the data, as read by open.
    int64 directoryStart = 0;
};

} // namespace Quelmarsh
