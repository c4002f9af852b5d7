/*
 * Keeps an archive's stream and its tree of nodes, and answers path lookups and entry reads from
 * the two. Nodes come from createEntry and are linked by addChild or makeNode; findNode walks them
 * one path part at a time, and openEntryStream turns a file node into a window on the archive's
 * bytes. Whether archivePath is set decides how the stream is given back: with a path it is closed
 * through the native file system, without one its reference is released. close drops the tree as
 * well, so it has to be built again after reopening.
 */
#include "framework/streams/filearchive/ffilearchive.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/platform/nativefiles.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/services/uformatedvalue.h"
#include "framework/streams/fbufferedstream.h"
#include "framework/streams/fconsole.h"
#include "framework/streams/filearchive/archivepathparts.h"
#include "framework/streams/filearchive/ffilearchiveiterator.h"
#include "framework/streams/filearchive/ffilearchivesubstream.h"
#include "framework/streams/xml/fstreamproxy.h"

#include <memory>

namespace Quelmarsh
{

namespace
{

constexpr uint32 kBufferedBlock = 4096;

FNFileSystem* nativeFiles()
{
    return FNFileSystem::instance();
}

bool equalWithoutCase(const String& a, const String& b)
{
    return a.compare(b, String::kCaseInsensitive) == 0;
}

// Looks at files and folders alike; when several names differ only in case, the first in child
// order wins.
FFileArchiveNode* firstChildWithoutCase(const FFileArchiveNode* folder, const String& name)
{
    const int32 count = folder->getChildren().getCount();
    for (int32 i = 0; i < count; ++i)
    {
        FFileArchiveNode* child = folder->childAt(i);
        if (equalWithoutCase(child->name(), name)) return child;
    }
    return nullptr;
}

} // namespace

FFileArchive::FFileArchive(FPath* archiveFile) : flags(kBuffered)
{
    if (archiveFile) archivePath = archiveFile->clone();
}

// archivePath stays null, which marks the stream as one handed in: open then opens nothing, and
// close leaves the stream in place.
FFileArchive::FFileArchive(FStream* archiveStream) : stream(archiveStream)
{
    if (stream) stream->addRef();
}

FFileArchive::FFileArchive(const FFileArchive& other) : FFileSystem(other), flags(other.flags)
{
    // Both archives point at the same nodes, so a change to a node shows in both until one of them
    // replaces its root.
    root = other.root;
    if (root) root->addRef();
    if (other.archivePath)
    {
        archivePath = other.archivePath->clone();
        // The flags are already copied, so the new stream is buffered or not just as the other's.
        // A separate stream also keeps the two archives from moving each other's read position.
        if (other.stream) FFileArchive::open();
    }
    else
    {
        stream = other.stream;
        if (stream) stream->addRef();
    }
    // A kept cache folder is found again by name; a private one is each archive's own.
    if ((flags & kKeepCache) && other.cacheFolder) cacheFolder = other.cacheFolder->clone();
}

FFileArchive::~FFileArchive()
{
    if (archivePath)
    {
        if (stream && nativeFiles()) nativeFiles()->closeStream(stream);
        archivePath->release();
    }
    else if (stream)
        stream->release();
    if (root) root->release();
    if (cacheFolder)
    {
        // A private folder is deleted with its contents, while a kept one only loses this object's
        // path to it.
        FNFileSystem* files = nativeFiles();
        if (!(flags & kKeepCache) && files && files->folderExists(cacheFolder))
            files->removeFolder(cacheFolder, true);
        cacheFolder->release();
    }
}

FFileArchive* FFileArchive::clone() const
{
    return new FFileArchive(*this);
}

// Opening and closing

bool FFileArchive::copy(FPath*, ProgressHook*)
{
    return false;
}

bool FFileArchive::open()
{
    // An archive over a given stream counts as open as long as it has that stream.
    if (!archivePath) return stream != nullptr;
    FNFileSystem* files = nativeFiles();
    if (!files) return false;
    // Opening again starts from a fresh stream. The old one is closed first, so a failed open
    // leaves the archive closed, but the tree stays as it was.
    if (stream)
    {
        files->closeStream(stream);
        stream = nullptr;
    }
    FStream* file = files->openReadStream(archivePath, kReadMode);
    if (!file) return false;
    if (flags & kBuffered)
    {
        stream = new FBufferedStream(file, kBufferedBlock, false);
        // Only the wrapper is kept in stream, so the reference that openReadStream gave is
        // released here.
        file->release();
    }
    else
        stream = file;
    return true;
}

void FFileArchive::adoptStream(FStream* opened)
{
    // With a path, replacing a different stream goes through close and so drops the tree too;
    // without one only the old reference goes and the tree stays.
    if (stream && stream != opened)
    {
        if (archivePath)
            close();
        else
            stream->release();
    }
    stream = opened;
}

bool FFileArchive::setArchivePath(FPath* archiveFile)
{
    // Refused while a stream is held, since archivePath decides how that stream is given back
    // later.
    if (stream) return false;
    // Cloned before the old path is released, so the archive's own path may be passed in.
    FPath* copy = archiveFile ? archiveFile->clone() : nullptr;
    if (archivePath) archivePath->release();
    archivePath = copy;
    return true;
}

namespace
{
// One switch for all archives of the process, atomic so that it can be read and set from different
// threads.
std::atomic<bool> showAlerts{true};
}

bool FFileArchive::alertsEnabled()
{
    return showAlerts.load();
}

void FFileArchive::setAlertsEnabled(bool enabled)
{
    showAlerts.store(enabled);
}

bool FFileArchive::rewrite(int32, ProgressHook*)
{
    return false;
}

// Without a path the stream survives and isOpen still answers true; the tree is dropped in either
// case.
bool FFileArchive::close()
{
    if (archivePath && stream)
    {
        if (nativeFiles())
            nativeFiles()->closeStream(stream);
        else
            stream->release();
        stream = nullptr;
    }
    setRoot(nullptr);
    return true;
}

// This base version makes no nodes, so makeNode fails here unless a subclass overrides it.
FFileArchiveNode* FFileArchive::createEntry(bool)
{
    return nullptr;
}

FStream* FFileArchive::openEntryStream(FFileArchiveNode* node)
{
    // A negative offset means the node has no bytes in the archive stream to open a window on.
    if (!node || node->isFolder() || node->dataOffset() < 0) return nullptr;
    if ((flags & kSeparateStreams) && archivePath)
    {
        FStream* own = nativeFiles() ? nativeFiles()->openReadStream(archivePath, kReadMode) : nullptr;
        if (!own) return nullptr;
        return new FFileArchiveSubStream(this, own, node->dataOffset(), node->storedSize(), kReadMode);
    }
    if (!stream) return nullptr;
    // Windows made this way share the archive's one stream, so they depend on its position and on
    // it staying open.
    return new FStreamProxy(stream, node->dataOffset(), node->storedSize(), kReadMode);
}

// The tree

void FFileArchive::setRoot(FFileArchiveNode* node)
{
    if (root) root->release();
    root = node;
}

// Each level takes the exact name first, so entries that differ only in case can both be reached.
// The choice is not revisited: with folders "Docs" and "docs", "docs/a" is looked for in "docs"
// alone. A path without parts gives the root, and removed nodes are found too; liveFileNode
// filters those out.
FFileArchiveNode* FFileArchive::findNode(FPath* path) const
{
    if (!root || !path) return nullptr;
    FFileArchiveNode* node = root;
    for (const String& part : ArchivePathParts::of(*path))
    {
        FFileArchiveNode* child =
            findChild(part, FFileArchiveNode::hashName(PathUnits::of(part), part.length()), node);
        if (!child) child = firstChildWithoutCase(node, part);
        if (!child)
        {
            String trimmed(part);
            trimmed.trim();
            if (trimmed.length() != part.length()) child = firstChildWithoutCase(node, trimmed);
        }
        if (!child) return nullptr;
        node = child;
    }
    return node;
}

FFileArchiveNode* FFileArchive::makeNode(FPath* path)
{
    if (!path) return nullptr;
    std::vector<String> parts = ArchivePathParts::of(*path);
    // All names are checked before anything is created, so a refused name leaves the tree
    // untouched.
    for (const String& part : parts)
        if (!FFileArchiveNode::isAcceptableName(part)) return nullptr;
    if (!root) root = createEntry(true);
    if (!root) return nullptr;

    String fileName;
    // The last part of a file path is set aside, so "a/b.txt" walks or creates folder "a" and then
    // adds "b.txt" to it.
    if (!path->isFolder())
    {
        if (parts.empty()) return nullptr;
        fileName = parts.back();
        parts.pop_back();
    }
    FFileArchiveNode* node = root;
    for (const String& part : parts)
    {
        // Folders match without case, so "Docs/x" goes into an existing "docs". A file of the same
        // name is passed over, because it cannot hold children.
        FFileArchiveNode* child = findChildFolder(node, PathUnits::of(part));
        if (!child)
        {
            child = createEntry(true);
            if (!child) return nullptr;
            child->setName(PathUnits::of(part));
            // From here the parent's list holds the reference and child is only borrowed. If a
            // later step fails, the folders added so far stay in the tree.
            if (!addChild(node, child)) return nullptr;
        }
        node = child;
    }
    if (path->isFolder()) return node;

    // The file node is made without a lookup for one of that name; a caller that wants the
    // existing node asks findNode first.
    FFileArchiveNode* file = createEntry(false);
    if (!file) return nullptr;
    file->setName(PathUnits::of(fileName));
    return addChild(node, file) ? file : nullptr;
}

void FFileArchive::nodePath(const FFileArchiveNode* node, FPath& result) const
{
    String folder;
    // Climbs from the parent and puts each name in front, leaving the root out: for "c.txt" in
    // "a/b" the text grows from "b/" to "a/b/". A null node gives an empty folder path.
    for (const FFileArchiveNode* up = node ? node->getParent() : nullptr; up && up != root;
         up = up->getParent())
    {
        String part(up->name());
        part.toWideString();
        part.append(u'/');
        folder.insertAt(0, part);
    }
    String name(node ? node->name() : String());
    name.toWideString();
    folder.toWideString();
    const bool isFolder = !node || node->isFolder();
    result.assign(FPath(PathUnits::of(name), PathUnits::of(folder), isFolder ? kPathFolder : kPathFile));
}

FFileArchiveNode* FFileArchive::findChild(const String& name, uint64 hash, const FFileArchiveNode* folder)
{
    if (!folder) return nullptr;
    const int32 count = folder->getChildren().getCount();
    for (int32 i = 0; i < count; ++i)
    {
        FFileArchiveNode* child = folder->childAt(i);
        // The hash rejects most names cheaply; the comparison still decides, since different names
        // can share a hash.
        if (child->nameHash() == hash && child->name().compare(name) == 0) return child;
    }
    return nullptr;
}

FFileArchiveNode* FFileArchive::findChildFolder(const FFileArchiveNode* folder, const char16* name)
{
    if (!folder || !name) return nullptr;
    const String wanted(name);
    const int32 count = folder->getChildren().getCount();
    for (int32 i = 0; i < count; ++i)
    {
        FFileArchiveNode* child = folder->childAt(i);
        if (child->isFolder() && equalWithoutCase(child->name(), wanted)) return child;
    }
    return nullptr;
}

// The caller's reference is used up whatever the answer, so after false the child must not be
// touched again. The parent link is set only once the list has accepted the child.
bool FFileArchive::addChild(FFileArchiveNode* parent, FFileArchiveNode* child)
{
    if (!child) return false;
    if (!parent || !FFileArchiveNode::isAcceptableName(child->name()) || !parent->children.add(child))
    {
        child->release();
        return false;
    }
    child->parent = parent;
    return true;
}

bool FFileArchive::removeChild(FFileArchiveNode* parent, FFileArchiveNode* child)
{
    if (!parent || !child) return false;
    const int32 count = parent->children.getCount();
    for (int32 i = 0; i < count; ++i)
    {
        if (parent->childAt(i) != child) continue;
        // Cleared before the removal, because the child may be gone once the list lets go of it.
        child->parent = nullptr;
        return parent->children.removeAt(i);
    }
    return false;
}

FFileArchiveNode* FFileArchive::liveFileNode(FPath* path) const
{
    FFileArchiveNode* node = findNode(path);
    return node && !node->isRemoved() && !node->isFolder() ? node : nullptr;
}

void FFileArchive::getArchiveName(String& name) const
{
    if (archivePath)
        name = archivePath->getName();
    else
        name.assign(u"");
}

void FFileArchive::dumpTree(FConsole* output) const
{
    if (!output || !root) return;
    struct Walker
    {
        FConsole* output;
        // Writes the node before its children and calls itself one level deeper for each, so a
        // file in a folder below the root gets two tabs.
        void visit(const FFileArchiveNode* node, int32 depth)
        {
            String line;
            line.assign(u'\t', depth);
            if (node->isFolder())
            {
                String name(node->name());
                name.toWideString();
                line.append(u"<").append(name.isEmpty() ? String(u"root") : name).append(u">\n");
            }
            else
            {
                String description;
                node->describe(description);
                description.toWideString();
                line.append(description).append(u"\n");
            }
            line.toWideString();
            output->write(line.text16());
            const int32 count = node->getChildren().getCount();
            for (int32 i = 0; i < count; ++i)
                visit(node->childAt(i), depth + 1);
        }
    } walker{output};
    walker.visit(root, 0);
}

void formatByteSize(String& result, int64 size)
{
    UFormatedValue::formatSize(result, double(size));
}

int32 findSchemeSeparator(const char16* text, const char16* pattern)
{
    if (!pattern) pattern = u"://";
    if (!text || !*pattern) return -1;
    int32 patternLength = 0;
    while (pattern[patternLength])
        ++patternLength;
    // The whole pattern has to end within this many units: with "://" that is 15, so it can start
    // at index 12 at the latest.
    const int32 limit = patternLength + 12;
    int32 matched = 0;
    bool passedSlash = false;
    for (int32 i = 0; i < limit && text[i]; ++i)
    {
        if (text[i] == pattern[matched])
        {
            passedSlash = passedSlash || text[i] == u'/';
            if (++matched == patternLength) return i - patternLength + 1;
            continue;
        }
        if (text[i] == u'/' || passedSlash) return -1;
        // The unit that broke the match may itself begin a new one: in "a:://" the second ':'
        // restarts the count at 1 and the answer is 2.
        matched = text[i] == pattern[0] ? 1 : 0;
        if (matched == patternLength) return i;
    }
    return -1;
}

} // namespace Quelmarsh
