// The writing side of a content pack: its filter, the generated entries and the
// description, and the raw appending of entry data.
#include "base/codepage.h"
#include "framework/filesystem/paths/fpath.h"
#include "framework/streams/fstream.h"
#include "media/content/archives/archivexmlpathfilter.h"
#include "media/content/archives/contentpack.h"
#include "media/model/heldpointer.h"

#include <vector>

namespace Quelmarsh::QmMedia
{

namespace
{


// The pack's own resource entry at the path, or null.
FResourceEntry* resourceEntryAt(ContentPack& pack, FPath& path)
{
    return dynamic_cast<FResourceEntry*>(pack.findNode(&path));
}

// Deletes the file a generated entry was written to. The archive marks the entry
// removed for its lookups; the entry's data are in the pack by now, so the mark goes
// again and the entry stays in the directory and reads from the pack.
void discardTemporary(ContentPack& pack, FPath& path)
{
    pack.removeFile(&path);
    if (FFileArchiveNode* node = pack.findNode(&path))
        node->setNodeFlags(node->getNodeFlags() & ~FFileArchiveNode::kRemoved);
}

void setStorePlain(FResourceEntry& entry, bool plain)
{
    const uint32 flags = entry.getNodeFlags() & ~FResourceEntry::kStorePlain;
    entry.setNodeFlags(plain ? flags | FResourceEntry::kStorePlain : flags);
}

} // namespace

bool ContentPack::setPathFilter(IResourceArchivePathFilter* chained)
{
    FResourceArchive::setFilter(nullptr);
    delete pathFilter;
    pathFilter = new ArchiveXMLPathFilter(chained);
    FResourceArchive::setFilter(pathFilter);
    return true;
}

void ContentPack::setMetadataContext(FUnknown* context)
{
    replaceHeld(metadataContext, context);
}

bool ContentPack::setMetadataBuilders(const TArray<IPtr<IMetadataBuilder>>& list)
{
    TArray<IPtr<IMetadataBuilder>> copy(10);
    for (int32 i = 0; i < list.total(); ++i)
        copy.add(list.at(i));
    builders.removeAll();
    for (int32 i = 0; i < copy.total(); ++i)
        builders.add(copy.at(i));
    return true;
}

bool ContentPack::writeText(const String& text, FStream* stream)
{
    if (!stream) return false;
    String bytes(text);
    if (bytes.isWideString() && !bytes.toMultiByte(kCP_Utf8)) return false;
    const int32 count = bytes.length();
    if (count == 0) return true;
    return stream->writeRaw(bytes.text8(), count) == count;
}

bool ContentPack::writeMetadata()
{
    if (!metadataContext) return false;
    CmArray* accepted = pathFilter ? &pathFilter->acceptedPaths() : nullptr;
    for (int32 i = 0; i < builders.total(); ++i)
    {
        IMetadataBuilder* builder = builders.at(i);
        String content;
        FPath entryPath;
        bool keepRaw = false;
        if (!builder || !builder->build(&info, accepted, metadataContext, content, entryPath, keepRaw))
            continue;
        if (content.isEmpty()) return true;

        FStream* stream = openWriteStream(&entryPath, kWriteBit);
        if (!stream) return false;
        bool stored = writeText(content, stream);
        stream->flush();
        FResourceEntry* entry = stored ? resourceEntryAt(*this, entryPath) : nullptr;
        if (entry)
        {
            setStorePlain(*entry, keepRaw);
            stored = writeEntryData(stream, entry, nullptr);
        }
        closeStream(stream);
        discardTemporary(*this, entryPath);
        if (!stored || !entry) return false;
    }
    return true;
}

bool ContentPack::writeArchiveInfo(bool removeTemporary)
{
    FPath entryPath(getArchiveInfoVersion() < 4 ? kOlderArchiveInfoEntry : kArchiveInfoEntry, kPathFile);
    FStream* stream = openWriteStream(&entryPath, kWriteBit);
    if (!stream) return false;
    bool written = info.writeOwnXml(stream);
    stream->flush();
    if (written)
    {
        FResourceEntry* entry = resourceEntryAt(*this, entryPath);
        written = entry && appendRawEntryData(stream, entry);
        // Kept out of the engine: readers find the description without decoding.
        if (written && entry->getStoredSize() > 0) setStorePlain(*entry, true);
    }
    closeStream(stream);
    if (removeTemporary) discardTemporary(*this, entryPath);
    return written;
}

bool ContentPack::appendRawEntryData(FStream* source, FResourceEntry* entry)
{
    FStream* target = getStream();
    if (!target || !source || !entry || !source->rewind()) return false;
    const int64 offset = target->tell();
    if (offset < 0) return false;
    std::vector<uint8> block(kCopyBlock);
    int64 count = 0;
    for (;;)
    {
        const int64 got = source->readRaw(block.data(), kCopyBlock);
        if (got < 0) return false;
        if (got == 0) break;
        const int64 put = target->writeRaw(block.data(), int32(got));
        if (put > 0) count += put;
        if (put != got) return false;
    }
    entry->setData(offset, count, count, false);
    return true;
}

bool ContentPack::finish()
{
    return writeMetadata() && writeArchiveInfo(true) && FResourceArchive::finish();
}

} // namespace Quelmarsh::QmMedia
