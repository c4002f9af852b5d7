/*
 * Handles the content manager's life from construction to shutdown, together with the process-wide
 * settings kept beside it. Shutdown runs through releaseInstance, which saves the state,
 * unregisters the library archives and then gives up the instance. The static setters write
 * globals rather than members, so they act on the whole process and need no instance. The log
 * writer and the active user location are exchanged through replaceHeld wherever they change.
 */
#include "media/content/manager/contentmanager.h"

#include "base/onetimeprocedure.h"
#include "cm/cmstring.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/fmessenger.h"
#include "framework/services/ilogwriter.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "media/content/archives/archiveinfo.h"
#include "media/content/archives/content.h"
#include "media/content/archives/contentlocationpatcher.h"
#include "media/content/manager/backendvarnhold.h"
#include "media/content/manager/contentmanagerstate.h"
#include "media/model/heldpointer.h"

namespace Quelmarsh::QmMedia
{

namespace
{

// Passing true means the state file is written at shutdown; if the instance is already gone,
// nothing happens.
bool releaseAtShutdown()
{
    ContentManager::releaseInstance(true);
    return true;
}

// Runs after the procedures of lower priority; needs the archive manager and the file
// system still in place.
OneTimeProcedure shutdownProcedure(false, &releaseAtShutdown, "ContentManager", 50);

} // namespace

MetaClass ContentManager::metaClassRecord("QmMedia::ContentManager", &createCmObject<ContentManager>, nullptr,
                                          &CmObject::metaClassRecord);

// Stands for one reference, which releaseInstance gives up.
ContentManager* ContentManager::theInstance = nullptr;

String contentIdText(const Content& content)
{
    // Room for 32 hexadecimal digits and the terminating zero.
    char8 digits[33] = {};
    content.getUID().toString(digits);
    return String(digits);
}

// The service is read from the slot once, here. One that is set later does not reach a manager
// that already exists, so the backend wiring has to come first.
ContentManager::ContentManager() : varnhold(backendVarnhold())
{
    // These five arrays own their entries, so emptying them in the destructor also disposes of
    // what they hold.
    for (CmArray* array : {&externalQyxSoundArchives, &qyxSoundUserContent, &qyxSoundContentFolders,
                           &restoredContentLocations, &applicationContentLocations})
        array->setOwnership(CmContainer::kOwned);
}

// The service pointer comes from the other manager, not from the slot, so both announce to the
// same service even if the slot has changed since. A member added to the class must be added here
// too, or copies will lack it.
ContentManager::ContentManager(const ContentManager& other)
    : CmObject(), contentPictures(other.contentPictures), restoredLibraries(other.restoredLibraries),
      ignoredLibraries(other.ignoredLibraries), rejectedLibraries(other.rejectedLibraries),
      externalQyxSoundArchives(other.externalQyxSoundArchives), qyxSoundLibraries(other.qyxSoundLibraries),
      qyxSoundUserContent(other.qyxSoundUserContent), qyxSoundContentFolders(other.qyxSoundContentFolders),
      restoredContentLocations(other.restoredContentLocations),
      applicationContentLocations(other.applicationContentLocations),
      temporaryLibraries(other.temporaryLibraries), watchUserContent(other.watchUserContent),
      varnhold(other.varnhold), librariesChanged(other.librariesChanged)
{
    // These two go through replaceHeld instead of the initializer list, so that the copy has its
    // own hold to give up in its destructor.
    replaceHeld(activeUserLocation, other.activeUserLocation);
    replaceHeld(logWriter, other.logWriter);
}

ContentManager::~ContentManager()
{
    // Comes first, so that no posted message reaches an object whose members are already being
    // emptied. The messenger may be gone by the time this runs, hence the check.
    if (gMessenger) gMessenger->cancelPosted(this);
    replaceHeld(logWriter, static_cast<ILogWriter*>(nullptr));
    // Reverse declaration order, stated rather than left to the members.
    temporaryLibraries.clear();
    applicationContentLocations.removeAll();
    restoredContentLocations.removeAll();
    clearActiveUserLocation();
    qyxSoundContentFolders.removeAll();
    qyxSoundUserContent.removeAll();
    qyxSoundLibraries.clear();
    externalQyxSoundArchives.removeAll();
    rejectedLibraries.clear();
    ignoredLibraries.clear();
    restoredLibraries.clear();
    contentPictures.clear();
}

void ContentManager::setLogWriter(ILogWriter* writer)
{
    replaceHeld(logWriter, writer);
}

void ContentManager::clearActiveUserLocation()
{
    replaceHeld(activeUserLocation, static_cast<FNPath*>(nullptr));
}

IVarnhold* ContentManager::announcingVarnhold() const
{
    // The switch is read at each call: setUseVarnhold(false) silences an existing manager at once,
    // and true brings it back, as the member keeps its pointer.
    return gUseVarnhold ? varnhold : nullptr;
}

// Process-wide

void ContentManager::releaseInstance(bool save)
{
    ContentManager* manager = theInstance;
    if (!manager) return;
    // Closing comes while theInstance is still set, so code reached from it can still find the
    // manager. The pointer is cleared before the release, which may destroy the object.
    manager->closeLibraries(save);
    theInstance = nullptr;
    manager->release();
}

void ContentManager::addSpecialApplicationName(const char16* name)
{
    // A null name still adds an entry, with empty text.
    gSpecialApplicationNames.add(new CmString(name ? name : u""));
}

void ContentManager::addContentLocationPatcher(ContentLocationPatcher* patcher)
{
    // Null is dropped here, so the list holds no null entries from this call.
    if (patcher) gContentLocationPatchers.add(patcher);
}

void ContentManager::addDroppedLibraryGuid(const char8* text)
{
    FUID id;
    // Null or unreadable text still adds an entry, the default FUID, so the list grows by one with
    // each call. The assignment also wipes whatever a failed parse may have left in id.
    if (!text || !parseArchiveId(String(text), id)) id = FUID();
    gDroppedLibraryGuids.push_back(id);
}

void ContentManager::setUseVarnhold(bool state)
{
    gUseVarnhold = state;
}

void ContentManager::setUseCommonQyxSound(bool state)
{
    gUseCommonQyxSound = state;
}

void ContentManager::setAllowLibraryRemove(bool state)
{
    gAllowLibraryRemove = state;
}

void ContentManager::setOpenArchivesLazily(bool state)
{
    gOpenArchivesLazily = state;
}

void ContentManager::setRegisterContentPictures(bool state)
{
    gRegisterContentPictures = state;
}

void ContentManager::setAcceptAllContentFiles(bool state)
{
    gAcceptAllContentFiles = state;
}

// State file

bool ContentManager::save()
{
    // Uses the same file name and root element as restore(); changing them in one place alone
    // would leave saved states unread.
    return FXmlArchive::saveFile(kStateFileName, kStateRoot, this, false);
}

bool ContentManager::restore()
{
    // Reads into this existing object and does not create a new one.
    return FXmlArchive::loadFile(kStateFileName, kStateRoot, this);
}

// Closing

void ContentManager::closeArchives(const ContentMap& map)
{
    FArchiveManager* archives = FArchiveManager::instance();
    for (const auto& [id, content] : map)
        if (archives->unregisterArchive(content->scheme(), contentIdText(*content), true))
            content->closePack();
}

void ContentManager::closeLibraries(bool saveFirst)
{
    // Saved before any archive is unregistered, so the state is written with the libraries still
    // in place. A failed save does not stop the closing.
    if (saveFirst) save();
    // The map is passed as const and keeps its entries; they go when the manager is destroyed.
    closeArchives(qyxSoundLibraries);
}

} // namespace Quelmarsh::QmMedia
