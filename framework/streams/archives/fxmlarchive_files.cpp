// The attribute files of the XML archive in the application's preferences folder.
#include "base/fbuffer.h"
#include "cm/cmbufferpool.h"
#include "core/alert.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/platform/nativefiles.h"
#include "framework/filesystem/paths/ffiletype.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/translatedstring.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/fbufferedstream.h"

namespace Quelmarsh
{

namespace
{

constexpr int32 kReadMode = 5;
// Settings are the user's own data.
constexpr int32 kWriteMode = 2 | NativeFiles::kOpenOwnerOnly;

// Ends in a blank because replaceConfirmed puts the file name and a question mark straight after
// it: for "Colors" the user sees "Do you want to replace Colors?".
const TranslatedString kReplaceQuestion(u"Do you want to replace ");
const TranslatedString kReplaceButton(u"Replace");
const TranslatedString kCancelButton(u"Cancel");

// Null when this process knows no such folder.
FNPath* typedPathIn(const char16* fileName, int32 folder, const FFileType& type)
{
    // Missing folders are made owner-only when the file is written.
    FNPath* path = FNPath::inKnownDefaultFolder(fileName, folder, kPathFile);
    if (!path) return nullptr;
    String name(path->getName());
    // The Unix type serves as the extension, so "Colors" becomes "Colors.xml" for the attribute
    // file and "Colors.xml.backup" for its backup copy.
    name.append(u'.').append(type.getUnixType());
    path->setName(name.text16());
    path->setFileType(type);
    return path;
}

bool replaceConfirmed(const char16* fileName)
{
    String question(kReplaceQuestion.get());
    question.append(fileName ? fileName : u"").append(u'?');
    return Alert::askKind0(question.text16(), kReplaceButton.get(), kCancelButton.get());
}

// The name of the path's file with "_old" before the extension of the type.
String oldCopyName(const char16* fileName)
{
    // "Colors" gives "Colors_old.xml"; the real extension stays last. A null name counts as empty.
    String name(fileName ? fileName : u"");
    name.append(u"_old.").append(xmlAttributeFileType().getUnixType());
    return name;
}

// Holds one reference to a path and gives it back at the end of the scope, so the early returns
// below need no cleanup. Null is accepted, but operator-> does not test for it: check path first.
// Copying is deleted because two holders would release the same reference twice.
struct PathHolder
{
    explicit PathHolder(FNPath* path) : path(path) {}
    ~PathHolder()
    {
        if (path) path->release();
    }
    PathHolder(const PathHolder&) = delete;
    PathHolder& operator=(const PathHolder&) = delete;
    FNPath* operator->() const { return path; }
    FNPath* path;
};

} // namespace

FNPath* FXmlArchive::filePath(const char16* fileName, bool backup)
{
    return typedPathIn(fileName, FNPath::kPreferencesFolder,
                       backup ? xmlAttributeBackupFileType() : xmlAttributeFileType());
}

// Runs in a fixed order: put the previous file aside, write the new one, then either drop the old
// copy or delete the new file and rename the old one back. Callers pass either a list or an
// object; with a list given, the object is not asked for anything.
bool FXmlArchive::saveWith(const char16* fileName, const char8* rootName, bool askBeforeReplacing,
                           FAttributes* list, CmObject* object)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || !rootName || (!list && !object)) return false;
    PathHolder file(filePath(fileName));
    if (!file.path)
    {
        FNPath::logUnknownDefaultFolder("FXmlArchive::saveFile", FNPath::kPreferencesFolder, fileName);
        return false;
    }
    const bool existed = files->exists(file.path);
    // Asked before anything on disk has changed, so a refusal simply returns.
    if (existed && askBeforeReplacing && !replaceConfirmed(fileName)) return false;

    // The previous file waits under the old-copy name until the new one is complete.
    // When it cannot be put aside, nothing is written: it must never be lost.
    String oldName = oldCopyName(fileName);
    PathHolder oldCopy(filePath(fileName));
    // No null test is needed here: the same call gave a path for file above, so the preferences
    // folder is known.
    oldCopy->setName(oldName.text16());
    if (existed)
    {
        // An old copy left by an earlier save would occupy the name that the rename below needs.
        // If it cannot be removed, the current file is still untouched.
        if (files->exists(oldCopy.path) && !files->removeFile(oldCopy.path)) return false;
        // The rename works on a path of its own, so that file keeps naming the place to write to.
        PathHolder moving(filePath(fileName));
        if (!files->rename(moving.path, oldName.text16())) return false;
    }
    // Undoes the rename above and does nothing when there was no previous file. The name must be
    // free by then, which is why the failure path at the end deletes the new file first.
    auto restorePrevious = [&]
    {
        if (!existed) return;
        PathHolder moving(filePath(fileName));
        moving->setName(oldName.text16());
        String name(file->getName());
        files->rename(moving.path, name.text16());
    };

    FStream* fileStream = files->openWriteStream(file.path, kWriteMode);
    if (!fileStream)
    {
        restorePrevious();
        return false;
    }
    auto* buffered = new FBufferedStream(fileStream, kFileBufferSize, true, &CmBufferPool::global());
    bool written = false;
    FAttributes* stored = list;
    // The extra reference lets both branches end in the same release: the caller's list survives
    // it, the one made here is freed.
    if (stored)
        stored->addRef();
    else
    {
        stored = new FAttributes;
        // An object that refuses to store itself leaves stored null and written false, so the file
        // just opened is removed again below.
        if (!object->storeAttributes(stored))
        {
            stored->release();
            stored = nullptr;
        }
    }
    if (stored)
    {
        // The archive lives in this block only, so it is gone before the stream it writes to is
        // flushed and released.
        FXmlArchive archive(buffered, kWriting);
        written = archive.write(rootName, *stored);
        stored->release();
    }
    // Flushing must come before isOk: a document smaller than the 65536-byte buffer may reach the
    // file only here, and a write error would otherwise go unnoticed.
    buffered->flush();
    written = written && buffered->isOk();
    buffered->release();
    files->closeStream(fileStream);
    CmBufferPool::global().trim(0);

    if (written)
    {
        // The old copy goes only after the new file has been written and closed.
        if (existed) files->removeFile(oldCopy.path);
        return true;
    }
    files->removeFile(file.path);
    restorePrevious();
    return false;
}

