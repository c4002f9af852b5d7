#include "cm/cmuid.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/systemfolders.h"
#include "media/database/sqlite/filelockeddatabase.h"
#include "media/database/sqlite/ownerfile.h"

#include <unistd.h>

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
    // A copy of the user's catalogue is for the user alone from its first byte: the
    // copy goes into a file made owner-only (the name is new, nothing is overwritten).
    const std::string copyPath = copy.toUtf8String();
    if (!keepDatabaseFileToOwner(copyPath)) return false;
    FNPath shared(path);
    FPath* made = files->copyFile(&shared, &copy, nullptr, 0, true);
    if (!made)
    {
        ::unlink(copyPath.c_str());
        return false;
    }
    made->release();
    localCopyPath = copyPath;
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
