#pragma once

#include "framework/filesystem/archives/fremovablefilesystem.h"

#include <atomic>

namespace Quelmarsh
{

class FArchiveFileStream;
class IVfsFileSystem;
class IVfsIterator;

// The plug-in components that may claim an archive file, in the order they are asked.
class VfsPluginCatalog
{
public:
    virtual ~VfsPluginCatalog() = default;
    virtual int32 count() = 0;
    // A new bare component for the caller, or null when it cannot be made.
    virtual FUnknown* create(int32 index) = 0;
};

// A plug-in's file system seen as an ordinary file system. What the plug-in cannot do
// (read, write, iterate) is answered with false, 0 or null without asking it. Streams
// are handed out as plug-in stream proxies that count themselves into openStreams.
//
// The archive file is opened for reading; the first write asked of a plug-in that can
// write opens it again for reading and writing and moves the plug-in's stream onto it.
// When that fails the archive stays readable and every write is refused from then on.
class FFileSystemAdapter : public FRemovableFileSystem
{
public:
    QM_DECLARE_CLASS(FFileSystemAdapter, FRemovableFileSystem)

    enum Capability : uint8
    {
        kCanRead = 0x01,
        kCanWrite = 0x02,
        kCanIterate = 0x04,
    };

    // Asks the catalog's components in order; the first whose file type equals the
    // archive's decides (a failed initialisation ends the search). A new adapter for
    // the caller, or null.
    static FFileSystemAdapter* open(FPath* archivePath, VfsPluginCatalog& catalog);

    // Takes its own references to the three objects and a copy of the archive's path;
    // the capabilities come from the component's answers.
    FFileSystemAdapter(IVfsFileSystem* fileSystem, FUnknown* component, FArchiveFileStream* archiveStream,
                       const FPath& archivePath);
    ~FFileSystemAdapter() override;
    FFileSystemAdapter(const FFileSystemAdapter&) = delete;
    FFileSystemAdapter& operator=(const FFileSystemAdapter&) = delete;
    FFileSystemAdapter* clone() const override { return nullptr; }

    FStream* openWriteStream(FPath* path, int32 mode, int32* error = nullptr) override;
    FStream* openReadStream(FPath* path, int32 mode, int32* error = nullptr) override;
    bool closeStream(FStream* stream) override;
    bool removeFile(FPath* path) override;
    // An answer of 3 (the plug-in has no such test) counts as existing.
    bool exists(FPath* path) override;
    bool rename(FPath* path, const char16* newName) override;
    bool move(FPath* source, FPath* target, bool updateSource) override;
    FPath* copy(FPath*, FPath*, ProgressHook*, int32) override { return nullptr; }
    bool createFolder(FPath* path) override;
    bool setCurrentFolder(FPath*) override { return false; }
    bool getVolumeName(FPath*, String&) override { return false; }
    bool removeFolder(FPath*, bool) override { return false; }
    bool getDates(FPath*, CmTime&, CmTime&) override { return false; }
    // -1 without the read capability.
    int64 getSize(FPath* path) override;
    int64 getStreamSize(FStream*) override { return -1; }
    bool reservedPathQuery(FPath*) override { return true; }
    bool makeLegalName(String&, char16, bool) override { return false; }
    FFileIterator* createIterator(FPath* folder, bool resolveAliases, bool skipTypeDetection) override;
    int32 countItems(FPath*, bool, bool, int64*) override { return -1; }
    // Tells the component, when it listens, that its archive is dropped.
    void unmount() override;

    uint8 getCapabilities() const { return capabilities.load(); }

private:
    bool can(uint8 capability) const { return (capabilities.load() & capability) != 0; }
    // The read-write archive stream, opened on the first write; false when it cannot be.
    bool prepareWriting();
    FStream* wrap(IBStream* pluginStream);

    IVfsFileSystem* fileSystem;
    FUnknown* component;
    FArchiveFileStream* archiveStream;
    FPath* archivePath;
    std::atomic<uint8> capabilities{0};
};

// A plug-in's iterator seen as a file iterator. After a reset the first item is the
// current one, and the next step answers it before going on.
class FFileSysIteratorAdapter : public FFileIterator
{
public:
    // Takes over the iterator's reference; keeps one on the folder.
    FFileSysIteratorAdapter(IVfsIterator* iterator, FPath* folder);
    ~FFileSysIteratorAdapter() override;

    FPath* current() override { return item; }
    FPath* next() override;
    void reset() override;

private:
    FPath* fetch();

    IVfsIterator* iterator;
    FPath* item = nullptr;
    bool itemPending = false;
};

} // namespace Quelmarsh
