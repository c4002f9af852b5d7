// Copying entries of an archive out to the native file system.
#include "framework/streams/filearchive/ffilearchive.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/streams/filearchive/progressproxyhook.h"

#include <climits>

namespace Quelmarsh
{

namespace
{

// The node's name below the folder. Node names never hold a separator or a parent
// step, so the result stays inside the folder.
FNPath* childPath(FNPath* folder, const FFileArchiveNode* node, uint16 kind)
{
    String text;
    folder->getText(text);
    text.toWideString();
    // A slash is added only where none ends the folder text: "/out" gives "/out/a.txt", and "/"
    // gives "/a.txt". The caller releases the returned path.
    if (text.isEmpty() || text.getChar16(text.length() - 1) != u'/') text.append(u'/');
    String name(node->name());
    name.toWideString();
    text.append(name);
    return FNPath::fromNativePath(PathUnits::of(text), kind);
}

// Adds up contentSize over the files below the folder, recursing into subfolders. A removed folder
// is skipped with everything below it, as in extractChildren, so the progress range leaves out
// what is not extracted.
int64 liveContentBelow(const FFileArchiveNode* folder)
{
    int64 total = 0;
    const int32 count = folder->getChildren().getCount();
    for (int32 i = 0; i < count; ++i)
    {
        const FFileArchiveNode* child = folder->childAt(i);
        if (child->isRemoved()) continue;
        total += child->isFolder() ? liveContentBelow(child) : child->contentSize();
    }
    return total;
}

} // namespace

// The destination must be a native path; another kind fails the cast and nothing is copied. The
// target takes its name from the node that was found, not from the text of archiveFile, and a null
// from copyFileBetween means failure.
bool FFileArchive::extractFile(FPath* archiveFile, FPath* destinationFolder, ProgressHook* progress)
{
    auto* destination = dynamic_cast<FNPath*>(destinationFolder);
    FNFileSystem* files = FNFileSystem::instance();
    if (!destination || !files || !archiveFile || !archiveFile->isFile()) return false;
    FFileArchiveNode* node = liveFileNode(archiveFile);
    if (!node) return false;
    FNPath* target = childPath(destination, node, kPathFile);
    const bool copied = copyFileBetween(this, archiveFile, files, target, progress, false, 0) != nullptr;
    target->release();
    return copied;
}

bool FFileArchive::extractFolder(FPath* archiveFolder, FPath* destinationFolder, ProgressHook* progress)
{
    auto* destination = dynamic_cast<FNPath*>(destinationFolder);
    FNFileSystem* files = FNFileSystem::instance();
    // A null folder stands for the root, which extractAll relies on.
    FFileArchiveNode* node = archiveFolder ? findNode(archiveFolder) : root;
    if (!destination || !files || !node || !node->isFolder() || node->isRemoved()) return false;

    FNPath* target = nullptr;
    // The root's children go straight into the destination, while another folder first gets a
    // subfolder of its own name there. The added reference lets both cases share the release at
    // the end.
    if (node == root)
    {
        target = destination;
        target->addRef();
    }
    else
    {
        target = childPath(destination, node, kPathFolder);
        if (!files->createFolder(target))
        {
            target->release();
            return false;
        }
    }

    // The progress hook is given the address of this local, so it must be detached before the
    // function returns.
    bool cancelled = false;
    if (progress)
    {
        const int64 total = liveContentBelow(node);
        // The hook counts in int32, so large totals are scaled by powers of ten. For 5,000,000,000
        // bytes the loop stops at scale 10, with a maximum of 500,000,000; a total up to INT32_MAX
        // keeps scale 1.
        int64 scale = 1;
        while (total / scale > INT32_MAX)
            scale *= 10;
        progress->setDivisor(int32(scale));
        progress->setCancelFlag(&cancelled);
        progress->setText(u"");
        progress->setMin(0);
        progress->setMax(int32(total / scale));
        progress->setValue(0);
        progress->beginRun();
    }
    const bool result = extractChildren(node, target, progress, &cancelled);
    if (progress)
    {
        // Without this the hook would keep a pointer into a stack frame that is about to end.
        progress->setCancelFlag(nullptr);
        progress->endRun();
    }
    target->release();
    return result;
}

// Goes depth first in stored order and creates each subfolder before its content. The first real
// failure ends the walk with false; what was already written stays in place.
bool FFileArchive::extractChildren(FFileArchiveNode* folder, FNPath* target, ProgressHook* progress,
                                   bool* cancelled)
{
    FNFileSystem* files = FNFileSystem::instance();
    const int32 count = folder->getChildren().getCount();
    for (int32 i = 0; i < count; ++i)
    {
        FFileArchiveNode* child = folder->childAt(i);
        // Removed entries are no longer part of the archive's content.
        if (child->isRemoved()) continue;
        if (child->isFolder())
        {
            FNPath* sub = childPath(target, child, kPathFolder);
            // The && keeps the walk out of a folder that could not be created. sub is released
            // before the result is looked at, so both outcomes drop the reference.
            const bool done = files->createFolder(sub) && extractChildren(child, sub, progress, cancelled);
            sub->release();
            if (!done) return false;
            continue;
        }
        FPath inside;
        nodePath(child, inside);
        bool copied;
        if (progress)
        {
            String name(child->name());
            name.toWideString();
            progress->setText(PathUnits::of(name));
            // Each file gets a fresh hook, which receives the value the whole run has reached
            // before this copy starts.
            auto* local = new UFileArchiveLocalHook(progress, progress->getValue());
            copied = extractFile(&inside, target, local);
            local->release();
        }
        else
            copied = extractFile(&inside, target, nullptr);
        // A copy that stopped because the cancel flag was set is not an error, so the answer is
        // then true. With the flag clear it is false.
        if (!copied) return *cancelled;
    }
    return true;
}

bool FFileArchive::extractAll(FPath* destinationFolder, ProgressHook* progress)
{
    return extractFolder(nullptr, destinationFolder, progress);
}

} // namespace Quelmarsh
