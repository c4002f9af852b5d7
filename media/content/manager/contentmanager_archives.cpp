/*
 * Makes content archives reachable through the archive manager and keeps the list of available
 * libraries in step with that. Registration goes through registerArchiveLazy, which hands over
 * either an open pack or an opener that opens it on first use; the callers then tell the receiver
 * and open the pack if the process-wide flags ask for it. A client's archive joins the libraries
 * only after it registered, and removal undoes this in reverse: unregister, close the pack, drop
 * the library. Pictures are indexed from a folder addressed by the content's URL.
 */
#include "cm/cmtime.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/content/archives/content.h"
#include "media/content/archives/contentpack.h"
#include "media/content/manager/contentfilter.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/contentmanagerstate.h"
#include "media/content/manager/utf8text.h"
#include "media/model/heldpointer.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace Quelmarsh::QmMedia
{

namespace
{

constexpr const char16* kPicturesFolder = u".pictures";

// Registrations leave the pack closed only while archives open lazily and no pictures
// are wanted.
bool registersLazily()
{
    return gOpenArchivesLazily && !gRegisterContentPictures;
}

// The exact negation of registersLazily(), so change both together: the receiver is told one while
// the pack follows the other. With both flags on, registersLazily() is false and the pack is
// opened.
bool opensPacks()
{
    return !gOpenArchivesLazily || gRegisterContentPictures;
}

void propagate(Content& content)
{
    if (!gArchiveRegistryPropagate) return;
    String path;
    content.getPath()->getText(path);
    path.toWideString(kCP_Utf8);
    // The path pointer belongs to a local string, so it is good only during this call; a receiver
    // that keeps the text must copy it.
    gArchiveRegistryPropagate->registerArchive(path.isEmpty() ? u"" : path.text16(),
                                               utf8Text(contentIdText(content)).c_str(),
                                               utf8Text(content.scheme()).c_str(), registersLazily());
}

// Opens the pack on the first use of the archive; holds the content while the
// archive manager keeps the opener.
ArchiveOpener openerOf(Content* content)
{
    return [held = IPtr<Content>(content)]() -> FFileSystem*
    {
        // A failed opening is not remembered: the archive manager gets null, and a later call of
        // the opener tries again.
        if (!held->isPackOpen() && !held->openPack()) return nullptr;
        return held->getPack();
    };
}

// Only a regular file (a link to one counts) is opened as a client's archive.
bool isRegularFile(FPath* path)
{
    IPtr<FNPath> native = path ? owned(FNPath::asNative(path->asInterface())) : IPtr<FNPath>();
    if (!native) return false;
    const std::string text = native->nativeText();
    std::error_code error;
    // The overload with an error code makes a missing or unreadable path answer false instead of
    // throwing.
    return !text.empty() && std::filesystem::is_regular_file(text, error);
}

} // namespace

// Flags

void ContentManager::setDontAskTwice(bool state)
{
    gDontAskTwice = state;
}

void ContentManager::setAutoRelocate(bool state)
{
    gAutoRelocate = state;
}

void ContentManager::setAutoIgnore(bool state)
{
    gAutoIgnore = state;
}

void ContentManager::setCheckRejectedLibraries(bool state)
{
    gCheckRejectedLibraries = state;
}

void ContentManager::setOnlyRegisteredContent(bool state)
{
    gOnlyRegisteredContent = state;
}

void ContentManager::setAutoInitLibraries(bool state)
{
    gAutoInitLibraries = state;
}

bool ContentManager::getDontAskTwice()
{
    return gDontAskTwice;
}

void ContentManager::setArchiveRegistryPropagate(IArchiveRegistryPropagate* receiver)
{
    replaceHeld(gArchiveRegistryPropagate, receiver);
}

// Registration

bool ContentManager::registerArchiveLazy(bool checkKnown, Content* content)
{
    if (!content || !content->getUID().isValid()) return false;
    const String id = contentIdText(*content);
    FArchiveManager* archives = FArchiveManager::instance();
    // A known archive answers here, before the picture step below; a caller that needs the
    // pictures registers them itself, as registerContentArchive does.
    if (checkKnown && archives->isRegistered(id)) return true;
    if (content->isPackOpen())
    {
        const bool registered = archives->registerArchive(content->getPack(), content->scheme(), id);
        if (gRegisterContentPictures) registerContentPictures(content);
        return registered;
    }
    return archives->registerArchiveOpener(openerOf(content), content->scheme(), id);
}

void ContentManager::registerLibraries(bool onlyIfUnregistered, const ContentMap& libraries,
                                       ContentMap& rejected)
{
    for (const auto& [id, library] : libraries)
    {
        if (!registerArchiveLazy(onlyIfUnregistered, library))
        {
            rejected.insert(library);
            continue;
        }
        // With onlyIfUnregistered, an archive that was registered before also gets here, so the
        // receiver can hear of the same library again.
        propagate(*library);
        // The result of openPack is not checked: the library stays registered even when its pack
        // fails to open.
        if (opensPacks() && !library->isPackOpen()) library->openPack();
    }
}

bool ContentManager::registerContentArchive(Content* content)
{
    if (!content || !registerArchiveLazy(true, content)) return false;
    propagate(*content);
    if (opensPacks() && !content->isPackOpen()) content->openPack();
    // Comes last because the picture folder is addressed by the content's URL, so the archive is
    // registered and its pack opened first.
    if (gRegisterContentPictures) registerContentPictures(content);
    return true;
}

bool ContentManager::registerClientArchive(FPath* path, const FUID& id)
{
    // This looks up only the announced identity; the file's own identity becomes known once the
    // content is created, and insert then checks that one.
    if (qyxSoundLibraries.find(id) || !isRegularFile(path)) return false;
    Content* content = Content::create(path);
    if (!content) return false;
    const bool registered = registerContentArchive(content);
    // The map keeps the creation's reference; without an entry it is let go (its own
    // identity may be among the libraries although the announced one is not).
    if (!registered || !qyxSoundLibraries.insert(content)) content->release();
    // Still true when insert refused a duplicate identity: the answer tells of the registration,
    // not of a new entry in the libraries.
    return registered;
}

bool ContentManager::getArchiveTime(const FUID& id, CmTime& time) const
{
    const Content* content = qyxSoundLibraries.find(id);
    if (!content) return false;
    time = content->getModTime();
    return true;
}

bool ContentManager::removeArchive(Content* content)
{
    // The lookup goes by identity, so the caller may pass another object for the same library;
    // from here on only the listed one is used.
    Content* library = content ? qyxSoundLibraries.find(*content) : nullptr;
    if (!library) return false;
    // The pack is closed only after the archive manager let go of the archive; if it refuses, the
    // pack stays as it is, but the library still leaves the list.
    if (FArchiveManager::instance()->unregisterArchive(library->scheme(), contentIdText(*library), true))
        library->closePack();
    qyxSoundLibraries.remove(*library);
    return true;
}

bool ContentManager::getLibraryUrl(FPath* path, String& url) const
{
    if (!path) return false;
    // The map is keyed by identity, so a path needs a walk through the libraries; if two share a
    // file, the first in key order wins.
    for (const auto& [id, library] : qyxSoundLibraries)
    {
        if (!library->getPath()->isEqual(path)) continue;
        library->url(url);
        return true;
    }
    return false;
}

void ContentManager::addExternalArchive(FPath* path)
{
    FNPath* copy = nullptr;
    if (path) FNPath::fromInterface(copy, path->asInterface());
    // A null path, or one that has no native form, leaves copy null and adds nothing.
    if (copy) externalQyxSoundArchives.add(copy);
}

// Pictures

void ContentManager::registerContentPictures(Content* content)
{
    if (!content) return;
    String folderText;
    content->url(folderText);
    folderText.toWideString(kCP_Utf8);
    folderText.append(u'/').append(kPicturesFolder);
    IPtr<FNPath> folder = owned(FNPath::fromNativePath(folderText.text16(), kPathFolder));
    contentPictures.addFolder(folder.get(), utf8Text(content->get(ArchiveInfo::kCreationDateTime)));
}

FNPath* ContentManager::getPicture(const String& name) const
{
    return contentPictures.find(name);
}

} // namespace Quelmarsh::QmMedia
