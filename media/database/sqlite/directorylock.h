#pragma once

#include "base/ftypes.h"
#include "media/database/sqlite/crossprocesslock.h"

#include <string>
#include <vector>

namespace Quelmarsh::Sqlite
{

// The lock between processes and computers of one connection of a database on shared
// storage: three folders beside the file ("<file>.read", "<file>.pending",
// "<file>.exclusive") in which each holder keeps a file named after its own lock name,
// holding the owner record of its database (or nothing). A file of another name is
// foreign, also when another connection of this process made it.
//
// A writer first announces itself in the pending folder, which stops new readers, then
// waits until it is the only holder and writes its exclusive file, dropping its read and
// pending files. Every attempt answers at once. Lock-file operations report nothing: a
// folder that cannot be written makes the writer's check passes refuse, so it waits.
//
// Folders are made 0777 (every user of the shared volume takes part); files 0644, so
// other users can read who holds them and remove them through the folder.
class DirectoryLock : public CrossProcessLock
{
public:
    static constexpr const char8* kReadSuffix = ".read";
    static constexpr const char8* kPendingSuffix = ".pending";
    static constexpr const char8* kExclusiveSuffix = ".exclusive";

    // The native path of the database file and the bytes of every lock file. Makes a
    // new lock name and the three folders (a folder that exists or cannot be made is
    // passed over).
    DirectoryLock(const std::string& databasePath, std::string ownerRecord);

    bool tryReadLock() override;
    bool tryPendingLock() override;
    bool tryExclusiveLock() override;
    void releaseRead() override;
    void releasePending() override;
    void releaseExclusive() override;

    // Every lock file of the three folders: exclusive, pending, then read.
    std::vector<std::string> lockFiles() const;

    const std::string& getLockName() const { return lockName; }
    const std::string& getReadFile() const { return readFile; }
    const std::string& getPendingFile() const { return pendingFile; }
    const std::string& getExclusiveFile() const { return exclusiveFile; }

    // The 26 characters of a lock name for 16 id bytes: five bits a character, taken
    // from byte 0 up and from the lowest bit of each byte up, the first bit the lowest
    // of the character; 0 to 9 are "0" to "9", 10 to 31 "A" to "V".
    static std::string nameCharacters(const uint8 (&id)[16]);

    // The folder's entries as paths "<folder>/<name>", after the folder's file system
    // was flushed; nothing for a folder that cannot be read.
    static std::vector<std::string> listFiles(const std::string& folder);
    static void removeFile(const std::string& path);
    // Makes the folder 0777 whatever the umask says, then flushes its file system.
    static void makeFolder(const std::string& folder);

private:
    void writeLockFile(const std::string& path) const;
    bool tryPending(bool checkPass);
    bool tryExclusive(bool checkPass);
    // The folder holds nothing but, at most, the own file.
    static bool holdsNoForeignFile(const std::vector<std::string>& files, const std::string& own);

    std::string ownerRecord;
    std::string lockName;
    std::string readFolder;
    std::string pendingFolder;
    std::string exclusiveFolder;
    std::string readFile;
    std::string pendingFile;
    std::string exclusiveFile;
};

} // namespace Quelmarsh::Sqlite
