#include "cm/cmuid.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/systemfolders.h"
#include "media/database/sqlite/filelockeddatabase.h"

#include <sys/stat.h>

namespace Quelmarsh::Sqlite
{

bool FileLockedDatabase::readSharedFileDates(CmTime& created, CmTime& modified)
{
    FNFileSystem* files = FNFileSystem::instance();
    FNPath shared(path);
    return files && files->getDates(&shared, modified, created);
}

bool FileLockedDatabase::useLocalCopy()
{
    FNFileSystem* files = FNFileSystem::instance();
    FNPath* support = SystemFolders::getFolder(SystemFolders::kUserFolderToo);
    if (!files || !support) return false;
    FNPath cache(*support);
    SystemFolders::appendMakerFolder(cache);
    cache.appendName(u"VarnholdCache", kPathFolder);
    // The user makes the folder to ask for local copies; it is never made here.
    if (!files->folderExists(&cache)) return false;

    lock();
    unlock();

    CmUID id;
    id.generate();
    char8 name[33] = {};
    id.toString(name);
    String wideName;
    wideName.assign(name);
    wideName.toWideString();
    FNPath copy(cache);
    copy.appendName(wideName.text16(), kPathFile);

    if (!readSharedFileDates(copiedCreated, copiedModified)) return false;
    FNPath shared(path);
    FPath* made = files->copyFile(&shared, &copy);
    if (!made) return false;
    made->release();
    localCopyPath = copy.toUtf8String();
    // A copy of the user's catalogue is for the user alone.
    ::chmod(localCopyPath.c_str(), 0600);
    return true;
}

bool FileLockedDatabase::isLocalCopyCurrent()
{
    CmTime created;
    CmTime modified;
    return readSharedFileDates(created, modified) && created.isEqual(&copiedCreated) &&
           modified.isEqual(&copiedModified);
}

} // namespace Quelmarsh::Sqlite
