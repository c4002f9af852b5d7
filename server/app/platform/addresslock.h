#pragma once

#include <string>
#include <sys/types.h>

namespace Quelmarsh::Zentrome::Platform
{

// An exclusive lock beside a local socket's file ("<socket file>.lock"), held by one
// process at a time and freed by the system when that process ends in any way. Only
// the holder may bind, serve and remove the socket file, so two servers never take
// each other's address or file. The lock file is the user's own (created owner-only;
// a file of another user or a link is refused).
class AddressLock
{
public:
    explicit AddressLock(const std::string& socketFile);
    // Lets the lock go.
    ~AddressLock();
    AddressLock(const AddressLock&) = delete;
    AddressLock& operator=(const AddressLock&) = delete;

    // True once this process holds the lock (also when it held it already).
    bool tryTake();
    // The process that holds the lock, or -1 when none does or it cannot be told.
    pid_t holder() const;
    // Why the lock file cannot be used, empty while it can: "<lock file> is a folder of
    // user bob (uid 1001)" when it is not a file of this user, else the system's error.
    const std::string& failure() const { return problem; }

private:
    bool open();

    std::string lockFile;
    int descriptor = -1;
    bool taken = false;
    std::string problem;
};

} // namespace Quelmarsh::Zentrome::Platform
