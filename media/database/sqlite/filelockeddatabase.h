#pragma once

#include "base/iptr.h"
#include "cm/cmtime.h"
#include "media/database/sqlite/sqlitedatabase.h"
#include "media/database/sqlite/userinformation.h"

#include <string>

namespace Quelmarsh::Sqlite
{

// A database file on a volume that several computers use at once. Every connection on
// the shared file carries a DirectoryLock whose files hold this process's owner record.
// Read-write connections live in the base pool; read-only ones in a pool of their own,
// or, while a local copy of the file is current, in a pool of connections on that copy.
//
// Lock order: whenever more than one of the three pool locks is held they are taken as
// readPoolLock, copyPoolLock, poolLock and given back in reverse. acquireTransaction
// holds all three through the lock-folder waits, so a second transaction of this
// process waits behind it; a reader commits (which drops its read file without any
// pool lock) before it gives its connection back.
class FileLockedDatabase : public Database
{
public:
    QM_DECLARE_CLASS(FileLockedDatabase, Database)

    // The waits of the open; tests may lower them.
    struct Waits
    {
        // How long the pending and then the exclusive lock are waited for.
        int32 lockWaitMs = 10000;
        // Between two lock attempts.
        int32 attemptPauseMs = 10;
        // A lock file of this process's own owner is read this often, this far apart,
        // before it counts as abandoned.
        int32 ownerReadTries = 10;
        int32 ownerReadPauseMs = 100;
    };
    static Waits& waits();

    // Answers of the force-unlock question.
    enum UnlockAnswer : int32
    {
        kForceUnlock = 1,
        kTryAgain = 2,
        kIgnoreDatabase = 3,
    };

    // Collects this process's owner record; nothing is opened yet.
    explicit FileLockedDatabase(const FNPath& path);
    ~FileLockedDatabase() override;

    Connection* acquireConnection(bool readOnly) override;
    void releaseConnection(Connection* connection) override;
    bool isFileLocked() override { return true; }
    void lock() override;
    void unlock() override;
    void setLogWriter(ILogWriter* writer) override;
    Connection* acquireTransaction(bool readOnly) override;
    void invalidateConnections() override;

    // Removes every lock file of the database that an earlier run of this computer and
    // application left behind. Other files stay.
    void removeOwnLockFiles();
    // True once this process could take the exclusive lock. Lock files that stay are
    // removed when abandoned; a foreign one brings the force-unlock question (with
    // askUser; without, every file that stays is removed). False only when the user
    // chose to ignore the database, or without a file system.
    bool waitForNetworkLocks(bool askUser);
    // The host's alert: "Force unlock", "Try again" or "Ignore Database" for the lock of
    // a computer; kIgnoreDatabase when the host offers no alert.
    static int32 askForceUnlock(const std::u16string& hostName);

    // Copies the shared file into the user's "VarnholdCache" folder, when that folder
    // exists (it is never made here); read-only connections then work on the copy for
    // as long as the shared file keeps its dates. True when a copy was made.
    bool useLocalCopy();
    // The shared file still has the dates it had when it was copied.
    bool isLocalCopyCurrent();
    const std::string& getLocalCopyPath() const { return localCopyPath; }

    const UserInformation& getUserInformation() const { return *userInformation; }
    const std::string& getOwnerRecordBytes() const { return ownerRecordBytes; }
    // Idle connections of the read-only pools, for the tests.
    int32 readPoolCount();
    int32 copyPoolCount();

private:
    // A new connection opened on the shared file (with its DirectoryLock) or on the
    // local copy, or null.
    Connection* openOn(bool readOnly, bool onLocalCopy);
    void giveDirectoryLock(Connection* connection);
    bool readSharedFileDates(CmTime& created, CmTime& modified);
    // Handles the lock files that stay after a wait; false when the user chose to
    // ignore the database.
    bool clearRemainingLockFiles(bool askUser);
    // True with the host name for a file of another owner that is still there after
    // the reads; false for an abandoned one: unreadable, without owner record, of a
    // forced host, or of this very owner through every read.
    bool isForeignLockFile(const std::string& file, std::u16string& host,
                           const std::vector<std::u16string>& forcedHosts);

    Base::Thread::FLock readPoolLock;
    CmLinkedList readPool;
    Base::Thread::FLock copyPoolLock;
    CmLinkedList copyPool;
    IPtr<UserInformation> userInformation;
    std::string ownerRecordBytes;
    std::string localCopyPath;
    CmTime copiedCreated;
    CmTime copiedModified;
};

} // namespace Quelmarsh::Sqlite
