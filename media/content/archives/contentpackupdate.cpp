// Rebuilding a content pack from its content folder: unchanged files keep the stored
// bytes of the existing pack, so only new and changed files go through the engine.
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/progresshook.h"
#include "framework/services/uformatedvalue.h"
#include "framework/streams/compression/fcompressionengine.h"
#include "framework/streams/ffilestream.h"
#include "framework/streams/filearchive/progressproxyhook.h"
#include "framework/streams/fstream.h"
#include "media/content/archives/archivexmlpathfilter.h"
#include "media/content/archives/contentpack.h"
#include "media/content/archives/packprogress.h"
#include "media/content/archives/replacefile.h"

#include <vector>

namespace Quelmarsh::QmMedia
{

namespace
{

constexpr const char16* kRawCopyText = u"Raw copy of ";
constexpr const char16* kInsertText = u"Inserting new or changed ";

IPtr<FNPath> nativeOf(FPath* path)
{
    FNPath* native = nullptr;
    if (path) FNPath::fromInterface(native, path->asInterface());
    return owned(native);
}

// The folder's own description: "archive_info.xml" in its ".quelmarsh" folder, else
// "archive.xml" there.
bool loadFolderDescription(FPath* folder, ArchiveInfo& description)
{
    IPtr<FNPath> source = nativeOf(folder);
    if (!source) return false;
    source->setKind(kPathFolder);
    IPtr<FNPath> hidden = owned(FNPath::childOf(u".quelmarsh", *source, kPathFolder));
    IPtr<FNPath> file = owned(FNPath::childOf(u"archive_info.xml", *hidden, kPathFile));
    // Only a missing newer file leads to the older name. An archive_info.xml that exists but does
    // not load makes the whole lookup fail.
    if (!FNFileSystem::instance()->exists(file.get()))
        file = owned(FNPath::childOf(u"archive.xml", *hidden, kPathFile));
    return description.loadFile(file.get()) && description.isValid();
}

// The text of the next major version above the version text; false when it has no
// number.
bool nextMajorVersion(const String& version, String& next)
{
    int32 major = 0;
    int32 minor = 0;
    int32 patch = 0;
    // Minor and patch are parsed but dropped: "3.4.1" gives "4".
    if (UFormatedValue::parseVersion(version, major, minor, patch) <= 0) return false;
    next.assign(u"");
    // Widened before adding, so a major of 2147483647 gives 2147483648 and does not overflow.
    next.printInt64(int64(major) + 1);
    return true;
}

// Reports one file's bytes on top of what the update reported before it.
IPtr<ProgressHook> fileProgress(ProgressHook* progress)
{
    if (!progress) return {};
    // The value is read once, here, and becomes the base: with 500 units reported so far, a file
    // that reports 20 brings the total to 520.
    return owned<ProgressHook>(new UFileArchiveLocalHook(progress, progress->getValue()));
}

// Closes a stream through the file system that opened it on every way out of a loop pass,
// including continue and early return; a null stream is skipped.
struct StreamCloser
{
    FFileSystem* files;
    FStream* stream;
    ~StreamCloser()
    {
        if (stream) files->closeStream(stream);
    }
};

} // namespace

// The description comes from the source folder, but the version counts on from this pack's,
// whatever the folder's file says. Both are settled before replaceFileAt, so a folder without a
// usable description fails before the new pack is begun.
bool ContentPack::update(FPath* sourceFolder, FPath* newPackPath, ProgressHook* progress)
{
    if (!sourceFolder || !newPackPath) return false;
    IPtr<ArchiveInfo> description = owned(new ArchiveInfo);
    String version;
    if (!loadFolderDescription(sourceFolder, *description) ||
        !nextMajorVersion(info.get(ArchiveInfo::kVersion), version))
        return false;
    description->set(ArchiveInfo::kVersion, version);
    return replaceFileAt(newPackPath, [&](FPath* partial)
                         { return writeUpdatedPack(partial, description.get(), sourceFolder, progress); });
}

bool ContentPack::writeUpdatedPack(FPath* file, ArchiveInfo* description, FPath* sourceFolder,
                                   ProgressHook* progress)
{
    IPtr<ContentPack> fresh = owned(new ContentPack(file));
    if (!fresh->create(0, nullptr) || !fresh->setArchiveInfo(description)) return false;
    if (FCompressionEngine* engine = getEngine())
    {
        // Raw copies keep the coding of this pack's engine: without the same engine the
        // new pack could not read them.
        FUID engineId;
        engine->getClassId(engineId);
        if (!fresh->setEngine(&engineId)) return false;
    }
    // Each pack deletes the filter it installed, so the new pack gets one of its own and only the
    // chained filter is shared.
    fresh->setPathFilter(pathFilter ? pathFilter->getChained() : nullptr);
    // finish fails without a context, so an update needs one set on this pack beforehand.
    fresh->setMetadataContext(metadataContext);
    fresh->setMetadataBuilders(builders);

    if (progress) startByteProgress(*progress, folderByteSize(sourceFolder));
    const bool finished =
        updateFolder(static_cast<FResourceEntry*>(fresh->getRoot()), sourceFolder, *fresh, progress) &&
        fresh->finish();
    if (progress) progress->endRun();

    // A write that failed only when the buffer went out must not replace anything.
    auto* stream = dynamic_cast<FFileStream*>(fresh->getStream());
    if (stream) stream->flush();
    const bool intact = finished && (!stream || !stream->hasError());
    fresh->close();
    return intact;
}

// Runs on the existing pack and fills newPack, so unqualified lookups such as openReadStream and
// findNode read the old content. Recurses into folders; a file that cannot be read or stored
// anywhere below ends the whole update with false.
bool ContentPack::updateFolder(FResourceEntry* folderEntry, FPath* sourceFolder, ContentPack& newPack,
                               ProgressHook* progress)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!folderEntry || !sourceFolder || !files) return false;
    FFileIterator* iterator = files->createIterator(sourceFolder, false, true);
    if (!iterator) return true;
    IPtr<FFileIterator> items = owned(iterator);

    while (FPath* item = items->next())
    {
        // Refusing a folder here leaves out everything below it, since the recursion is never
        // entered.
        if (!item->fitsPathLimit() || (newPack.pathFilter && !newPack.pathFilter->accept(item))) continue;
        String name(item->getName());
        if (item->isFolder())
        {
            auto* folder = new FResourceEntry(true);
            folder->setName(name.text16());
            if (!addChild(folderEntry, folder)) continue;
            if (!updateFolder(folder, item, newPack, progress)) return false;
            continue;
        }
        const int64 size = files->getSize(item);
        if (size == 0) continue;

        StreamCloser source{files, files->openReadStream(item, kReadMode)};
        if (!source.stream) return false;
        auto* entry = new FResourceEntry(false);
        entry->setName(name.text16());
        if (!addChild(folderEntry, entry)) continue;
        FPath inside;
        // The entry's path in the new pack is also the key for looking it up in the old one, which
        // is why it is attached to the tree first.
        newPack.nodePath(entry, inside);

        StreamCloser existing{this, openReadStream(&inside, kReadMode)};
        FFileArchiveNode* existingNode = existing.stream ? findNode(&inside) : nullptr;
        // The size check comes first and spares comparing bytes: 4095 old bytes against 4096 new
        // ones are a change at once. File dates play no part, so a file saved again with the same
        // bytes is still copied raw.
        const bool unchanged = existingNode && existingNode->contentSize() == size &&
                               existing.stream->contentEquals(*source.stream);
        String text(unchanged ? kRawCopyText : kInsertText);
        text.append(name);
        if (progress) progress->setText(text.text16());
        IPtr<ProgressHook> local = fileProgress(progress);
        bool stored = false;
        if (unchanged)
            stored = copyEntry(&inside, newPack, entry, local.get());
        else
        {
            entry->setNodeFlags(entry->getNodeFlags() & ~FResourceEntry::kStorePlain);
            stored = newPack.writeEntryData(source.stream, entry, local.get());
        }
        if (!stored) return false;
    }
    return true;
}

