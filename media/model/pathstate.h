#pragma once

#include "base/fstring.h"
#include "cm/cmobject.h"
#include "media/model/ipathstate.h"

namespace Quelmarsh
{
class CmOrderedArray;
class FMemoryStream;
class FNPath;
class FStream;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia::MediaService
{

// The scan state of one folder: a native path and a state word (the scan state with
// kPartiallyExcludedFlag). Path states sort by path text without case and with '/'
// before every other character, so that a folder's descendants follow it directly in
// a sorted collection; a state in probe mode (matchDescendants) compares equal to
// every path strictly inside its folder, so one search finds a whole subtree.
// Comparisons cache both texts on first use and never refresh them. No lock: the
// service guards its collection.
class PathState : public CmObject, public IPathState, public IPathStateRaw
{
public:
    static constexpr const char8* kClassName = "QmMedia::MediaService::PathState";

    PathState() = default;
    // A native copy of the path (none for null); the state word is taken unmasked.
    PathState(IPath2* path, int32 state);
    // Shares the path, copies the state, the probe flag and the caches.
    PathState(const PathState& other);
    PathState& operator=(const PathState&) = delete;
    ~PathState() override;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    const char8* isA() const override { return kClassName; }
    bool isA(const char8* name) const override { return isTypeOf(name, false); }
    bool isTypeOf(const char8* name, bool askBaseClass = true) const override;
    const MetaClass* getMetaClass() const override { return &metaClassRecord; }

    bool isEqual(const CmObject* other) const override { return compare(other) == 0; }
    // Negative when this state sorts first; 0 when it cannot compare (no path, or
    // another kind of object).
    int32 compare(const CmObject* other) const override;
    // The state word, then the path as an archive object. Restoring answers false
    // when no path could be read.
    bool restore(FArchive* archive) override;
    bool store(FArchive* archive) override;
    PathState* clone() const override { return new PathState(*this); }

    int32 getState() override { return state & ~kPartiallyExcludedFlag; }
    IPath2* getPath() override;
    int32 getRawState() override { return state; }

    // Excluded clears the flag; any other state keeps it.
    void setScanState(int32 newState);
    bool isPartiallyExcluded() const { return (state & kPartiallyExcludedFlag) != 0; }
    void setPartiallyExcluded(bool excluded);
    FNPath* getNativePath() const { return path; }
    bool matchDescendants = false;

    // The scan state of a path in a sorted collection: its own entry's state (the flag
    // reported through partiallyExcluded), else the nearest ancestor's — excluded when
    // the ancestor is partially excluded — else kError.
    static int32 lookupState(const CmOrderedArray& collection, IPath2* path,
                             bool* partiallyExcluded = nullptr);
    // A new memory stream (one reference, the caller's) holding the collection.
    static FMemoryStream* saveCollection(CmObject* collection);
    // A new sorted collection (one reference, the caller's) read from the stream;
    // entries that come without a path are left out.
    static CmOrderedArray* loadCollection(FStream* stream);

    template <class T>
    static void releasePath(T** pointer)
    {
        if (*pointer) (*pointer)->release();
        *pointer = nullptr;
    }

    static MetaClass metaClassRecord;

private:
    // The caches, filled on first use.
    String& pathText() const;
    String& folderPathText() const;

    int32 state = 0;
    FNPath* path = nullptr;
    mutable String text;
    mutable String folderText;
};

} // namespace Quelmarsh::QmMedia::MediaService
