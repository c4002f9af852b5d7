/*
 * Saves the manager's libraries, paths and content locations as keyed object lists, reads them
 * back, and prints the state as text. What is stored from the current maps returns as the restored
 * state: libraries of three maps come back in restoredLibraries, and locations in
 * restoredContentLocations. The code for missing libraries later compares that state with what is
 * available. Reading accepts current and older keys, with the current ones first, because the
 * first record of an identity wins.
 */
#include "base/fstreamer.h"
#include "cm/cmstring.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/archives/fattributes.h"
#include "media/content/archives/content.h"
#include "media/content/archives/contentlocation.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/contentmanagerstate.h"
#include "media/content/manager/utf8text.h"

#include <string>

namespace Quelmarsh::QmMedia
{

namespace
{

// These strings are the stored format. Changing one would make the lists already saved under it
// unreadable, unless the old text is kept as a further key to read.
constexpr const char8* kLibrariesKey = "Qyx Sound Libraries";
constexpr const char8* kUserContentKey = "Qyx Sound User Content";
constexpr const char8* kContentFoldersKey = "Qyx Sound Content Folders";
constexpr const char8* kActiveUserContentKey = "Active User Content";
constexpr const char8* kContentLocationKey = "ContentLocation";
constexpr const char8* kExternalArchivesKey = "External Qyx Sound Archives";
// The keys of the older form, read but never written.
constexpr const char8* kOlderLibrariesKey = "Vexmere Libraries";
constexpr const char8* kOlderUserContentKey = "Vexmere User Content";
constexpr const char8* kOlderContentFoldersKey = "Vexmere Content Folders";

constexpr const char8* kSeparatorLine = "----------------------------------\n";

// Adds elements one by one in array order, so readList returns them in that order. An empty array
// adds nothing under the key.
void storeList(FAttributes& attributes, const char8* key, const CmArray& elements)
{
    for (int32 i = 0; i < elements.getCount(); ++i)
        attributes.addToObjectList(key, elements.at(i), false);
}

void storeLibraries(FAttributes& attributes, const ContentMap& libraries)
{
    for (const auto& [id, library] : libraries)
        attributes.addToObjectList(kLibrariesKey, library, false);
}

// Every element up to the end of the list or its first element of another class,
// each with one reference for the taker.
template <class Take>
void readList(FAttributes& attributes, const char8* key, const char8* className, Take take)
{
    // From the first element whatever an earlier reader left, and back to it after an
    // element of another class stopped the reading midway.
    attributes.rewindListCursor(key);
    // The loop ends at the first null, so an element of another class hides the ones behind it:
    // path, path, other, path yields two paths.
    while (CmObject* element = attributes.getNextListObject(key, className))
        take(element);
    attributes.rewindListCursor(key);
}

void readPaths(FAttributes& attributes, const char8* key, CmArray& into)
{
    // The array is given the reference that comes with each element, so nothing is released here.
    readList(attributes, key, FNPath::getFClassID(), [&](CmObject* path) { into.add(path); });
}

void readLibraries(FAttributes& attributes, const char8* key, ContentMap& into)
{
    readList(attributes, key, Content::getFClassID(),
             [&](CmObject* element)
             {
                 // There are three outcomes. A refused library is released; an accepted one is
                 // also released if the map took its own reference; otherwise the map keeps the
                 // reference from the list. Releasing in that last case would leave the map with a
                 // dangling pointer.
                 auto* library = static_cast<Content*>(element);
                 // A library whose identity is there already stays out, and so does
                 // the reference the list gave for it.
                 if (!into.insert(library) || into.retainsOnInsert()) library->release();
             });
}

// Formats the dump line by line into the streamer. It keeps only a reference, so the streamer has
// to outlive it.
class DumpWriter
{
public:
    explicit DumpWriter(FStreamer& streamer) : streamer(streamer) {}

    void text(const std::string& piece) { streamer.writeString8(piece.c_str(), false); }
    void separator() { text(kSeparatorLine); }
    void item(const std::string& piece) { text("    " + piece + "\n"); }
    void flag(const char8* label, bool state)
    {
        // The state follows the label without a space, as in "(2) gUseVarnhold:true".
        text(std::string(label) + (state ? "true" : "false") + "\n");
    }
    void section(const char8* title)
    {
        text(std::string("\n") + title + "\n");
        separator();
    }
    void libraries(const char8* title, const ContentMap& map)
    {
        section(title);
        for (const auto& [id, library] : map)
            item(library->getPath()->toUtf8String());
    }
    void paths(const CmArray& list)
    {
        for (int32 i = 0; i < list.getCount(); ++i)
            item(static_cast<FPath*>(list.at(i))->toUtf8String());
    }

private:
    FStreamer& streamer;
};

} // namespace

// Null attributes count as success with nothing to write. The order of the three maps matters on
// reading: readLibraries keeps the first record of an identity, so an available library takes
// precedence over its ignored or rejected record.
bool ContentManager::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return true;
    // One list of the three maps: a library in several of them is written as often.
    storeLibraries(*attributes, qyxSoundLibraries);
    storeLibraries(*attributes, ignoredLibraries);
    storeLibraries(*attributes, rejectedLibraries);
    storeList(*attributes, kUserContentKey, qyxSoundUserContent);
    storeList(*attributes, kContentFoldersKey, qyxSoundContentFolders);
    attributes->setObject(kActiveUserContentKey, activeUserLocation, FAttributes::kBorrowed);
    for (int32 i = 0; i < applicationContentLocations.getCount(); ++i)
    {
        auto* location = static_cast<ContentLocation*>(applicationContentLocations.at(i));
        // Locations of this type, which mountFolder registers for a rescanned folder, last only
        // for the session and are not written.
        if (location->getContentType() != kTmpFactoryContent)
            attributes->addToObjectList(kContentLocationKey, location, false);
    }
    // These paths are what mountExternalArchives mounts from, so storing them lets the archives be
    // found again in a later session.
    storeList(*attributes, kExternalArchivesKey, externalQyxSoundArchives);
    return true;
}

