/*
 * Presents an archive as a resource file system and keeps its description in info. Opening runs in
 * a fixed order: the base class opens the container, readArchiveInfo finds the description through
 * ordinary entry reading, and the file handle is let go last. Comparing and version checks work on
 * info alone, so they need no open archive and answer from whatever was last read or restored into
 * it.
 */
#include "media/content/archives/contentpack.h"

#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/fpath.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/ffilestream.h"
#include "framework/streams/resources/iresourcearchivepathfilter.h"
#include "media/content/archives/archivexmlpathfilter.h"
#include "media/content/archives/contentpackiterator.h"

namespace Quelmarsh::QmMedia
{

namespace
{

FUnknown* createUnopenedPack()
{
    return static_cast<FObject*>(new ContentPack);
}

const ArchiveInfo* descriptionOf(const CmObject* object)
{
    // The address points into the pack, so it is good only while the pack lives. A null object
    // falls through both casts and comes back null.
    if (auto* pack = dynamic_cast<const ContentPack*>(object)) return &pack->getInfo();
    return dynamic_cast<const ArchiveInfo*>(object);
}

} // namespace

MetaClass ContentPack::metaClassRecord("ContentPack", &createUnopenedPack, nullptr,
                                       &FResourceArchive::metaClassRecord);

ContentPack::ContentPack(FPath* file) : FResourceArchive(file)
{
    // Unbuffered, so that the stream opening leaves is the file itself, and every
    // entry stream on a file of its own.
    setFlags(kSeparateStreams);
}

ContentPack::ContentPack(const ContentPack& other)
    : FResourceArchive(other), info(other.info), metadataContext(other.metadataContext)
{
    // The filter belongs to the pack that installed it.
    FResourceArchive::setFilter(nullptr);
    // The initializer copied the bare pointer; without a reference of its own the copy's
    // destructor would release the one the original holds.
    if (metadataContext) metadataContext->addRef();
    for (int32 i = 0; i < other.builders.total(); ++i)
        builders.add(other.builders.at(i));
    releaseFileHandle();
}

ContentPack::~ContentPack()
{
    // The base class must let go of the filter before it is deleted, or it would hold a dangling
    // pointer.
    FResourceArchive::setFilter(nullptr);
    delete pathFilter;
    if (metadataContext) metadataContext->release();
    if (isOpen()) ContentPack::close();
}

ContentPack* ContentPack::clone() const
{
    return new ContentPack(*this);
}

bool ContentPack::isEqual(const CmObject* other) const
{
    return compare(other) == 0;
}

int32 ContentPack::compare(const CmObject* other) const
{
    const ArchiveInfo* description = descriptionOf(other);
    // Not an ordering: a positive result from info.compare also becomes -1, so this suits equality
    // tests but not sorting.
    return description && info.compare(description) == 0 ? 0 : -1;
}

bool ContentPack::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    if (getArchivePath()) attributes->storeObject("Path", getArchivePath());
    return attributes->storeObject("ArchiveInfo", &info);
}

bool ContentPack::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    auto* file = new FNPath;
    if (attributes->restoreObject("Path", file)) setArchivePath(file);
    file->release();
    // Missing keys are no failure; only a missing list is.
    attributes->restoreObject("ArchiveInfo", &info);
    return true;
}

bool ContentPack::open()
{
    if (!FResourceArchive::open() || !readArchiveInfo())
    {
        close();
        return false;
    }
    releaseFileHandle();
    return true;
}

void ContentPack::releaseFileHandle()
{
    if (!getArchivePath()) return;
    if (auto* file = dynamic_cast<FFileStream*>(getStream())) file->close();
}

bool ContentPack::close()
{
    FResourceArchive::close();
    // The state answers, not the base call, so closing a pack that is already closed gives true as
    // well.
    return !isOpen();
}

FFileIterator* ContentPack::createIterator(FPath* folder, bool, bool)
{
    FFileArchiveNode* node = findNode(folder);
    if (!node || !node->isFolder() || node->isRemoved()) return nullptr;
    return new ContentPackIterator(this, folder);
}

int32 ContentPack::getArchiveInfoVersion() const
{
    return int32(info.readInteger(ArchiveInfo::kArchiveInfoVersion));
}

const char8* ContentPack::scheme() const
{
    return getArchiveInfoVersion() < 2 ? "vexmere" : "qyxsound";
}

bool ContentPack::setArchiveInfo(CmObject* source)
{
    if (!source) return false;
    auto* attributes = new FAttributes;
    // The attribute list is the go-between, so the source can be of any class that stores the keys
    // info restores; a failed store leaves info untouched.
    const bool stored = source->storeAttributes(attributes) && info.restoreAttributes(attributes);
    attributes->release();
    return stored;
}

bool ContentPack::getArchiveInfo(CmObject* target) const
{
    if (!target) return false;
    auto* attributes = new FAttributes;
    const_cast<ArchiveInfo&>(info).ArchiveInfo::storeAttributes(attributes);
    const bool restored = target->restoreAttributes(attributes);
    attributes->release();
    return restored;
}

bool ContentPack::readArchiveInfo()
{
    FStream* stream = nullptr;
    // The newer name is tried first, so a pack that holds both entries is read from
    // archive_info.xml.
    for (const char16* name : {kArchiveInfoEntry, kOlderArchiveInfoEntry})
    {
        auto* entry = new FPath(name, kPathFile);
        stream = openReadStream(entry, kReadMode);
        entry->release();
        if (stream) break;
    }
    if (!stream) return false;
    const bool read = info.readXml(stream);
    closeStream(stream);
    return read;
}

int32 ContentPack::compareVersion(const CmObject* other) const
{
    const ArchiveInfo* description = descriptionOf(other);
    return description ? info.compareVersion(description) : -1;
}

} // namespace Quelmarsh::QmMedia
