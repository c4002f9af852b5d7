/*
 * Keeps the record of one content archive and opens its pack on demand. create() copies a file
 * path into a new record, and openPack() resolves that path through a virtual file system to a
 * pack, from which it fills the description. While a pack is held, its own scheme names the
 * archive; otherwise scheme() works from the file extension and the format version. Storing covers
 * the path, the file time and the description, but neither the pack nor the changed flag.
 */
#include "media/content/archives/content.h"

#include "cm/cmdate.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/virtual/fvfilesystem.h"
#include "framework/services/fidattribute.h"
#include "framework/services/uformatedvalue.h"
#include "framework/streams/archives/fattributes.h"
#include "media/content/archives/archivefiletypes.h"
#include "media/content/archives/contentpack.h"

#include <string>

namespace Quelmarsh::QmMedia
{

namespace
{

FUnknown* createEmptyRecord()
{
    return static_cast<FObject*>(new Content);
}

CmTime presentTime()
{
    CmDate today;
    today.setToday();
    CmTime timeOfDay;
    timeOfDay.setToCurrentTimeOfDay();
    return CmTime(today, timeOfDay);
}

// The text after the last '.' of the name, as written; empty without one.
String extensionOf(const FPath& path)
{
    const String& name = path.getName();
    String extension;
    // The search runs backwards, so the last dot counts: "a.tar.zrb" has it at index 5 and gives
    // "zrb".
    const int32 dot = name.findPrev(name.length() - 1, char16(u'.'));
    if (dot >= 0) name.extract(extension, dot + 1);
    return extension;
}

// The integer stored under the name; the fallback when there is none. A text is no
// integer here: a description read in this form keeps its "Version" text out.
int64 storedInteger(const FAttributes& attributes, const char8* name, int64 fallback)
{
    FStringIDAttribute* entry = attributes.findValue(name);
    return entry && entry->kind() == FAttributeValue::kInt ? entry->getInt64() : fallback;
}

} // namespace

MetaClass Content::metaClassRecord("QmMedia::Content", &createEmptyRecord, nullptr,
                                   &ArchiveInfo::metaClassRecord);

Content::Content() : path(new FNPath) {}

// The path is cloned because openPack() changes the file type on it, which must not show in the
// other record. The pack is shared instead and gets a reference below.
Content::Content(const Content& other)
    : ArchiveInfo(other), path(other.path->clone()), modTime(other.modTime), pack(other.pack),
      changed(other.changed)
{
    if (pack) pack->addRef();
}

Content::~Content()
{
    // A copy of this record may share the pack: the pack closes itself with its last
    // reference.
    if (pack) pack->release();
    path->release();
}

Content* Content::create(FPath* file)
{
    if (!file) return nullptr;
    auto* record = new Content;
    // A native path is assigned directly. Another kind is carried over as wide text, with folder
    // or file passed along explicitly.
    if (auto* native = dynamic_cast<FNPath*>(file))
        record->path->assign(*native);
    else
    {
        String text;
        file->getText(text);
        text.toWideString();
        record->path->setText(text.text16(), file->isFolder() ? kPathFolder : kPathFile);
    }
    if (record->openPack()) return record;
    // Dropping the creation reference deletes the failed record together with its path.
    record->release();
    return nullptr;
}

bool Content::openPack()
{
    if (pack) return true;
    // The file type selects the handler that opens the archive, so it has to be determined before
    // the file system is built on the path.
    path->determineFileType(false);
    auto* files = new FVFileSystem(path, true);
    auto* opened = dynamic_cast<ContentPack*>(files->getTarget());
    // The pack is used after the file system is released, so it needs a reference of its own. On
    // success that reference becomes the record's; on failure it is given back.
    if (opened) opened->addRef();
    // The order matters: a pack that is already open is not opened again, and the description is
    // read from an open pack only.
    const bool ready = opened && (opened->isOpen() || opened->open()) && opened->getArchiveInfo(this);
    if (!ready)
    {
        if (opened) opened->release();
        files->release();
        return false;
    }
    pack = opened;
    const std::string kind = pack->scheme();
    // For other schemes the path keeps the file type determined above.
    if (kind == "qyxsound")
        path->setFileType(qyxSoundArchiveType());
    else if (kind == "vexmere")
        path->setFileType(vexmereArchiveType());
    CmTime created;
    if (FNFileSystem* native = FNFileSystem::instance()) native->getDates(path, modTime, created);
    files->release();
    return true;
}

bool Content::closePack()
{
    if (!pack) return true;
    // When closing fails, both pointer and reference stay, so the caller can try again.
    if (!pack->close()) return false;
    pack->release();
    pack = nullptr;
    return true;
}

String Content::scheme() const
{
    if (pack) return String(pack->scheme());
    const String extension = extensionOf(*path);
    if (extension.compare(String(u"zrb")) == 0) return String(u"archive");
    // Between these two the format version decides, not the extension: "a.vexmere" with format
    // version "2" gives "qyxsound".
    if (extension.compare(String(u"qyxsound")) == 0 || extension.compare(String(u"vexmere")) == 0)
        return String(get(kArchiveInfoVersion).compare(String(u"1")) == 0 ? u"vexmere" : u"qyxsound");
    return String();
}

void Content::url(String& result) const
{
    result = scheme();
    result.append(u"://");
    // The identity's own digits, never the stored text: only a well-formed id names
    // an archive.
    if (getUID().isValid())
    {
        String digits;
        getUID().toString(digits);
        result.append(digits);
    }
}

int32 Content::getMajorVersion() const
{
    // A version text "3.1.4" gives 3. The minor and patch numbers are there for the call and are
    // dropped.
    int32 major = -1, minor = 0, patch = 0;
    return UFormatedValue::parseVersion(get(kVersion), major, minor, patch) > 0 ? major : -1;
}

int32 Content::compareModTime(const CmObject* other) const
{
    auto* record = dynamic_cast<const Content*>(other);
    // A different archive also gives -1, so that result alone does not prove that this file is
    // older.
    if (!record || ArchiveInfo::compare(record) != 0) return -1;
    const uint32 mine = modTime.seconds();
    const uint32 theirs = record->modTime.seconds();
    // The values are compared, not subtracted, because an unsigned difference wraps: 5 - 7 would
    // be 4294967294.
    return mine == theirs ? 0 : (mine > theirs ? 1 : -1);
}

bool Content::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    attributes->storeObject("Path", path);
    attributes->storeObject("FileModTime", &modTime);
    return ArchiveInfo::storeAttributes(attributes);
}

