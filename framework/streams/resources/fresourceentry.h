#pragma once

#include "framework/streams/filearchive/ffilearchivenode.h"

namespace Quelmarsh
{

// One entry of a resource file: a folder, or a file whose bytes lie at an offset of
// the archive, stored plainly or through the archive's engine (then the decoded size
// says how many bytes decoding gives).
class FResourceEntry : public FFileArchiveNode
{
public:
    QM_DECLARE_CM_CLASS(FResourceEntry, FFileArchiveNode)

    // Record flags; an entry is made as a folder or a file with zero offset and sizes.
    enum Flags : uint32
    {
        kFolder = 0x1,
        kFile = 0x2,
        kEncoded = 0x4,
        kUtf8Name = 0x8,
    };

    // A node mark beside the inherited ones: store the entry without the engine.
    static constexpr uint32 kStorePlain = 4;

    explicit FResourceEntry(bool folder = false) : flags(folder ? kFolder : kFile), hash(hashName(u"")) {}

    FResourceEntry* clone() const override;
    bool isFolder() const override { return (flags & kFolder) != 0; }
    void getName(String& out) const override { out.assign(entryName); }
    void getDisplayName(String& out) const override { out.assign(entryName); }
    const String& name() const override { return entryName; }
    uint64 nameHash() const override { return hash; }
    void setName(const char16* text) override;
    int64 dataOffset() const override { return getOffset(); }
    int64 storedSize() const override { return getStoredSize(); }
    int64 contentSize() const override { return getDecodedSize(); }
    // The base description and ", compressed = true" or "false".
    void describe(String& out) const override;

    virtual int64 getOffset() const { return offset; }
    virtual int64 getStoredSize() const { return stored; }
    virtual int64 getDecodedSize() const { return decoded; }

    uint32 getFlags() const { return flags; }
    bool isEncoded() const { return (flags & kEncoded) != 0; }
    // Where the bytes are and how they were stored.
    void setData(int64 newOffset, int64 storedSize, int64 decodedSize, bool encoded);
    void setOffset(int64 newOffset) { offset = newOffset; }
    void setFlags(uint32 newFlags) { flags = newFlags; }
    void markRemoved() { setNodeFlags(getNodeFlags() | kRemoved); }

    // The files at any depth below the node.
    static int32 countFiles(const FFileArchiveNode* folder);

private:
    uint32 flags;
    int64 offset = 0;
    int64 stored = 0;
    int64 decoded = 0;
    uint64 hash;
    String entryName;
};

} // namespace Quelmarsh
