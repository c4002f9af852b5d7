#pragma once

#include "framework/filesystem/native/ffilesystem.h"
#include "framework/filesystem/virtual/fvfshandler.h"

namespace Quelmarsh
{

class FNPath;

// A file system rooted somewhere else. Two ways in: a native folder, whose contents
// then appear below "/" (the virtual path "/a/b" is the folder's "a/b"); or an
// archive file, opened by the first registered handler for its file type, whose
// own paths are used unchanged. Every operation converts the caller's paths for the
// target, forwards the call and converts paths that come back.
//
// Refused: operations that change anything while the write bit is clear (they answer
// false or null without reaching the target; copy only reads and is forwarded), and
// below a native folder any path with a "." or ".." name, so that every target stays
// inside the folder. Without a target (no handler for the type, a failing factory, a
// root that is no native path) every operation answers false, 0 or null.
//
// No lock of its own: the target's rules apply to forwarded calls.
class FVFileSystem : public FFileSystem
{
public:
    QM_DECLARE_CLASS(FVFileSystem, FFileSystem)

    enum Access : uint8
    {
        kRead = 0x1,
        kWrite = 0x2,
    };

    // Rooted at a native folder or archive file; the path is copied.
    FVFileSystem(FPath* root, bool readOnly);
    // Over a file system: the process's native one is shared, any other takes over
    // the caller's reference.
    FVFileSystem(FFileSystem* target, bool readOnly);
    ~FVFileSystem() override;

    FVFileSystem* clone() const override { return nullptr; }

    FStream* openWriteStream(FPath* path, int32 mode, int32* error = nullptr) override;
    FStream* openReadStream(FPath* path, int32 mode, int32* error = nullptr) override;
    bool closeStream(FStream* stream) override;
    bool removeFile(FPath* path) override;
    bool exists(FPath* path) override;
    bool rename(FPath* path, const char16* newName) override;
    bool move(FPath* source, FPath* target, bool updateSource) override;
    // Answers the caller's target path when the target file system copied.
    FPath* copy(FPath* source, FPath* target, ProgressHook* progress, int32 flags) override;
    bool createFolder(FPath* path) override;
    bool setCurrentFolder(FPath* path) override;
    bool getVolumeName(FPath* path, String& name) override;
    bool removeFolder(FPath* path, bool recursive) override;
    bool getDates(FPath* path, CmTime& modified, CmTime& created) override;
    int64 getSize(FPath* path) override;
    int64 getStreamSize(FStream* stream) override;
    bool makeLegalName(String& name, char16 replacement, bool trim) override;
    // Needs the virtual folder to exist; items come back as virtual paths.
    FFileIterator* createIterator(FPath* folder, bool resolveAliases, bool skipTypeDetection) override;
    using FFileSystem::setWritable;

    virtual bool isValid() const { return target != nullptr; }
    virtual void setWritable(bool writable);
    // A new path for the target, or null for a path that would leave the root folder.
    virtual FPath* toTargetPath(FPath* path);
    // A new path for callers.
    virtual FPath* toVirtualPath(FPath* path);

    // The file system that does the work (no reference added), or null.
    FFileSystem* getTarget() const { return target; }
    bool canWrite() const { return (access & kWrite) != 0; }

    // Appends a handler; no duplicate check. Handlers are asked in registration order.
    static bool registerHandler(FFileType* fileType, FVfsHandler::Factory factory);

private:
    // The converted path released when the scope ends.
    class TargetPath;

    FPath* rootPath = nullptr;
    FFileSystem* target = nullptr;
    bool targetShared = false;
    FNPath* rootFolder = nullptr;
    uint8 access = kRead;
};

} // namespace Quelmarsh
