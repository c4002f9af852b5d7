#pragma once

#include <string>

namespace Quelmarsh::QmMedia::AddressFiles
{

// The two files of a local socket address that only the user's own server may hold:
// the socket file and the lock file beside it. Another user who makes either first
// keeps the user's server from serving; these say which file it is and whose.

// The lock file beside the socket file.
std::string lockFileOf(const std::string& socketFile);

// What stands at the path, a link not followed, and whose it is: "a folder of user bob
// (uid 1001)"; kinds are file, folder, socket, symbolic link and special file; a uid
// without a user reads "user 1001 (uid 1001)". Empty when nothing is there.
std::string describeItem(const std::string& path);

// "PATH is <describeItem>" for the first of the two files that stands in the way: a
// socket file that is anything but a socket of the effective user, or a lock file that
// is anything but a plain file of that user. Empty when neither does.
std::string blockingFile(const std::string& socketFile);

} // namespace Quelmarsh::QmMedia::AddressFiles
