/*
 * Provides an in-memory FFileArchive for tests, along with a private cache location and helpers
 * that turn streams and strings into std::string. MemoryArchive lays the entries' bytes end to
 * end, either in its own memory stream or in a file the test has prepared, and build gives the
 * matching offsets to the nodes. The node tree is thus made from the entry list and not parsed
 * from the data, so list and data must agree.
 */
#pragma once

#include "base/codepage.h"
#include "base/iptr.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/streams/filearchive/ffilearchive.h"
#include "framework/streams/fmemorystream.h"

#include <string>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::Testing
{

// An entry of a made-up container format: a name and a byte range.
class MemoryNode : public FFileArchiveNode
{
public:
    explicit MemoryNode(bool folder) : folder(folder) {}

    MemoryNode* clone() const override { return new MemoryNode(*this); }
    bool isFolder() const override { return folder; }
    void getName(String& result) const override { result = text; }
    void getDisplayName(String& result) const override { result = text; }
    const String& name() const override { return text; }
    uint64 nameHash() const override { return hash; }
    // The hash has to change together with the text; a node with a stale hash would not match a
    // lookup by its new name's hash.
    void setName(const char16* name) override
    {
        text.assign(name);
        text.toWideString();
        hash = hashName(name);
    }
    int64 dataOffset() const override { return offset; }
    int64 storedSize() const override { return size; }
    // A negative content means that no separate size was set, so the stored size also serves as
    // the content size. A test sets content to make the two differ.
    int64 contentSize() const override { return content < 0 ? size : content; }

    bool folder;
    String text;
    uint64 hash = hashName(u"");
    // Stays -1 for folders, which have no place in the data.
    int64 offset = -1;
    int64 size = 0;
    int64 content = -1;
};

struct ArchiveEntry
{
    std::u16string path; // a closing '/' makes a folder
    std::string bytes;
};

// The archive over bytes that the entries' contents make, one after the other.
class MemoryArchive : public FFileArchive
{
public:
    // Over a memory stream of the contents.
    explicit MemoryArchive(const std::vector<ArchiveEntry>& entries)
        : FFileArchive(owned(new FMemoryStream).get())
    {
        for (const ArchiveEntry& entry : entries)
            getStream()->writeRaw(entry.bytes.data(), int32(entry.bytes.size()));
        build(entries);
    }
    // Over an archive file that holds the contents.
    MemoryArchive(FPath* file, const std::vector<ArchiveEntry>& entries, uint32 flags) : FFileArchive(file)
    {
        // The file must already hold contents(entries) in the same order, because build takes the
        // offsets from the list and does not look into the file.
        setFlags(flags);
        build(entries);
    }

    FFileArchiveNode* createEntry(bool folder) override { return new MemoryNode(folder); }

    MemoryNode* node(const char16* path)
    {
        FPath inside(path);
        // The cast holds because createEntry makes nothing but MemoryNode objects.
        return static_cast<MemoryNode*>(findNode(&inside));
    }

    static std::string contents(const std::vector<ArchiveEntry>& entries)
    {
        std::string all;
        for (const ArchiveEntry& entry : entries)
            all += entry.bytes;
        return all;
    }

private:
    // Entries "a" with 3 bytes, "d/" and "d/b" with 5 bytes give "a" offset 0 and "d/b" offset 3;
    // the folder takes no space.
    void build(const std::vector<ArchiveEntry>& entries)
    {
        setRoot(createEntry(true));
        int64 offset = 0;
        for (const ArchiveEntry& entry : entries)
        {
            const bool folder = !entry.path.empty() && entry.path.back() == u'/';
            FPath path(entry.path.c_str(), folder ? kPathFolder : kPathFile);
            auto* made = static_cast<MemoryNode*>(makeNode(&path));
            // Folder entries must carry no bytes: the offset does not advance for them, so bytes
            // laid down for a folder would shift the data of later files.
            if (!made || folder) continue;
            made->offset = offset;
            made->size = int64(entry.bytes.size());
            offset += made->size;
        }
    }
};

// A private temporary folder as the only place for archive caches.
struct CacheWorld
{
    // Must come before tmpdir, whose initializer reads its path; members are built in the order of
    // declaration.
    TemporaryFolder temporary;
    ScopedEnvironment runtime{"XDG_RUNTIME_DIR", ""};
    ScopedEnvironment tmpdir{"TMPDIR", temporary.path};

    std::string base() const { return temporary.path + "/quelmarsh-" + std::to_string(::geteuid()); }
    std::string cacheRoot() const { return base() + "/File Archive"; }
};

// Reads from the current position, not from the start. A null stream gives an empty string, and a
// failed read ends the text just as the end does.
inline std::string readAll(FStream* stream)
{
    std::string bytes;
    char block[256];
    for (int64 got; stream && (got = stream->readRaw(block, sizeof block)) > 0;)
        bytes.append(block, size_t(got));
    return bytes;
}

inline std::string textOf(const String& text)
{
    // The conversion changes the string in place, so it runs on a copy and leaves the caller's
    // text as it was.
    String copy(text);
    copy.toMultiByte(kCP_Utf8);
    return copy.isEmpty() ? std::string() : std::string(copy.text8());
}

} // namespace Quelmarsh::Testing
