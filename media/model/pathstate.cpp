/*
 * Keeps folder scan states that can be sorted, searched, saved and loaded. Searching and sorting
 * rest on compare(), which works on cached path texts, so a state's path must not change while its
 * caches are filled; restore() is the one place that swaps the path and clears them. A lookup
 * tries the path itself and then its ancestors, one name shorter each time. Saving lets the
 * collection store itself, while loading reads the same layout by hand and has each element
 * restored from the archive.
 */
#include "media/model/pathstate.h"

#include "cm/cmorderedarray.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/fnewarchive.h"

#include <memory>

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass PathState::metaClassRecord(PathState::kClassName, &createCmObject<PathState>, nullptr,
                                     &CmObject::metaClassRecord);

PathState::PathState(IPath2* source, int32 stateWord) : state(stateWord)
{
    FNPath::fromInterface(path, source);
}

PathState::PathState(const PathState& other)
    : CmObject(other), IPathState(), IPathStateRaw(), matchDescendants(other.matchDescendants),
      state(other.state), path(other.path), text(other.text), folderText(other.folderText)
{
    // Both objects release the path when they end, so the shared pointer needs a second reference.
    // The copied caches stay right because the path is the same.
    if (path) path->addRef();
}

PathState::~PathState()
{
    releasePath(&path);
}