// Expects the same keys that storeAttributes writes, plus the older ones. The libraries are only
// recorded here; comparing them with the available ones is left to resolveRestoredLibraries.
bool ContentManager::restoreAttributes(FAttributes* attributes)
{
    // Emptied before the null check, so null attributes still leave no restored libraries or user
    // content from an earlier call.
    restoredLibraries.clear();
    qyxSoundUserContent.removeAll();
    if (!attributes) return true;

    readLibraries(*attributes, kLibrariesKey, restoredLibraries);
    readPaths(*attributes, kUserContentKey, qyxSoundUserContent);
    readPaths(*attributes, kContentFoldersKey, qyxSoundContentFolders);
    // The older list only fills gaps: an id already read from the current key is refused by the
    // map and its object released. The path lists have no such test and are simply appended.
    readLibraries(*attributes, kOlderLibrariesKey, restoredLibraries);
    readPaths(*attributes, kOlderUserContentKey, qyxSoundUserContent);
    readPaths(*attributes, kOlderContentFoldersKey, qyxSoundContentFolders);

    // Has to come before the assignment, which would otherwise overwrite the pointer to the
    // previous location.
    clearActiveUserLocation();
    activeUserLocation =
        static_cast<FNPath*>(attributes->getObject(kActiveUserContentKey, FNPath::getFClassID()));

    // Kept apart from applicationContentLocations, so reading alone does not make a location count
    // in hasLocation or getContents.
    readList(*attributes, kContentLocationKey, ContentLocation::getFClassID(),
             [&](CmObject* location) { restoredContentLocations.add(location); });
    readPaths(*attributes, kExternalArchivesKey, externalQyxSoundArchives);
    return true;
}

// Changes nothing in the manager. The map sections print only paths, so a library that appears in
// several maps is listed in each of them.
void ContentManager::dumpApplicationFeatures(FStreamer& streamer) const
{
    DumpWriter dump(streamer);
    dump.text("Application Features:\n");
    dump.separator();
    dump.text("(1) gSpecialApplicationNames:\n");
    for (int32 i = 0; i < gSpecialApplicationNames.getCount(); ++i)
        dump.item(utf8Text(*static_cast<CmString*>(gSpecialApplicationNames.at(i))));
    dump.flag("(2) gUseVarnhold:", gUseVarnhold);
    dump.flag("(3) gUseCommonQyxSound:", gUseCommonQyxSound);
    dump.flag("(4) gAllowLibraryRemove:", gAllowLibraryRemove);
    dump.flag("(5) gDontAskTwice:", gDontAskTwice);
    dump.flag("(6) gAutoRelocate:", gAutoRelocate);
    dump.flag("(7) gAutoIgnore:", gAutoIgnore);
    dump.flag("(8) gAutoInitLibraries:", gAutoInitLibraries);

    dump.libraries("restoredLibraries:", restoredLibraries);
    dump.libraries("ignoredLibraries:", ignoredLibraries);
    dump.libraries("qyxSoundLibraries:", qyxSoundLibraries);
    dump.section("qyxSoundUserContent:");
    dump.paths(qyxSoundUserContent);
    dump.section("qyxSoundContentFolders:");
    dump.paths(qyxSoundContentFolders);
    // The location may be unset, in which case the whole section is left out, title included. The
    // other sections print their title even when they are empty.
    if (activeUserLocation)
    {
        dump.section("activeUserLocation:");
        dump.item(activeUserLocation->toUtf8String());
    }
    dump.section("restoredContentLocations:");
    // A location without a path has nothing to show and is skipped, so the dump can have fewer
    // lines than there are entries.
    for (int32 i = 0; i < restoredContentLocations.getCount(); ++i)
        if (FPath* path = static_cast<ContentLocation*>(restoredContentLocations.at(i))->getPath())
            dump.item(path->toUtf8String());
    dump.section("applicationContentLocations:");
    for (int32 i = 0; i < applicationContentLocations.getCount(); ++i)
    {
        const auto* location = static_cast<ContentLocation*>(applicationContentLocations.at(i));
        if (!location->getPath()) continue;
        // One line for each location, with tabs between the path, the media type, the content type
        // label and the version.
        dump.item(location->getPath()->toUtf8String() +
                  "\t[MediaType = " + utf8Text(location->getMediaTypeName()) + "]\t[" +
                  contentTypeLabel(location->getContentType()) +
                  "]\t[Version: " + std::to_string(location->getVersion()) + "]");
    }
}

} // namespace Quelmarsh::QmMedia