bool ContentPack::copyEntry(FPath* entryPath, ContentPack& newPack, FResourceEntry* newEntry,
                            ProgressHook* progress)
{
    auto* existing = dynamic_cast<FResourceEntry*>(findNode(entryPath));
    FStream* target = newPack.getStream();
    if (!existing || !newEntry || !target) return false;
    // The data will start where the new pack's stream stands now, so the offset must be taken
    // before copying. With the stream at 4096, an encoded entry of 1000 stored and 3000 decoded
    // bytes becomes setData(4096, 1000, 3000, true).
    const int64 offset = target->tell();
    if (offset < 0) return false;
    const int64 count = copyStoredBytes(entryPath, target, progress);
    // Anything short of the whole stored data would be a damaged entry.
    if (count <= 0 || count != existing->getStoredSize()) return false;
    newEntry->setData(offset, count, existing->getDecodedSize(), existing->isEncoded());
    return true;
}

int64 ContentPack::copyStoredBytes(FPath* entryPath, FStream* target, ProgressHook* progress)
{
    FFileArchiveNode* node = findNode(entryPath);
    FStream* stored = node && target ? openEntryStream(node) : nullptr;
    if (!stored) return 0;
    // Guards the division below against a missing hook or a divisor of 0. With a divisor of 4,
    // 10000 bytes written show as 2500; the count starts at 0 for each entry, which is why
    // updateFolder passes a hook with a base.
    const int32 divisor = progress && progress->getDivisor() > 0 ? progress->getDivisor() : 1;
    std::vector<uint8> block(kCopyBlock);
    int64 written = 0;
    for (;;)
    {
        const int64 got = stored->readRaw(block.data(), kCopyBlock);
        // End of data and a read error both stop here without distinction; copyEntry catches a
        // short copy by comparing the count with the stored size.
        if (got <= 0) break;
        const int64 put = target->writeRaw(block.data(), int32(got));
        if (put > 0) written += put;
        if (progress) progress->setValue(int32(written / divisor));
        if (put != got) break;
    }
    stored->release();
    return written;
}

} // namespace Quelmarsh::QmMedia
