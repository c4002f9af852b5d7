// The local catalogue's file: opened, set aside when damaged, or missing with a reason.
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/logentry.h"
#include "media/database/cataloguefile.h"
#include "media/database/mediabase.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// The word a set-aside file carries for what SQLite found.
const char8* damageWord(int32 code)
{
    // Called only for damage or for a folder in the file's place; the latter is given
    // SQLITE_NOTADB and so becomes "notadb".
    return code == SQLITE_CORRUPT ? "corrupt" : "notadb";
}

bool isFolder(const std::string& path)
{
    // symlink_status does not follow links, so a link to a folder is not taken for one. With the
    // error code a failed query yields false instead of throwing.
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
}

// The preferences folder as it would be, made or not.
std::string preferencesFolderText()
{
    // The last argument is false here, unlike in userFolderFile: the text is only for a message
    // about a folder that could not be made.
    IPtr<FNPath> folder =
        owned(FNPath::inDefaultFolder(u"", FNPath::kPreferencesFolder, kPathFolder, nullptr, false));
    return folder ? folder->toUtf8String() : std::string();
}

} // namespace

std::string MediaBase::catalogueProblem()
{
    Base::Thread::FReadGuard guard(lock);
    return localDatabase ? std::string() : localProblem;
}

// Makes at most two attempts, the second only after the damaged file has been moved away. Each way
// out with null leaves a reason in localProblem, which catalogueProblem hands out.
MediaDataBase* MediaBase::openLocalDatabase()
{
    IPtr<FNPath> file = owned(localDatabasePath(nullptr));
    if (!file)
    {
        localProblem = "the catalogue's folder " + preferencesFolderText() + " could not be made";
        logPrintf(logWriter, "MediaBase::openDatabases - %s\n", localProblem.c_str());
        return nullptr;
    }
    const std::string text = file->toUtf8String();
    Sqlite::Failure failure;
    MediaDataBase* opened = nullptr;
    if (isFolder(text))
    {
        // SQLite is not asked at all: the folder gets a damage code by hand and takes the same
        // route as a damaged file.
        failure = {SQLITE_NOTADB, "a folder stands in its place"};
    }
    else
    {
        opened = addDataBase(file, false, nullptr, &failure);
        // Any other failure ends here with the file left where it is, since it does not show that
        // the content is bad.
        if (opened || !Sqlite::isDamage(failure.code))
        {
            if (opened) return opened;
            localProblem = "the catalogue " + text + " could not be opened: " + describe(failure);
            logPrintf(logWriter, "MediaBase::openDatabases - %s\n", localProblem.c_str());
            return nullptr;
        }
    }
    // Has to succeed before the second open, which uses the same path and would otherwise meet the
    // damaged file again.
    if (!setAsideDamaged(text, damageWord(failure.code), describe(failure))) return nullptr;
    // Cleared so that the message below cannot repeat the reason of the first attempt.
    failure = {};
    opened = addDataBase(file, false, nullptr, &failure);
    if (opened) return opened;
    localProblem = "the catalogue " + text + " could not be made: " + describe(failure);
    logPrintf(logWriter, "MediaBase::openDatabases - %s\n", localProblem.c_str());
    return nullptr;
}

// On true the original path is free for a new file and localProblem is unchanged; on false the
// caller must give up, as the reason is already kept and logged.
bool MediaBase::setAsideDamaged(const std::string& file, const std::string& why, const std::string& found)
{
    const SetAsideResult moved = setCatalogueAside(file, why, std::time(nullptr));
    if (!moved.done)
    {
        localProblem = "the catalogue " + file + " is damaged (" + found +
                       ") and could not be set aside: " + moved.error;
        logPrintf(logWriter, "MediaBase::openDatabases - %s\n", localProblem.c_str());
        return false;
    }
    logPrintf(
        logWriter,
        "MediaBase::openDatabases - the catalogue %s is damaged (%s): set aside as %s, a new one is made\n",
        file.c_str(), found.c_str(), moved.newPath.c_str());
    return true;
}

} // namespace Quelmarsh::QmMedia::MediaService