bool Content::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return true;
    attributes->restoreObject("Path", path);
    if (!attributes->restoreObject("FileModTime", &modTime)) modTime = presentTime();

    String format;
    // A non-empty "ArchiveInfoVersion" marks the present form, and the base class then reads the
    // remaining keys.
    if (attributes->getString("ArchiveInfoVersion", format) && !format.isEmpty())
    {
        ArchiveInfo::restoreAttributes(attributes);
        return true;
    }

    // The older record form.
    set(kArchiveInfoVersion, String(u"-1"));
    // The format version "-1" just set is not "1", so without an open pack scheme() answers
    // "qyxsound" for both the "qyxsound" and "vexmere" extensions.
    if (const char8* id = attributes->getText8("ArchiveID"))
    {
        const String text(id);
        FUID parsed;
        // An id that does not parse is kept as plain text in the field, so it is not lost.
        if (parseArchiveId(text, parsed))
            setUID(parsed);
        else
            set(kGuid, text);
    }
    String name;
    // The older form has a single name, which serves as both the short and the long one.
    if (attributes->getString("Name", name))
    {
        set(kShortName, name);
        set(kLongName, name);
    }
    set(kVersion, String(std::to_string(storedInteger(*attributes, "Version", 0)).c_str()));
    set(kOptional, String(std::to_string(storedInteger(*attributes, "NoWarning", 1)).c_str()));
    return true;
}

} // namespace Quelmarsh::QmMedia
