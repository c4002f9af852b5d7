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

    // The writing side, defined with the pack writer.
    bool setPathFilter(IResourceArchivePathFilter* chained);
    bool setMetadataBuilders(const TArray<IPtr<IMetadataBuilder>>& list);
    bool writeText(const String& text, FStream* stream);
    bool writeMetadata();
    bool writeArchiveInfo(bool removeTemporary);
    bool appendRawEntryData(FStream* source, FResourceEntry* entry);
    bool update(FPath* sourceFolder, FPath* newPack, ProgressHook* progress);
    bool updateFolder(FPath* sourceFolder, FResourceEntry* parent, ProgressHook* progress);
    bool copyEntry(FResourceEntry* source, FResourceEntry* target, ProgressHook* progress);
    bool copyStoredBytes(FResourceEntry* source, FStream* target, ProgressHook* progress);

protected:
    ContentPack(const ContentPack& other);

    // The description that opening fills.
    ArchiveInfo& embeddedInfo() { return info; }

private:
    // Closes the archive file behind the stream; the stream object stays, so the pack
    // counts as open.
    void releaseFileHandle();

    ArchiveInfo info;
    // Writing state: the installed filter (owned), the metadata context (referenced)
    // and the builders.
    IResourceArchivePathFilter* pathFilter = nullptr;
    FUnknown* metadataContext = nullptr;
    TArray<IPtr<IMetadataBuilder>> builders{10};
};

} // namespace QmMedia
} // namespace Quelmarsh
