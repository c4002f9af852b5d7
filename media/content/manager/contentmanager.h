#pragma once

#include "base/fstring.h"
#include "cm/cmarray.h"
#include "core/uri.h"
#include "media/content/manager/contentmap.h"
#include "media/content/manager/pictureindex.h"
#include "media/model/classidentity.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Quelmarsh
{
class CmContainer;
class CmTime;
class FAttributes;
class FMessage;
class FNPath;
class FStreamer;
class FPath;
class ILogWriter;
class ProgressHook;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

class Content;
class IArchiveRegistryPropagate;
class ContentLocation;
class ContentLocationPatcher;
class IContent;
class IVarnhold;
class RegistrationLog;

// The server's one object that knows the maker's content on this machine: the
// content archives (libraries), the folders that hold them, the user's content
// folders and the application content locations. It announces them to the
// in-process media service, which it takes once, when it is made, from the backend's
// slot (backendVarnhold); without a service every media-service call is skipped.
//
// One manager per process, made and released through the process-wide functions; one
// made by class name is a plain, uninitialised manager. Its feature flags and lists
// are process-wide (contentmanagerstate.h). No lock: the server makes it before it
// serves requests, and its callers never run two operations at once.
//
// Identities reach the archive manager and the media service as the identity's 32
// upper-case hexadecimal digits, never as the description's own "GUID" text.
class ContentManager : public CmObject
{
public:
    QM_DECLARE_NAMED_CM_CLASS(ContentManager, "QmMedia::ContentManager", CmObject)

    using ContentPredicate = std::function<bool(const Content&)>;

    // The state file and its root element.
    static constexpr const char16* kStateFileName = u"ContentManager";
    static constexpr const char8* kStateRoot = "ContentManager";
    // The user-content folder made below the user's support folder.
    static constexpr const char16* kUserContentFolderName = u"User Content";
    // The change message sent to dependents.
    static constexpr int32 kContentChanged = 1;

    // Empty lists; the media service from the backend's slot.
    ContentManager();
    // Member-wise: arrays clone their elements, maps take a reference on each content,
    // held objects gain a reference, the media service is shared.
    ContentManager(const ContentManager& other);
    ContentManager& operator=(const ContentManager&) = delete;
    // Tells the messenger that it goes, releases the log writer and empties the lists
    // in reverse declaration order.
    ~ContentManager() override;

    ContentManager* clone() const override { return new ContentManager(*this); }

    // --- Process-wide ------------------------------------------------------------------
    // When a manager exists: closeLibraries(save), then it is released and forgotten.
    // A shut-down procedure "ContentManager" (priority 50) calls it with save true.
    static void releaseInstance(bool save);
    // Appends the name, also when it is present already.
    static void addSpecialApplicationName(const char16* name);
    // The list takes the patcher over.
    static void addContentLocationPatcher(ContentLocationPatcher* patcher);
    // 32 hexadecimal digits; any other text adds the zero identity.
    static void addDroppedLibraryGuid(const char8* text);
    static void setUseVarnhold(bool state);
    static void setUseCommonQyxSound(bool state);
    static void setAllowLibraryRemove(bool state);
    static void setOpenArchivesLazily(bool state);
    static void setRegisterContentPictures(bool state);
    static void setAcceptAllContentFiles(bool state);
    static void setDontAskTwice(bool state);
    static void setAutoRelocate(bool state);
    static void setAutoIgnore(bool state);
    static void setCheckRejectedLibraries(bool state);
    static void setOnlyRegisteredContent(bool state);
    static void setAutoInitLibraries(bool state);
    static bool getDontAskTwice();
    // Installs the receiver told of every archive registration (one reference held);
    // null clears it, the installed one again changes nothing.
    static void setArchiveRegistryPropagate(IArchiveRegistryPropagate* receiver);

    // --- Archive registration ----------------------------------------------------------
    // Registers the content's archive with the archive manager under its scheme and
    // identity: its file system when the pack is open (then its pictures when
    // gRegisterContentPictures), else an opener that opens the pack on first use. With
    // checkKnown an identity the archive manager knows answers true at once. False for
    // no content or a zero identity; otherwise the archive manager's answer.
    bool registerArchiveLazy(bool checkKnown, Content* content);
    // registerArchiveLazy for every library (key order); each registered one goes to
    // the receiver and has its pack opened unless archives open lazily without
    // pictures; each that fails joins rejected and stays in libraries.
    void registerLibraries(bool onlyIfUnregistered, const ContentMap& libraries, ContentMap& rejected);
    // registerArchiveLazy (checking), the receiver, the pack opened unless archives
    // open lazily without pictures, and the pictures when they are on.
    bool registerContentArchive(Content* content);
    // A library for an archive file a client announced, unless one of that identity is
    // available: the file must be a regular file (links followed) that opens as a pack.
    // The library joins the available ones under its own identity when that is new; the
    // answer is registerContentArchive's.
    bool registerClientArchive(FPath* path, const FUID& id);
    // The recorded modification time of the available library; time untouched when
    // there is none.
    bool getArchiveTime(const FUID& id, CmTime& time) const;
    // Unregisters the available library's archive, forced whatever its use count,
    // closes its pack when that happened, and lets the library go. False when it is
    // not available.
    bool removeArchive(Content* content);
    // The URL of the first available library whose archive file is the path.
    bool getLibraryUrl(FPath* path, String& url) const;
    // A native copy joins the external archives.
    void addExternalArchive(FPath* path);

    // --- Pictures ----------------------------------------------------------------------
    // The pictures of the content's ".pictures" folder, each of the version its
    // time-stamp file gives, else the content's "CreationDateTime".
    void registerContentPictures(Content* content);
    // A new reference, or null.
    FNPath* getPicture(const String& name) const;

    // --- Persistent form ---------------------------------------------------------------
    // The available, ignored and rejected libraries into one list, the user content,
    // the content folders, the active location, the locations but the temporary
    // factory ones, and the external archives. Always true.
    bool storeAttributes(FAttributes* attributes) override;
    // Replaces the restored libraries and the user content, appends to the rest; the
    // older "Vexmere" keys are read too. A list ends at its first element of another
    // class. Always true.
    bool restoreAttributes(FAttributes* attributes) override;
    // Messages are not for the manager.
    int32 notify(FMessage*) override { return 0; }
    // The flags and lists as lines of 8-bit text, for diagnosis.
    void dumpApplicationFeatures(FStreamer& streamer) const;

    // --- Libraries ---------------------------------------------------------------------
    // Imports the description of every loadable library of the map into the media
    // service, in key order; nothing unless gUseVarnhold is on and a service is set.
    // A library loads when it is browseable or of the family "Content Set Patches",
    // and its scheme is "qyxsound", "vexmere" or "archive". The progress gets each
    // library's "LongName" first. Always true.
    bool loadLibraries(const ContentMap& map, ProgressHook* progress, bool forced);
    // For each content of the map (key order): the archive of its scheme and identity
    // is unregistered, forced, and when that happened its pack is closed.
    void closeArchives(const ContentMap& map);
    // save first when asked (its answer ignored), then closeArchives of the libraries.
    void closeLibraries(bool save);
    // The archive manager's path of the content's archive; else, while
    // gOnlyRegisteredContent is off, "qyxsound://" and the identity; else null. A new
    // path for the caller.
    FNPath* contentPath(const Content& content) const;
    // An archive URL with nothing but separators after the archive's key.
    static bool isArchiveRoot(FPath* path);
    // The "LongFamilyName" (familyName) or "LongName" of the library whose identity is
    // the key of the archive that holds the path; false when there is none.
    bool findLibraryForPath(FPath* path, String& name, bool familyName) const;
    // The first content of the libraries, then of the temporary libraries, that the
    // predicate accepts; borrowed.
    Content* findContent(const ContentPredicate& predicate) const;
    // A content of the file (its pack opened for the test and let go) that the content
    // filter accepts.
    static bool isContentAccepted(FPath* file);
    static bool acceptsContent(Content* content);

    // --- Path and name lists -----------------------------------------------------------
    // Each adds new objects (FNPath or CmString) that the list takes over.
    //
    // The contents of from that have no entry in missingFrom and, with onlyOptional,
    // are optional ("Optional" is "0") or browseable.
    static void collectBrowseableLibraries(const ContentMap& from, const ContentMap& missingFrom,
                                           ContentMap& into, bool onlyOptional);
    // contentPath of every browseable library of that "LongFamilyName" (any, for null).
    void collectBrowseableLibraryPaths(CmContainer& pathList, const char16* familyName) const;
    // The families of libraries whose path is that of an application content location
    // of the type (-1: any); each family once.
    void collectLocatedLibraryFamilies(CmContainer& nameList, int32 contentType, bool includeAll) const;
    // The families of libraries that no additional-product location (nor, unless
    // keepFactoryLocated, factory location) holds; each family once.
    void collectUnlocatedLibraryFamilies(CmContainer& nameList, bool keepFactoryLocated,
                                         bool includeAll) const;
    void addUserContentFolders(CmContainer& pathList) const;
    void addContentFolders(CmContainer& pathList) const;

    // --- User content ------------------------------------------------------------------
    // Drops user-content folders that are gone (only with a media service), then makes
    // sure there is an active one, by default "User Content" below the user's support
    // folder. False when there is no usable one.
    bool updateUserContent();
    // neverHide of every user-content folder, then of every content folder.
    bool protectUserContent();
    // A copy of the folder becomes the active location and joins the user content;
    // it is announced to the media service and watched once watching is on; dependents
    // get the change message later.
    void setActiveUserLocation(FPath* folder);
    // Once: hands every user-content folder to the service's file-system observer.
    void watchUserContentFolders();
    // updateUserContent, then the active location (borrowed; may be null).
    FNPath* activeUserLocationPath();

    // --- Application content locations -------------------------------------------------
    void removeContentLocations(FPath* path);
    // A view of every application content location of the type (-1: every one), in
    // order.
    std::vector<std::unique_ptr<IContent>> getContents(int32 contentType) const;

    // --- Content registration ----------------------------------------------------------
    // Records the folder as an application content location and, for user, factory and
    // additional-product content, has the media service keep it visible and scan it
    // when its content is new (scan state, saved version, new plug-ins). Takes over the
    // caller's reference on the path on every route; a null path does nothing. Each
    // call writes one entry to the manager's log. mediaTypeName and libraryFamily may
    // be null; scanAction holds ScanAction bits.
    void registerContent(int32 contentType, const char16* mediaTypeName, FPath* path, uint32 scanAction,
                         int32 version, const char16* libraryFamily);
    // registerContent for every path of the list, in iteration order, each with a
    // reference of its own; elements that are no path are passed over.
    void registerContents(int32 contentType, const char16* mediaTypeName, const CmContainer* pathList,
                          uint32 scanAction, int32 version, const char16* libraryFamily);

    // With patchers: the first one of the family of the library that holds the path;
    // otherwise the first one without family whose path is the path. Borrowed.
    ContentLocationPatcher* findContentLocationPatcher(FPath* path) const;

    // --- State file --------------------------------------------------------------------
    // The XML file "ContentManager" in the preferences folder; false when it could not
    // be written or read.
    bool save();
    bool restore();
    using CmObject::restore;

    // Content files below a folder: its files and links, and those of sub-folders
    // whose names begin with "Qyx Sound"; in a folder "Qyx Sound Updates" only picture
    // packs ("PIC_ZOR...") unless gAcceptAllContentFiles. New paths that the list takes.
    static void collectContentFiles(FPath* folder, CmContainer& files);

    // --- Content roots and mounting ---------------------------------------------------
    // The folders searched for content files, in search order: with gUseCommonQyxSound
    // the support folders of kinds 4, 0, 2 and 3 and the user's and the machine's
    // content folders, then each special application name below the user's, the
    // machine's and the network's support folder. Kinds the machine lacks are left out.
    std::vector<IPtr<FNPath>> contentRoots() const;
    // Appends copies of the folders below the folder whose names begin with
    // "Qyx Sound" (taken, not searched further); "User Content" is neither taken nor
    // searched, other folders are searched. A null or missing folder is searched as
    // empty; false when an existing folder cannot be listed.
    static bool findContentFolders(FPath* folder, CmContainer& folders);
    // Mounts the archive files into the target map. With gOpenArchivesLazily a
    // restored library of the same file whose recorded time is the file's is reused;
    // otherwise the file is opened (and, with checkFilter, offered to the content
    // filter). A mounted library replaces one of its identity in the target unless its
    // version is lower (or unreadable). New contents also go into newContents.
    void mountLibrary(const CmContainer& paths, ContentMap& target, const ContentMap& restored,
                      bool checkFilter, ContentMap* newContents);
    // The content files of the folder mounted into the target; always true.
    bool mountFolderLibraries(FPath* folder, ContentMap& target, ContentMap* newContents);
    // The external archives mounted into the target; always true.
    bool mountExternalArchives(ContentMap& target, ContentMap* newContents);
    // Brings a container of libraries in line with the archives of the folder (mode 0
    // plain, 1 factory content, 2 temporary additional-product content). The container
    // must hold references to its elements (owned or shared); false for none or for
    // one that does not.
    bool mountFolder(CmContainer* libraries, FPath* folder, int32 mode);
    // The URL of every library of the container, in its order.
    static std::vector<Core::URI> libraryUris(const CmContainer& libraries);
    // Copies of the candidates that exist and are neither content folders yet nor in
    // the result already.
    void addNewContentFolders(const CmContainer& candidates, CmContainer& result) const;
    // Copies of the content folders that are gone or no longer among the candidates.
    void addVanishedContentFolders(const CmContainer& candidates, CmContainer& result) const;
    // A new empty array for paths that holds references of its own.
    static CmArray* newPathList();

    // --- Missing, substituted and uninstalled libraries --------------------------------
    // Drops the available libraries that another available library substitutes, from
    // the available and the restored ones.
    void dropSubstitutedLibraries();
    // Marks available libraries that changed since they were restored; the restored
    // libraries that are missing now are dropped, relocated or set aside as ignored.
    void resolveRestoredLibraries();
    // Takes the archive at the candidate path as the missing library when it carries
    // its identity: links to the old archive are deleted, a link to the candidate is
    // made in the user's content folder. The new content (borrowed) or null, and then
    // nothing changed.
    Content* relocateLibrary(FPath* candidate, Content* missing);
    // True when a restored library (only browseable ones with onlyBrowseable) has no
    // available library of its identity.
    bool checkMissingLibraries(bool onlyBrowseable) const;
    // The first missing library the predicate accepts, in identity order; borrowed
    // from the restored libraries.
    Content* findMissingLibrary(const ContentPredicate& predicate) const;
    // The process-wide manager's missing library of the identity (borrowed).
    Content* getMissingContent(const FUID& id) const;
    // The missing library of the archive that holds the path.
    Content* getMissingContentOfPath(FPath* path) const;
    // Forgets the process-wide manager's missing libraries whose archives are not the
    // target of a symbolic link below a content root. When a root cannot be walked
    // nothing is forgotten, and the log says why.
    void removeUninstalledContent();
    // Tells the media service (with gUseVarnhold) to exclude the library's URL.
    void excludeLibrary(const Content& content);
    // Drops the locations of the library's URL and excludes it from the media service.
    void withdrawLibrary(const Content& content);
    // Folders where a missing archive is looked for (with gAutoRelocate); the server
    // gives none. Copies of the folders replace the list; null empties it.
    static void setRelocationFolders(const CmContainer* folders);

    // --- Start-up and rescans ----------------------------------------------------------
    // The process-wide manager, made and initialised on the first call.
    static ContentManager* instance();
    // Own log, saved state, collect, check, database upgrade, plug-in list, libraries
    // and the three update steps; true when the update steps succeeded.
    bool initialize();
    // Collect, check and load again, keeping the lists; true.
    bool reinitialize();
    // Mounts the content roots' files and the external archives into the libraries;
    // settles substituted and missing libraries; true.
    bool collectContents();
    // Refused libraries leave the libraries; refused and unregistrable ones join the
    // rejected libraries for good.
    void checkContents(bool onlyIfUnregistered);
    // Recomputes the content folders and tells the media service; false, nothing
    // changed, when a main root cannot be listed.
    bool updateContentFolders();
    // Collect, check and load again with gAutoIgnore set; dependents hear of it when
    // there are more libraries than before, which is the answer.
    bool rescanLibraries();
    bool rescanLibrariesWithProgress(ProgressHook* progress);

    // --- Members -----------------------------------------------------------------------
    PictureIndex& getContentPictures() { return contentPictures; }
    ContentMap& getRestoredLibraries() { return restoredLibraries; }
    ContentMap& getIgnoredLibraries() { return ignoredLibraries; }
    ContentMap& getRejectedLibraries() { return rejectedLibraries; }
    CmArray& getExternalQyxSoundArchives() { return externalQyxSoundArchives; }
    ContentMap& getQyxSoundLibraries() { return qyxSoundLibraries; }
    CmArray& getQyxSoundUserContent() { return qyxSoundUserContent; }
    CmArray& getQyxSoundContentFolders() { return qyxSoundContentFolders; }
    FNPath* getActiveUserLocation() const { return activeUserLocation; }
    CmArray& getRestoredContentLocations() { return restoredContentLocations; }
    CmArray& getApplicationContentLocations() { return applicationContentLocations; }
    ContentMap& getTemporaryLibraries() { return temporaryLibraries; }
    bool isWatchingUserContent() const { return watchUserContent; }
    IVarnhold* getVarnhold() const { return varnhold; }
    bool getLibrariesChanged() const { return librariesChanged; }
    void setLibrariesChanged(bool state) { librariesChanged = state; }
    ILogWriter* getLogWriter() const { return logWriter; }
    // Takes a reference of its own; null drops the one held.
    void setLogWriter(ILogWriter* writer);

private:
    // The media service when content is announced to it (gUseVarnhold), else null.
    IVarnhold* announcingVarnhold() const;
    void clearActiveUserLocation();
    // The libraries, temporary libraries and, while gOnlyRegisteredContent is off,
    // the restored ones that collectBrowseableLibraries picks; borrowed.
    void librarySet(ContentMap& set) const;
    bool isRegisteredLibrary(const Content& content) const;
    // "qyxsound://" and the identity, as a new folder path.
    static FNPath* unregisteredContentPath(const Content& content);
    // The steps of registerContent after its log head; each route leaves its messages.
    void registerLocation(RegistrationLog& log, int32 contentType, const char16* mediaTypeName,
                          FNPath* folder, uint32 scanAction, int32 version);
    // Whether the folder itself is to be scanned, or only its new plug-ins' presets.
    bool needsInclude(IVarnhold& service, const ContentLocation& location, uint32 scanAction) const;
    void includeNewPluginPresets(RegistrationLog& log, IVarnhold& service, FNPath* folder,
                                 const char16* mediaTypeName, uint32 scanAction, int32 contentType);
    // Whether an application content location has the path and, unless the type is
    // -1, the type.
    bool hasLocation(const FPath& path, int32 contentType) const;
    // The restored libraries that have no available one of their identity and are
    // optional ("Optional" "0") or browseable; the set takes references of its own.
    void missingLibraries(ContentMap& missing) const;
    // The content's URL as a new folder path.
    static FNPath* urlPath(const Content& content);
    // Deletes the symbolic links among the folder's direct entries that lead to the
    // archive file.
    static void deleteLinksTo(FNPath* folder, const FPath& archive);
    // The folder the links of relocated archives go into; null when there is none.
    static FNPath* userContentFolderForLinks();
    void openOwnLog();

    static ContentManager* theInstance;

    PictureIndex contentPictures;
    ContentMap restoredLibraries{false, true};
    ContentMap ignoredLibraries{false, true};
    ContentMap rejectedLibraries{true, true};
    CmArray externalQyxSoundArchives;
    ContentMap qyxSoundLibraries{false, true};
    CmArray qyxSoundUserContent;
    CmArray qyxSoundContentFolders;
    FNPath* activeUserLocation = nullptr;
    CmArray restoredContentLocations;
    CmArray applicationContentLocations;
    ContentMap temporaryLibraries{true, true};
    bool watchUserContent = false;
    IVarnhold* varnhold = nullptr;
    bool librariesChanged = false;
    ILogWriter* logWriter = nullptr;
};

// The identity's 32 upper-case hexadecimal digits.
String contentIdText(const Content& content);

// The targets of the symbolic links below the content roots.
struct LinkTargets
{
    std::vector<IPtr<FNPath>> targets;
    // A root that exists but could not be walked, and why; both empty when every root
    // was walked (a root that does not exist counts as walked and empty).
    std::string failedRoot;
    std::string failure;
};
// Walks each root, sub-folders included, and reads every symbolic link met; a
// relative link text counts from the link's own folder.
LinkTargets collectLinks(const std::vector<IPtr<FNPath>>& roots);

} // namespace Quelmarsh::QmMedia
