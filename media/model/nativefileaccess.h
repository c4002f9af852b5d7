#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class CmContainer;
class CmTime;
class FFileIterator;
class FNPath;
class FPath;
class FStream;
class String;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

// What the media model asks of the local file system, behind one seam: the process
// uses the native file system, and tests put in their own volumes, hidden flags and
// slow volume names. Each operation answers as the native file system's of the same
// name; without a native file system every answer is false, 0 or null.
class NativeFileAccess
{
public:
    virtual ~NativeFileAccess() = default;

    virtual bool isAvailable();
    virtual bool exists(FPath* path);
    virtual bool folderExists(FPath* path);
    virtual bool isHidden(FPath* path);
    virtual bool createFolder(FPath* path);
    virtual int32 getVolumeKind(FPath* path);
    virtual const char16* getVolumeKindName(int32 kind);
    virtual void collectVolumes(CmContainer* list, uint32 mask);
    // May block for as long as the volume takes to answer.
    virtual bool getVolumeName(FPath* path, String& name);
    virtual bool getItemInfo(FPath* path, CmTime& modified, CmTime& created, bool& writable, int64& size);
    virtual FStream* openReadStream(FPath* path, int32 mode);
    virtual FStream* openWriteStream(FPath* path, int32 mode);
    virtual bool closeStream(FStream* stream);
    // A new folder listing with one reference for the caller.
    virtual FFileIterator* createIterator(FPath* folder, bool resolveAliases, bool skipTypeDetection);
    virtual void getTemporaryFolder(FNPath& result);

    // The access in use.
    static NativeFileAccess& current();
    // Puts another access in place (null: the native file system's again) and answers
    // the one before, which the caller keeps owning. Tests only, while no other
    // thread asks.
    static NativeFileAccess* replace(NativeFileAccess* access);
};

} // namespace Quelmarsh::QmMedia
