#pragma once

// A server killed outright leaves its socket file behind, and only the next server
// replaces it. A serving server holds the lock beside the file ("<socket file>.lock",
// a write lock over the whole file), which the system frees when the server ends.

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Quelmarsh::Obrinet::ClientEndToEndTest
{

// True when no server serves the socket file: none is there, or a stale one, which is
// removed. The lock is held meanwhile, so no server starting then binds a new file that
// this would remove. False while a server holds the lock, or when the lock file cannot
// be opened (something not the user's own stands there).
inline bool addressIsFree(const std::string& socketFile)
{
    struct stat item = {};
    if (::lstat(socketFile.c_str(), &item) != 0) return errno == ENOENT;
    const int lock = ::open((socketFile + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) return false;
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const bool stale = ::fcntl(lock, F_SETLK, &whole) == 0;
    if (stale) ::unlink(socketFile.c_str());
    ::close(lock); // lets the lock go
    return stale;
}

} // namespace Quelmarsh::Obrinet::ClientEndToEndTest
