#pragma once

#include "base/iptr.h"
#include "base/tarray.h"
#include "framework/streams/resources/fresourcearchive.h"
#include "media/content/archives/archiveinfo.h"
#include "media/content/archives/imetadatabuilder.h"

namespace Quelmarsh
{

class FNPath;
class IResourceArchivePathFilter;

namespace QmMedia
{

class ArchiveXMLPathFilter;

// A content archive opened as a read-only file system: a resource file whose hidden
// ".quelmarsh" folder holds the archive's description ("archive_info.xml", older
// packs "archive.xml"). Opening reads the container and the description; a pack
// whose description cannot be read does not open.
//
// A pack keeps no file handle of its own once it is open: every entry stream opens
// the archive file for itself and closes it when released, so the number of open
// packs does not bound the number of open files.
//
// Two packs are equal when their descriptions name the same archive; a pack also
// equals a description of that archive. No lock of its own: the resource archive's
// lock guards whole-entry reads, everything else is one thread at a time.
class ContentPack : public FResourceArchive
{
public:
    QM_DECLARE_CM_CLASS(ContentPack, FResourceArchive)

    static constexpr const char16* kArchiveInfoEntry = u"/.quelmarsh/archive_info.xml";
    static constexpr const char16* kOlderArchiveInfoEntry = u"/.quelmarsh/archive.xml";

    // On the archive file (copied), unopened; without a file for the class factory.
    explicit ContentPack(FPath* file = nullptr);
    ~ContentPack() override;

    // Shares the tree and the engine, copies the description and the metadata
    // builders; the copy holds no file handle either and installs no path filter.
    ContentPack* clone() const override;
    bool isEqual(const CmObject* other) const override;
    // 0 for the same archive (a pack or a description), -1 otherwise.
    int32 compare(const CmObject* other) const override;
    // "Path" (when the pack has a file) and "ArchiveInfo" as a nested list.
    bool storeAttributes(FAttributes* attributes) override;
    // Takes "Path" only while the pack is not open.
    bool restoreAttributes(FAttributes* attributes) override;

    // The resource file, then the description; on failure the archive is closed.
    bool open() override;
    // True when the archive is no longer open.
    bool close() override;
    // Lists a folder of the pack, leaving out names that begin with '.' unless told.
    FFileIterator* createIterator(FPath* folder, bool resolveAliases, bool skipTypeDetection) override;
    // Paths inside a content pack are reserved to it.
    bool reservedPathQuery(FPath*) override { return true; }

    // "ArchiveInfoVersion" read as an integer.
    virtual int32 getArchiveInfoVersion() const;
    // "vexmere" below format version 2, else "qyxsound".
    virtual const char8* scheme() const;
    // Fills the description from what the object stores.
    virtual bool setArchiveInfo(CmObject* source);
    // Stores the description's own keys and has the target restore itself from them;
    // the target's restore answers.
    virtual bool getArchiveInfo(CmObject* target) const;
    // Fills the description from its entry; false when no entry opens or its root is
    // not there.
    virtual bool readArchiveInfo();

    // Against a pack or a description: their versions compared; -1 for anything else.
    int32 compareVersion(const CmObject* other) const;
    const ArchiveInfo& getInfo() const { return info; }

    // The writing side (contentpackwriter.cpp). A pack is written after create: entries
    // go in through the resource archive or these operations, and finish adds the
    // generated entries, the description and the directory.

    // Installs a new filter of its own that chains the given one (or none).
    bool setPathFilter(IResourceArchivePathFilter* chained);
    // The filter installed by setPathFilter, or null.
    ArchiveXMLPathFilter* getPathFilter() const { return pathFilter; }
    // The object handed to every metadata builder; finish needs one. Referenced.
    void setMetadataContext(FUnknown* context);
    FUnknown* getMetadataContext() const { return metadataContext; }
    // Replaces the builders by the list's, in its order; true.
    bool setMetadataBuilders(const TArray<IPtr<IMetadataBuilder>>& list);
    // The text as UTF-8, without terminator or byte-order mark; true when all of it
    // was written.
    bool writeText(const String& text, FStream* stream);
    // Runs the builders in order and stores what they generate; false without a
    // metadata context, or when an entry cannot be stored. A builder that answers with
    // an empty text ends the run.
    bool writeMetadata();
    // Stores the description under the entry its format asks for, unchanged by the
    // engine. With removeTemporary the file it was written to goes afterwards.
    bool writeArchiveInfo(bool removeTemporary);
    // Appends the source's bytes, from its start, to the pack as the entry's data;
    // false when a read fails or a write falls short.
    bool appendRawEntryData(FStream* source, FResourceEntry* entry);
    // The metadata, the description, then the directory and trailer.
    bool finish() override;

    // Builds a new pack at the path from the folder, one major version above this
    // pack, taking from this pack the stored bytes of every file that did not change.
    // The new pack is written beside the path and renamed over it only when it is
    // finished, so a failed update leaves whatever was there. This pack's metadata
    // context and builders go to the new pack, and its filter's chained filter.
    bool update(FPath* sourceFolder, FPath* newPackPath, ProgressHook* progress);
    using FResourceArchive::update;
    // Adds the folder's items below the new pack's folder entry: unchanged files as a
    // raw copy of this pack's entry, new and changed ones through the new pack's
    // writer. Empty files, paths past the path limit and what the new pack's filter
    // refuses stay out.
    bool updateFolder(FResourceEntry* folderEntry, FPath* sourceFolder, ContentPack& newPack,
                      ProgressHook* progress);
    // Copies the stored bytes of this pack's entry at the path to the end of the new
    // pack as the new entry's data, with the way they were stored.
    bool copyEntry(FPath* entryPath, ContentPack& newPack, FResourceEntry* newEntry, ProgressHook* progress);
    // The entry's bytes as they lie in the archive, appended to the target; the number
    // of bytes written (0 when the entry does not open).
    int64 copyStoredBytes(FPath* entryPath, FStream* target, ProgressHook* progress);

protected:
    ContentPack(const ContentPack& other);

    // The description that opening fills.
    ArchiveInfo& embeddedInfo() { return info; }

private:
    // Writes the updated pack into the file: create, the description, the folder's
    // items, finish; true when all of it is in the file.
    bool writeUpdatedPack(FPath* file, ArchiveInfo* description, FPath* sourceFolder, ProgressHook* progress);
    // Closes the archive file behind the stream; the stream object stays, so the pack
    // counts as open.
    void releaseFileHandle();

    ArchiveInfo info;
    // Writing state: the installed filter (owned), the metadata context (referenced)
    // and the builders.
    ArchiveXMLPathFilter* pathFilter = nullptr;
    FUnknown* metadataContext = nullptr;
    TArray<IPtr<IMetadataBuilder>> builders{10};
};

} // namespace QmMedia
} // namespace Quelmarsh
