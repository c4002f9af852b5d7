#pragma once

#include "base/fstring.h"
#include "cm/cmarray.h"
#include "cm/cmilinkedlist.h"

namespace Quelmarsh
{

class FNPath;

// One entry of an archive's tree: a folder or a file stored as a byte range of the
// archive stream. The container format's subclass holds the name and the range;
// this class links the tree (a folder owns its children) and keeps the marks of the
// cache overlay. Names compare without case, folders sort before files.
class FFileArchiveNode : public CmILink
{
public:
    QM_DECLARE_CM_CLASS(FFileArchiveNode, CmILink)

    // Bits of the node flags.
    enum NodeFlags : uint32
    {
        kRemoved = 1,
        kCached = 2, // the current content lies in the cache
    };

    ~FFileArchiveNode() override;

    FFileArchiveNode* clone() const override = 0;
    // Another node of the same kind and the same name without case.
    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;

    virtual bool isFolder() const = 0;
    virtual void getName(String& result) const = 0;
    virtual void getDisplayName(String& result) const = 0;
    virtual const String& name() const = 0;
    virtual uint64 nameHash() const = 0;
    // Keeps the name hash current.
    virtual void setName(const char16* text) = 0;
    // Negative for none.
    virtual int64 dataOffset() const = 0;
    virtual int64 storedSize() const = 0;
    virtual int64 contentSize() const = 0;
    // "\"name\" size = N Bytes, offset = N".
    virtual void describe(String& result) const;

    // 64-bit FNV-1a over the UTF-16 units, low byte first.
    static uint64 hashName(const char16* text, int32 length = -1);
    // Names that may enter a tree: not empty, not "." or "..", without '/', '\' or NUL.
    static bool isAcceptableName(const String& text);

    FFileArchiveNode* getParent() const { return parent; }
    CmArray& getChildren() { return children; }
    const CmArray& getChildren() const { return children; }
    FFileArchiveNode* childAt(int32 index) const;
    uint32 getNodeFlags() const { return nodeFlags; }
    void setNodeFlags(uint32 flags) { nodeFlags = flags; }
    bool isRemoved() const { return (nodeFlags & kRemoved) != 0; }
    bool isCached() const { return (nodeFlags & kCached) != 0; }
    // No reference added.
    FNPath* getCacheFile() const { return cacheFile; }
    // Takes its own reference; null forgets the file.
    void setCacheFile(FNPath* file);

protected:
    FFileArchiveNode();
    // The copy is outside any tree: no parent, no children, no cache file.
    FFileArchiveNode(const FFileArchiveNode& other);

private:
    friend class FFileArchive;

    FFileArchiveNode* parent = nullptr;
    CmArray children;
    uint32 nodeFlags = 0;
    FNPath* cacheFile = nullptr;
};

} // namespace Quelmarsh
