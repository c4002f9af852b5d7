/*
 * Measures a folder and sets a progress hook up for a number of bytes. The measuring function sits
 * in one atomic pointer, shared by all callers, that can be exchanged at run time.
 */
#include "media/content/archives/packprogress.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/services/progresshook.h"

#include <atomic>

namespace Quelmarsh::QmMedia
{

namespace
{

int64 countedFolderSize(FPath* folder)
{
    int64 bytes = 0;
    if (FNFileSystem* files = FNFileSystem::instance()) files->countItems(folder, false, true, &bytes);
    return bytes;
}

std::atomic<FolderSizeFunction> installedFolderSize{&countedFolderSize};

} // namespace

int64 folderByteSize(FPath* folder)
{
    return installedFolderSize.load()(folder);
}

FolderSizeFunction replaceFolderSizeFunction(FolderSizeFunction function)
{
    // Null is turned into the default, so folderByteSize never calls through an empty pointer.
    return installedFolderSize.exchange(function ? function : &countedFolderSize);
}

void startByteProgress(ProgressHook& progress, int64 bytes)
{
    progress.setText(u"");
    progress.setMin(0);
    progress.setTotal64(bytes);
    progress.setValue(0);
    progress.beginRun();
}

} // namespace Quelmarsh::QmMedia