bool FXmlArchive::saveFile(const char16* fileName, const char8* rootName, CmObject* object,
                           bool askBeforeReplacing)
{
    return object && saveWith(fileName, rootName, askBeforeReplacing, nullptr, object);
}

bool FXmlArchive::saveAttributesFile(const char16* fileName, const char8* rootName, FAttributes& list,
                                     bool askBeforeReplacing)
{
    return saveWith(fileName, rootName, askBeforeReplacing, &list, nullptr);
}

FStream* FXmlArchive::openForReading(const char16* fileName)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return nullptr;
    // A file in the preferences folder hides the one of the same name in the Contents folder,
    // which is tried when the first cannot be opened.
    PathHolder preferred(filePath(fileName));
    if (preferred.path)
        if (FStream* stream = files->openReadStream(preferred.path, kReadMode)) return stream;
    PathHolder shipped(typedPathIn(fileName, FNPath::kContentsFolder, xmlAttributeFileType()));
    return shipped.path ? files->openReadStream(shipped.path, kReadMode) : nullptr;
}

bool FXmlArchive::loadFromStream(FStream* stream, const char8* rootName, CmObject* object)
{
    if (!stream || !object) return false;
    auto* list = new FAttributes;
    FXmlArchive archive(stream, kReading);
    // The object sees the list only after the whole parse succeeded, so a broken document does not
    // leave it half restored.
    const bool loaded = archive.read(rootName, *list) && object->restoreAttributes(list);
    list->release();
    return loaded;
}

bool FXmlArchive::loadFile(const char16* fileName, const char8* rootName, CmObject* object)
{
    FStream* stream = openForReading(fileName);
    if (!stream) return false;
    const bool loaded = loadFromStream(stream, rootName, object);
    // The file system needs no null test: openForReading returns a stream only when there is one.
    FNFileSystem::instance()->closeStream(stream);
    return loaded;
}

// Reads straight into the caller's list, so entries read before a failure may remain in it even
// though the result is false.
bool FXmlArchive::loadAttributesFile(const char16* fileName, const char8* rootName, FAttributes& list)
{
    FStream* stream = openForReading(fileName);
    if (!stream) return false;
    bool loaded = false;
    {
        FXmlArchive archive(stream, kReading);
        loaded = archive.read(rootName, list);
    }
    FNFileSystem::instance()->closeStream(stream);
    return loaded;
}

// The stream remains the caller's: it is neither flushed nor closed here.
bool FXmlArchive::saveObjectToStream(FStream* stream, const char8* rootName, CmObject* object)
{
    if (!stream || !object) return false;
    auto* list = new FAttributes;
    bool written = false;
    if (object->storeAttributes(list))
    {
        FXmlArchive archive(stream, kWriting);
        written = archive.write(rootName, *list);
    }
    list->release();
    CmBufferPool::global().trim(0);
    return written;
}

bool FXmlArchive::fileExists(const char16* fileName)
{
    FNFileSystem* files = FNFileSystem::instance();
    PathHolder file(filePath(fileName));
    return files && file.path && files->exists(file.path);
}

bool FXmlArchive::removeFile(const char16* fileName)
{
    FNFileSystem* files = FNFileSystem::instance();
    PathHolder file(filePath(fileName));
    return files && file.path && files->removeFile(file.path);
}

bool FXmlArchive::renameFile(const char16* fileName, const char16* newName)
{
    FNFileSystem* files = FNFileSystem::instance();
    PathHolder file(filePath(fileName));
    // The extension is part of newName: after renaming "Colors" to "Shades", a load of "Shades"
    // looks for "Shades.xml" and misses the file.
    return files && newName && file.path && files->rename(file.path, newName);
}

bool FXmlArchive::makeBackup(const char16* fileName)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    PathHolder file(filePath(fileName));
    PathHolder backup(filePath(fileName, true));
    // An existing backup is not overwritten, so the earliest copy is kept until restoreBackup
    // removes it.
    if (!file.path || !backup.path || files->exists(backup.path)) return false;
    FPath* made = files->copyFile(file.path, backup.path, nullptr, 0, false);
    if (made) made->release();
    // After the release the pointer is only compared with null, as the sign that the copy was
    // made.
    return made != nullptr;
}

bool FXmlArchive::restoreBackup(const char16* fileName)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    PathHolder file(filePath(fileName));
    PathHolder backup(filePath(fileName, true));
    if (!file.path || !backup.path || !files->exists(backup.path)) return false;
    if (files->exists(file.path) && !files->removeFile(file.path)) return false;
    FPath* made = files->copyFile(backup.path, file.path, nullptr, 0, false);
    if (made) made->release();
    // The backup is deleted only once its copy is in place; if copying fails it stays for another
    // attempt.
    return made && files->removeFile(backup.path);
}

} // namespace Quelmarsh
