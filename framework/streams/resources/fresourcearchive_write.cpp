/*
 * Packs a folder into an archive stream: the header line goes first, then the files' bytes one
 * after the other, and last a directory of the entries with a trailer. While the walk over the
 * disk appends data, it hangs entries with offsets and sizes into the node tree. The directory is
 * written from that tree, so it has to wait until the data is complete. The stream's current
 * position links the steps, since data and directory both go where the last write ended.
 */
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/services/progresshook.h"
#include "framework/streams/compression/fcompressionstream.h"
#include "framework/streams/filearchive/progressproxyhook.h"
#include "framework/streams/resources/fresourcearchive.h"
#include "framework/streams/resources/iresourcearchivepathfilter.h"
#include "framework/streams/resources/resourcefileformat.h"

#include <algorithm>
#include <vector>

namespace Quelmarsh
{

using namespace ResourceFile;

namespace
{

constexpr float kQuality = 0.5f;
constexpr int32 kCopyBlock = 0x10000;
constexpr int32 kCreateMode = 7;

// Copies from the source's position to the target's in blocks; the bytes written go
// to written. A failing read, a short write or a cancelled progress fails.
bool copyPlain(FStream& source, FStream& target, ProgressHook* progress, int64& written)
{
    std::vector<uint8> block(kCopyBlock);
    written = 0;
    // Progress counts in units of the divisor: with a divisor of 1024, 65536 written bytes set the
    // value to 64. A missing hook or a divisor of zero or less gives 1, so the division below is
    // always defined.
    const int32 unit = progress && progress->getDivisor() > 0 ? progress->getDivisor() : 1;
    for (;;)
    {
        const int64 got = source.readRaw(block.data(), kCopyBlock);
        if (got < 0) return false;
        if (got == 0) return true;
        const int64 put = target.writeRaw(block.data(), int32(got));
        if (put > 0) written += put;
        if (put != got) return false;
        if (progress)
        {
            progress->setValue(int32(written / unit));
            if (progress->isCanceled()) return false;
        }
    }
}

std::vector<FNPath*> sortedItems(FPath* folder)
{
    std::vector<FNPath*> items;
    FFileIterator* iterator = FNFileSystem::instance()->createIterator(folder, false, true);
    if (!iterator) return items;
    while (FPath* item = iterator->next())
        if (auto* native = dynamic_cast<FNPath*>(item)) items.push_back(native->clone());
    iterator->release();
    // The listing order of the disk is arbitrary; name order makes archives repeatable.
    std::sort(items.begin(), items.end(),
              [](const FNPath* a, const FNPath* b)
              {
                  const int32 order = FPath::compare(a, b, false);
                  return order != 0 ? order < 0 : FPath::compare(a, b, true) < 0;
              });
    return items;
}

bool isFolderItem(FNPath& item)
{
    if (item.isFolder()) return true;
    // A link to a folder is not followed: the walk stays inside the folder it packs.
    FNPath probe(item);
    return item.isLink() && FNFileSystem::instance()->folderExists(&probe);
}

void releaseAll(std::vector<FNPath*>& items)
{
    for (FNPath* item : items)
        item->release();
    items.clear();
}

} // namespace

bool FResourceArchive::create(int32 createFlags, const FUID* engineClassId)
{
    close();
    if (createFlags & kUseEngine) setEngine(engineClassId);
    if (getArchivePath())
    {
        FStream* file = FNFileSystem::instance()->openWriteStream(getArchivePath(), kCreateMode);
        if (!file) return false;
        adoptStream(file);
    }
    else if (!getStream() || !getStream()->rewind())
        return false;
    FStream* stream = getStream();
    stream->setByteOrder(FStreamer::kLittleEndian);
    // The count of 25 leaves out the literal's closing zero, so in a newly created file the first
    // data lands at offset 25.
    if (stream->writeRaw(kHeaderLine, kHeaderSize) != kHeaderSize) return false;
    setRoot(createEntry(true));
    return true;
}

// On success the entry says where its bytes lie. On failure it keeps its old data, and bytes that
// already reached the target stay there unreferenced; later entries are not disturbed, because
// each takes its offset from the target's position at that time.
bool FResourceArchive::addFileData(FStream* source, FStream* target, FResourceEntry* entry,
                                   ProgressHook* progress)
{
    if (!source || !target || !entry) return false;
    // The filter is told before the node flags are read, so a kStorePlain that it sets on the
    // entry still counts.
    if (filter && target == getStream()) filter->willAddEntry(this, entry, progress);

    bool throughEngine = engine && !(entry->getNodeFlags() & FResourceEntry::kStorePlain);
    // The engine is used only for an expected gain: an estimate of 0.8 compresses, while 1.0 or
    // more falls back to a plain copy.
    if (throughEngine)
        throughEngine =
            source->rewind() && FCompressionStream::estimateRatio(source, engine, kQuality) < 1.0f;
    if (!source->rewind()) return false;
    const int64 offset = target->tell();
    if (offset < 0) return false;

    if (throughEngine)
    {
        if (!FCompressionStream::compress(source, target, engine, progress, kQuality)) return false;
        // Both sizes come from positions: with offset 25, the target now at 1025 and the source
        // read up to 4000, the entry gets 1000 stored and 4000 decoded bytes.
        entry->setData(offset, target->tell() - offset, source->tell(), true);
        return true;
    }
    int64 written = 0;
    if (!copyPlain(*source, *target, progress, written)) return false;
    entry->setData(offset, written, written, false);
    return true;
}

// A file that fails makes the result false, but the walk goes on with the next one. Cancelling is
// different: cancel is one variable shared by all levels of the recursion, so once set it ends the
// callers' loops as well.
bool FResourceArchive::addFolder(FResourceEntry* parent, FPath* folder, int32 addFlags,
                                 ProgressHook* progress, bool& cancel)
{
    FStream* stream = getStream();
    if (!parent || !folder || !stream) return false;
    FNFileSystem* files = FNFileSystem::instance();
    std::vector<FNPath*> items = sortedItems(folder);
    bool result = true;
    for (FNPath* item : items)
    {
        if (cancel || (progress && progress->isCanceled()))
        {
            cancel = true;
            break;
        }
        const bool isFolder = isFolderItem(*item);
        if ((isFolder && !(addFlags & kRecurse)) || (filter && !filter->accept(item))) continue;

        auto* entry = new FResourceEntry(isFolder);
        entry->setName(PathUnits::of(item->getName()));
        if (isFolder)
        {
            if (!addChild(parent, entry)) continue;
            if (!addFolder(entry, item, addFlags, progress, cancel)) result = false;
            // A folder can be judged only after its contents were walked. For a/b without files, b
            // leaves a first, then a counts zero files and goes too.
            if ((addFlags & kSkipFoldersWithoutFiles) && FResourceEntry::countFiles(entry) == 0)
                removeChild(parent, entry);
            continue;
        }

        FStream* file = files->openReadStream(item, kReadMode);
        if (!file)
        {
            entry->release();
            result = false;
            continue;
        }
        const int64 fileSize = files->getSize(item);
        bool stored = false;
        if (progress)
        {
            progress->setText(PathUnits::of(entry->name()));
            auto* fileProgress = new UFileArchiveLocalHook(progress, progress->getValue());
            stored = addFileData(file, stream, entry, fileProgress);
            fileProgress->release();
        }
        else
            stored = addFileData(file, stream, entry, nullptr);
        files->closeStream(file);

        // An entry joins only when disk and archive agree on whether the file is empty: 500 bytes
        // on disk with 0 stored drops it, 0 and 0 keeps it.
        if (stored && (entry->getStoredSize() == 0) == (fileSize == 0))
            addChild(parent, entry);
        else
            entry->release();
        if (stored) continue;
        // A cancel inside the file also comes back as not stored; asking the hook tells it from a
        // real error.
        if (progress && progress->isCanceled())
        {
            cancel = true;
            break;
        }
        result = false;
    }
    releaseAll(items);
    return result && !cancel;
}

bool FResourceArchive::buildFromFolder(FPath* folder, int32 buildFlags, ProgressHook* progress)
{
    if (!folder || !create(buildFlags & kUseEngine, nullptr)) return false;
    if (progress)
    {
        int64 total = 0;
        FNFileSystem::instance()->countItems(folder, false, (buildFlags & kRecurse) != 0, &total);
        progress->setMin(0);
        progress->setTotal64(total);
        progress->setText(u"");
        progress->setValue(0);
    }
    bool cancel = false;
    const bool added =
        addFolder(static_cast<FResourceEntry*>(getRoot()), folder, buildFlags, progress, cancel);
    // What was added stays readable even when the walk stopped early.
    const bool finished = finish();
    // Closing must wait for finish, which still writes to the stream. A false result can leave an
    // archive holding the entries that were stored.
    close();
    return added && finished;
}

// The directory

namespace
{

bool needsWideFields(FFileArchiveNode* folder)
{
    for (int32 i = 0; i < folder->getChildren().getCount(); ++i)
    {
        auto* entry = dynamic_cast<FResourceEntry*>(folder->childAt(i));
        if (!entry || entry->isRemoved()) continue;
        // A narrow field is read back as a signed 32-bit number, so 2147483647 still fits, while
        // 2147483648 would return negative and asks for wide fields.
        if (entry->isFolder() ? needsWideFields(entry)
                              : entry->getOffset() > kLargest32 || entry->getStoredSize() > kLargest32 ||
                                    entry->getDecodedSize() > kLargest32)
            return true;
    }
    return false;
}

// Appends the records of the folder's children in pre-order; a name that cannot be
// stored leaves its entry out and clears complete.
void writeEntries(FFileArchiveNode* folder, std::string& directory, bool wide, int64& count, bool& complete)
{
    for (int32 i = 0; i < folder->getChildren().getCount(); ++i)
    {
        auto* entry = dynamic_cast<FResourceEntry*>(folder->childAt(i));
        if (!entry || entry->isRemoved()) continue;
        Record record;
        record.flags = entry->getFlags() | kUtf8Names;
        record.name = entry->name();
        if (!entry->isFolder())
        {
            record.offset = entry->getOffset();
            record.storedSize = entry->getStoredSize();
            record.decodedSize = entry->getDecodedSize();
        }
        // Skipping before the recursion leaves out a folder's contents together with it, so no
        // closing record stands without its folder.
        if (!appendRecord(directory, record, wide))
        {
            complete = false;
            continue;
        }
        ++count;
        if (!entry->isFolder()) continue;
        writeEntries(entry, directory, wide, count, complete);
        // A ".." record ends the folder and counts as an entry: docs holding a.txt gives docs,
        // a.txt and "..", so the count is 3.
        Record closing;
        closing.flags = kFolder;
        closing.name = String(u"..");
        appendRecord(directory, closing, wide);
        ++count;
    }
}

} // namespace

bool FResourceArchive::finish()
{
    return getStream() && writeDirectory(getRoot(), *getStream());
}

bool FResourceArchive::writeDirectory(FFileArchiveNode* tree, FStream& target)
{
    if (!tree) return false;
    // An engine forces version 3 even if no entry used it, since its id has room only in the long
    // trailer; otherwise a single large value decides between 3 and 1.
    const int32 version = engine || needsWideFields(tree) ? 3 : 1;
    std::string directory;
    directory.reserve(4096);
    int64 count = 0;
    bool complete = true;
    writeEntries(tree, directory, hasWideFields(version), count, complete);
    // Directory and trailer leave in one write whose length is an int32, so 48 bytes are held back
    // and the directory may reach 2147483599 bytes. Beyond that the call fails before a byte is
    // written.
    if (int64(directory.size()) > kLargest32 - kLongTrailerSize || count > kLargest32) return false;

    Trailer trailer;
    trailer.directorySize = int32(directory.size());
    trailer.entryCount = int32(count);
    trailer.trailerSize = trailerSizeFor(version);
    trailer.tag = tagForVersion(version);
    FUID engineId;
    if (engine) engine->getClassId(engineId);
    trailer.setEngineClassId(engine ? &engineId : nullptr);
    directory += trailer.bytes(trailer.trailerSize);

    const int64 written = target.writeRaw(directory.data(), int32(directory.size()));
    target.flush();
    return complete && written == int64(directory.size());
}

} // namespace Quelmarsh
