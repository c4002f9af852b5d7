#pragma once

#include "cm/cmtime.h"
#include "media/content/archives/archiveinfo.h"

namespace Quelmarsh
{

class FNPath;
class FPath;
class String;

namespace QmMedia
{

class ContentPack;

// What the content manager keeps of one content archive: its description, the
// archive file, the file's modification time when the pack was last opened and,
// while it is open, the pack. The record names the archive to the rest of the
// system by a URL: its scheme, "://" and the identity's 32 upper-case hex digits.
//
// A copy copies description, path, time and changed flag and shares the open pack,
// holding its own reference. No lock: the content manager's callers take turns.
class Content : public ArchiveInfo
{
public:
    static const char8* getFClassID() { return "QmMedia::Content"; }
    const char8* isA() const override { return "QmMedia::Content"; }
    bool isA(const char8* name) const override { return isTypeOf(name, false); }
    bool isTypeOf(const char8* name, bool askBaseClass = true) const override
    {
        if (!name) return false;
        if (classNamesEqual(name, "QmMedia::Content")) return true;
        return askBaseClass && ArchiveInfo::isTypeOf(name, true);
    }
    const MetaClass* getMetaClass() const override { return &metaClassRecord; }
    static MetaClass metaClassRecord;

    // An empty native path, no time, no pack.
    Content();
    Content(const Content& other);
    // Lets go of its pack, which closes when no one else holds it.
    ~Content() override;

    // A record of the archive file with its pack open and its description read; null
    // when the file does not open as a pack.
    static Content* create(FPath* path);

    Content* clone() const override { return new Content(*this); }
    // "Path", "FileModTime", then the description's keys.
    bool storeAttributes(FAttributes* attributes) override;
    // Takes the description, or a record of the older form (without
    // "ArchiveInfoVersion"): "ArchiveID", "Name", "Version" and "NoWarning". A
    // missing "FileModTime" gives the present time. Always true.
    bool restoreAttributes(FAttributes* attributes) override;

    // Opens the archive as a pack through the handler of its file type and copies
    // its description and the file's modification time into the record; true at once
    // when a pack is open.
    bool openPack();
    // True when no pack is open or it closed (and was let go); a pack that did not
    // close stays.
    bool closePack();
    bool isPackOpen() const { return pack != nullptr; }
    // No reference added.
    ContentPack* getPack() const { return pack; }
    FNPath* getPath() const { return path; }
    const CmTime& getModTime() const { return modTime; }

    // The open pack's scheme, else the one the extension names (case-sensitively):
    // "zrb" "archive"; "qyxsound" and "vexmere" "vexmere" when the format version text
    // is exactly "1", else "qyxsound"; anything else the empty text.
    String scheme() const;
    // The scheme, "://" and the identity's digits (none for a zero identity).
    void url(String& result) const;
    // The first number of "Version", or -1.
    int32 getMajorVersion() const;
    // Against a record of the same archive: 0, 1 or -1 as this record's file time is
    // the same, later or earlier; -1 for anything else.
    int32 compareModTime(const CmObject* other) const;

    // Set when a newer archive replaced this one; never cleared.
    bool isChanged() const { return changed; }
    void setChanged() { changed = true; }

private:
    FNPath* path;
    CmTime modTime;
    ContentPack* pack = nullptr;
    bool changed = false;
};

} // namespace QmMedia
} // namespace Quelmarsh
