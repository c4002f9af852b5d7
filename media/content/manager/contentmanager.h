#pragma once

#include "base/fstring.h"
#include "base/iptr.h"
#include "cm/cmarray.h"
#include "media/content/manager/contentmap.h"
#include "media/model/classidentity.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Quelmarsh
{
class CmContainer;
class FNPath;
class FPath;
class ILogWriter;
class ProgressHook;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

class Content;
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

    // One picture of the picture index: the picture file and its version text.
    struct ContentPicture
    {
        IPtr<FNPath> file;
        String version;
    };
    struct TextOrder
    {
        bool operator()(const String& a, const String& b) const { return a.compare(b) < 0; }
    };
    using PictureIndex = std::map<String, ContentPicture, TextOrder>;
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

    // Content files below a folder: its files and links, and those of sub-folders
    // whose names begin with "Qyx Sound"; in a folder "Qyx Sound Updates" only picture
    // packs ("PIC_ZOR...") unless gAcceptAllContentFiles. New paths that the list takes.
    static void collectContentFiles(FPath* folder, CmContainer& files);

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

} // namespace Quelmarsh::QmMedia