tresult PathState::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == IPathState::iid)
    {
        addRef();
        *object = static_cast<IPathState*>(this);
        return kResultOk;
    }
    if (interfaceId == IPathStateRaw::iid)
    {
        addRef();
        *object = static_cast<IPathStateRaw*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

bool PathState::isTypeOf(const char8* name, bool askBaseClass) const
{
    if (!name) return false;
    if (classNamesEqual(name, kClassName)) return true;
    return askBaseClass && CmObject::isTypeOf(name, true);
}

IPath2* PathState::getPath()
{
    return path ? path->asInterface() : nullptr;
}

void PathState::setScanState(int32 newState)
{
    // Excluded replaces the whole word and so drops the flag. Any other state is merged with the
    // old flag, and a flag already present in newState is stored as well.
    state = newState == kExcluded ? kExcluded : (newState | (state & kPartiallyExcludedFlag));
}

void PathState::setPartiallyExcluded(bool excluded)
{
    state = excluded ? (state | kPartiallyExcludedFlag) : (state & ~kPartiallyExcludedFlag);
}

String& PathState::pathText() const
{
    // An empty cache means not yet read, so a path whose text is empty is asked again on each
    // call.
    if (text.isEmpty() && path) path->getText(text);
    return text;
}

String& PathState::folderPathText() const
{
    if (folderText.isEmpty())
    {
        folderText = pathText();
        const int32 length = folderText.length();
        // The closing slash keeps siblings apart: "/a/b" becomes "/a/b/", which "/a/b/c" begins
        // with but "/a/bc" does not. A root "/" stays as it is, and an empty text becomes "/".
        if (length == 0 || folderText.getChar16(length - 1) != u'/') folderText.append(u'/');
    }
    return folderText;
}

int32 PathState::compare(const CmObject* otherObject) const
{
    if (!otherObject || !path || !otherObject->isTypeOf(kClassName, true)) return 0;
    const auto* other = static_cast<const PathState*>(otherObject);

    if (matchDescendants)
    {
        String& folder = folderPathText();
        // Only the folder's length counts. For "/a/b/" that is 5 characters, so "/a/b/c" compares
        // equal, while "/a/b" itself lacks the slash and does not.
        return comparePathText(folder.text16(), other->pathText().text16(), folder.length(), false);
    }
    // With the probe on the other side, the comparison is turned round and negated so that both
    // directions agree. This recurses only once, because the probe then takes the branch above.
    if (other->matchDescendants) return -other->compare(this);
    return comparePathText(pathText().text16(), other->pathText().text16(), -1, false);
}

bool PathState::store(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    if (!stream) return false;
    // The order is fixed by restore(), which reads the state word before the path.
    stream->writeInt32(state);
    archive->writeObject(path);
    return true;
}

bool PathState::restore(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    if (!stream) return false;
    stream->readInt32(state);
    CmObject* read = archive->readObject("FPath");
    // Stopping here leaves the old path and caches in place, but the state word has already been
    // replaced.
    if (!read) return false;
    FNPath* native = dynamic_cast<FNPath*>(read);
    if (!native)
    {
        // Another kind of path is converted to a native one and then released; a path that is
        // already native is kept together with the reference it was read with.
        native = FNPath::fromIPath(static_cast<FPath*>(read)->asInterface());
        read->release();
    }
    releasePath(&path);
    path = native;
    // The caches are never refreshed by themselves, so texts of the old path would go on deciding
    // comparisons.
    text = String();
    folderText = String();
    return true;
}

// With only "/a" stored and partially excluded, "/a/b/c" is found after two steps up and answers
// kExcluded, while "/a" answers its own state and reports the flag. The flag output stays false
// when an ancestor decides.
int32 PathState::lookupState(const CmOrderedArray& collection, IPath2* searched, bool* partiallyExcluded)
{
    if (partiallyExcluded) *partiallyExcluded = false;
    // States are reference counted, so the deleter releases the probe instead of deleting it, on
    // whichever return is taken.
    auto probe = std::unique_ptr<PathState, void (*)(PathState*)>(new PathState(searched, 0),
                                                                  [](PathState* s) { s->release(); });
    auto* entry = static_cast<PathState*>(collection.findEqual(probe.get()));
    int32 levels = 0;
    if (!entry && probe->path)
    {
        // Names are cut off in place, so this works on a copy and leaves the probe's path whole.
        FNPath* ancestor = probe->path->clone();
        while (!entry && ancestor->removeLastName())
        {
            ++levels;
            // A new state for each level, because a reused one would keep the cached text of the
            // longer path.
            PathState* step = new PathState(ancestor->asInterface(), 0);
            entry = static_cast<PathState*>(collection.findEqual(step));
            step->release();
        }
        ancestor->release();
    }
    if (!entry) return kError;

    const int32 found = entry->getState();
    if (levels > 0)
        return (found != kExcluded && entry->isPartiallyExcluded()) ? static_cast<int32>(kExcluded) : found;
    if (partiallyExcluded) *partiallyExcluded = entry->isPartiallyExcluded();
    return found;
}

FMemoryStream* PathState::saveCollection(CmObject* collection)
{
    auto* stream = new FMemoryStream;
    {
        // The block ends the archive before the stream is handed to the caller. A null collection
        // writes no object.
        FNewArchive archive(stream, 1, nullptr);
        if (collection) collection->store(&archive);
    }
    return stream;
}

CmOrderedArray* PathState::loadCollection(FStream* stream)
{
    auto* collection = new CmOrderedArray(0, -1);
    if (!stream) return collection;
    FNewArchive archive(stream, 0, nullptr);
    // The container's own layout (flag, count, objects), read here so that a state
    // that comes without a path is passed over instead of ending the collection.
    int16 ownership = CmContainer::kNotOwned;
    int32 count = 0;
    // A stream too short for the flag and the count gives an empty collection.
    if (!stream->readInt16(ownership) || !stream->readInt32(count)) return collection;
    for (int32 i = 0; i < count; ++i)
    {
        CmObject* element = archive.readObjectAs(kClassName, 1);
        if (!element)
        {
            // A failed stream cannot yield more elements, so the loop ends there whatever the
            // count says; another unreadable element costs only itself.
            if (archive.getStatus() == FArchive::kStreamFailed) break;
            continue;
        }
        // The collection can refuse an element, and the reference from the archive must then be
        // given back here.
        if (!collection->add(element)) element->release();
    }
    // Also reached after a failed stream, so the elements read until then get the stored ownership
    // as well.
    collection->setOwnership(ownership);
    return collection;
}

} // namespace Quelmarsh::QmMedia::MediaService
