/*
 * Changes an existing archive in two ways. compact copies the live entries into a new file through
 * copyEntries, which points the open tree at the new offsets as it goes, while SavedEntries keeps
 * the old values in case the work stops. replaceEntry works in the archive file itself: it
 * prepares the new bytes in memory, moves the data behind the entry by the size difference, shifts
 * the offsets in the tree to match and writes the directory again. Both write the directory after
 * the data, because it records where the data ended up.
 */
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/uniquefilename.h"
#include "framework/services/progresshook.h"
#include "framework/services/translatedstring.h"
#include "framework/streams/compression/fcompressionengine.h"
#include "framework/streams/ffilestream.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/resources/fresourcearchive.h"
#include "framework/streams/resources/iresourcearchivepathfilter.h"

#include <algorithm>
#include <vector>

namespace Quelmarsh
{

namespace
{

constexpr int32 kMoveBlock = 0x10000;
// Read and write, for changing the archive file in place.
constexpr int32 kUpdateMode = 7;

// Repeats short reads until count bytes are in; writeAt instead fails on the first short write.
bool readAt(FStream& file, int64 position, uint8* bytes, int64 count)
{
    if (file.seek(position, IBStream::kSeekSet) != position) return false;
    while (count > 0)
    {
        const int64 got = file.readRaw(bytes, int32(std::min<int64>(count, kMoveBlock)));
        if (got <= 0) return false;
        bytes += got;
        count -= got;
    }
    return true;
}

bool writeAt(FStream& file, int64 position, const uint8* bytes, int64 count)
{
    if (file.seek(position, IBStream::kSeekSet) != position) return false;
    while (count > 0)
    {
        const int32 step = int32(std::min<int64>(count, kMoveBlock));
        if (file.writeRaw(bytes, step) != step) return false;
        bytes += step;
        count -= step;
    }
    return true;
}

// Moves the bytes [from, to) of the file by delta: down from the front, up from the
// back, so that no byte is overwritten before it has moved.
bool moveRange(FStream& file, int64 from, int64 to, int64 delta)
{
    const int64 blockSize = delta > 0 ? std::max<int64>(kMoveBlock, delta) : kMoveBlock;
    // The block is no larger than the range. An empty range gives an empty block, and neither loop
    // runs.
    std::vector<uint8> block(size_t(std::min<int64>(blockSize, std::max<int64>(to - from, 0))));
    if (delta < 0)
    {
        for (int64 at = from; at < to;)
        {
            const int64 n = std::min<int64>(int64(block.size()), to - at);
            if (!readAt(file, at, block.data(), n) || !writeAt(file, at + delta, block.data(), n))
                return false;
            at += n;
        }
        return true;
    }
    // Moving 200000 bytes up by 10 takes three blocks of 65536 from the back and a last one of
    // 3392 at the front. Each block is read whole before it is written, so its old and new places
    // may overlap.
    for (int64 at = to; at > from;)
    {
        const int64 n = std::min<int64>(int64(block.size()), at - from);
        at -= n;
        if (!readAt(file, at, block.data(), n) || !writeAt(file, at + delta, block.data(), n)) return false;
    }
    return true;
}

} // namespace

// What compaction changes in the tree, so that a compaction that stops early leaves
// the open archive as it was.
class FResourceArchive::SavedEntries
{
public:
    // Must be called before the entry is changed. The pointer is bare, so restore needs the tree
    // to be still in place.
    void keep(FResourceEntry* entry)
    {
        saved.push_back({entry, entry->getFlags(), entry->getNodeFlags(), entry->getOffset(),
                         entry->getStoredSize(), entry->getDecodedSize()});
    }
    void restore()
    {
        for (const Saved& s : saved)
        {
            s.entry->setFlags(s.flags);
            s.entry->setNodeFlags(s.nodeFlags);
            s.entry->setData(s.offset, s.stored, s.decoded, (s.flags & FResourceEntry::kEncoded) != 0);
        }
    }

private:
    struct Saved
    {
        FResourceEntry* entry;
        uint32 flags;
        uint32 nodeFlags;
        int64 offset;
        int64 stored;
        int64 decoded;
    };
    std::vector<Saved> saved;
};

// Walks the tree depth first and stores each live file entry afresh in the new archive, from its
// decoded bytes. addFileData overwrites the offset and sizes in the open tree's entry, so the
// source is opened and the old values are saved before it runs. After a false answer the tree is
// partly changed until the caller restores it.
bool FResourceArchive::copyEntries(FFileArchiveNode* folder, FResourceArchive& into, ProgressHook* progress,
                                   int32& done, SavedEntries& saved)
{
    static const TranslatedString addingFile(kAddingFile);
    for (int32 i = 0; i < folder->getChildren().getCount(); ++i)
    {
        auto* entry = dynamic_cast<FResourceEntry*>(folder->childAt(i));
        if (!entry || entry->isRemoved()) continue;
        if (progress && progress->isCanceled()) return false;
        if (entry->isFolder())
        {
            if (!copyEntries(entry, into, progress, done, saved)) return false;
            continue;
        }
        FPath path;
        nodePath(entry, path);
        FStream* source = openReadStream(&path, kReadMode);
        saved.keep(entry);
        if (!source)
        {
            // Without a filter, or when the filter leaves stop set, one unreadable entry ends the
            // compaction.
            bool stop = true;
            if (filter) filter->entryUnreadable(this, entry, stop);
            if (stop) return false;
            // Excused: the new file goes without it.
            entry->markRemoved();
            continue;
        }
        if (progress)
        {
            String text(addingFile.get());
            String name(entry->name());
            text.replace(u"%s", name.text16());
            progress->setText(text.text16());
        }
        // No progress is passed on, so a cancel is noticed between entries, not within one.
        const bool copied = into.addFileData(source, into.getStream(), entry, nullptr);
        closeStream(source);
        if (!copied) return false;
        if (progress) progress->setValue(++done);
    }
    return true;
}

bool FResourceArchive::compact(int32 compactFlags, ProgressHook* progress)
{
    auto* archiveFile = dynamic_cast<FNPath*>(getArchivePath());
    if (!archiveFile || !getStream() || !getRoot()) return false;
    // A failure here is not fatal: without an engine the new archive is created without
    // kUseEngine.
    if ((compactFlags & kUseEngine) && !engine) setEngine(nullptr);
    if (progress)
    {
        progress->setText(u"");
        progress->setMin(0);
        progress->setMax(FResourceEntry::countFiles(getRoot()));
        progress->setValue(0);
    }

    // The new file gets a name in the archive's own folder: for data.kvq it starts from ~data.kvq,
    // which is then made unique.
    FNPath* newFile = archiveFile->clone();
    String name(u"~");
    name.append(archiveFile->getName());
    newFile->setName(name.text16());
    UniqueFilenameAlgorithm unique(true);
    newFile->makeUniqueName(&unique);

    FUID engineId;
    if (engine) engine->getClassId(engineId);
    auto* rewritten = new FResourceArchive(newFile);
    bool done = rewritten->create(engine ? kUseEngine : 0, engine ? &engineId : nullptr);
    rewritten->setFilter(filter);
    SavedEntries saved;
    int32 copied = 0;
    done = done && copyEntries(getRoot(), *rewritten, progress, copied, saved);
    // Writes the open tree, not the new archive's own, because copyEntries has put the new offsets
    // into its entries.
    done = done && rewritten->writeDirectory(getRoot(), *rewritten->getStream());
    rewritten->close();
    rewritten->release();

    FNFileSystem* files = FNFileSystem::instance();
    if (!done)
    {
        saved.restore();
        files->removeFile(newFile);
        newFile->release();
        return false;
    }
    // The tree now describes the new file, so it is closed here and read again by open below. If
    // the rename fails, that open returns to the old file and the answer is still false.
    close();
    // The finished file takes the archive's place in one step.
    String archiveName(archiveFile->getName());
    const bool renamed = files->rename(newFile, archiveName.text16());
    if (!renamed) files->removeFile(newFile);
    newFile->release();
    const bool reopened = open();
    return renamed && reopened;
}

bool FResourceArchive::replaceEntry(FPath* archiveFile, FPath* entryPath, FPath* sourceFile)
{
    if (!archiveFile || !entryPath || !sourceFile) return false;
    auto* archive = new FResourceArchive(archiveFile);
    const bool replaced = archive->open() && archive->replaceOne(entryPath, sourceFile);
    archive->release();
    return replaced;
}

bool FResourceArchive::replaceOne(FPath* entryPath, FPath* sourceFile)
{
    auto* entry = dynamic_cast<FResourceEntry*>(findNode(entryPath));
    if (!entry || entry->isFolder() || entry->isRemoved()) return false;
    FNFileSystem* files = FNFileSystem::instance();
    auto* file = dynamic_cast<FFileStream*>(files->openReadStream(getArchivePath(), kUpdateMode));
    FStream* source = files->openReadStream(sourceFile, kReadMode);
    auto* encoded = new FMemoryStream;
    bool done = file && source;

    const int64 oldOffset = entry->getOffset();
    const int64 oldEnd = oldOffset + entry->getStoredSize();
    const int64 dataEnd = directoryStart;
    // Encoding into memory first means that a source that cannot be read or stored leaves the
    // archive file untouched. The entry now holds its offset within that memory stream, so
    // oldOffset is put back below.
    done = done && addFileData(source, encoded, entry, nullptr);
    // An entry at 1000 that grows from 100 to 130 bytes gives delta 30: with the data ending at
    // 5000, the bytes from 1100 to 5000 move to 1130, and the directory is written at 5030.
    const int64 delta = entry->getStoredSize() - (oldEnd - oldOffset);
    if (done)
    {
        file->setByteOrder(FStreamer::kLittleEndian);
        entry->setOffset(oldOffset);
        // When the entry grows, the data behind it has to move first, or the new bytes would
        // overwrite its beginning.
        if (delta == 0)
            done = writeAt(*file, oldOffset, encoded->getData(), encoded->getSize());
        else if (delta < 0)
            done = writeAt(*file, oldOffset, encoded->getData(), encoded->getSize()) &&
                   moveRange(*file, oldEnd, dataEnd, delta);
        else
            done = moveRange(*file, oldEnd, dataEnd, delta) &&
                   writeAt(*file, oldOffset, encoded->getData(), encoded->getSize());
    }
    if (done)
    {
        shiftOffsets(getRoot(), entry, oldEnd, delta);
        // The old directory is not moved but written anew where the data now ends, after the
        // offsets are shifted. The truncation then cuts off what remains of a longer old file.
        done = file->seek(dataEnd + delta, IBStream::kSeekSet) == dataEnd + delta &&
               writeDirectory(getRoot(), *file);
        file->flush();
        done = done && file->truncate(file->tell());
    }
    encoded->release();
    if (source) files->closeStream(source);
    if (file) files->closeStream(file);
    return done;
}

// Adds delta to the offsets of the file entries that lay behind the replaced one, in all folders.
// The replaced entry is excluded by pointer: if it was empty before, its own offset equals from
// and would be shifted too.
void FResourceArchive::shiftOffsets(FFileArchiveNode* folder, FResourceEntry* replaced, int64 from,
                                    int64 delta)
{
    for (int32 i = 0; i < folder->getChildren().getCount(); ++i)
    {
        auto* entry = dynamic_cast<FResourceEntry*>(folder->childAt(i));
        if (!entry) continue;
        if (entry->isFolder())
            shiftOffsets(entry, replaced, from, delta);
        else if (entry != replaced && entry->getOffset() >= from)
            entry->setOffset(entry->getOffset() + delta);
    }
}

} // namespace Quelmarsh
