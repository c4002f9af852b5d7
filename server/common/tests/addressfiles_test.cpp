/*
 * Checks the texts of blockingFile and describeItem against real files, folders, sockets and links
 * in a temporary folder. A table pairs what stands on the socket path with what stands on the lock
 * path and gives the expected text. Each case that runs gets a numbered folder of its own, so
 * leftovers cannot mix. Cases with another owner run as root only.
 */
#include "server/common/platform/addressfiles.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Quelmarsh::QmMedia
{
namespace
{

constexpr uid_t kOtherUid = 54321; // a uid with no user on the machine

std::string ownUser()
{
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : std::to_string(::geteuid());
}

bool makeSocketFile(const std::string& path)
{
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // bind creates the socket file, and closing the descriptor does not remove it, so the path
    // keeps a socket that nobody serves.
    const bool bound = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return bound;
}

// Makes the item of the kind at the path; "" for nothing.
void make(const std::string& kind, const std::string& path)
{
    if (kind == "file") std::ofstream(path) << "";
    if (kind == "folder") std::filesystem::create_directory(path);
    if (kind == "socket")
    {
        ASSERT_TRUE(makeSocketFile(path));
    }
    // The link is meant to dangle: code that followed it would find nothing there instead of
    // reporting a symbolic link.
    if (kind == "symbolic link") std::filesystem::create_symlink("/nowhere", path);
}

TEST(AddressFiles, NameWhatStandsOnTheSocketOrTheLockFileAndWhoseItIs)
{
    const FS::Testing::TemporaryFolder folder;
    const std::string own = ownUser() + " (uid " + std::to_string(::geteuid()) + ")";
    const struct
    {
        const char* socketKind;
        const char* lockKind;
        bool other; // both made another user's
        std::string blocking;
    } cases[] = {
        {"", "", false, ""},
        {"socket", "file", false, ""},
        {"file", "", false, "s is a file of user " + own},
        {"symbolic link", "file", false, "s is a symbolic link of user " + own},
        {"", "folder", false, "s.lock is a folder of user " + own},
        {"socket", "", true, "s is a socket of user 54321 (uid 54321)"},
        {"", "file", true, "s.lock is a file of user 54321 (uid 54321)"},
        {"", "symbolic link", true, "s.lock is a symbolic link of user 54321 (uid 54321)"},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        if (c.other && ::geteuid() != 0) continue; // only root gives a file to another user
        const std::string at = folder / std::to_string(index++);
        std::filesystem::create_directory(at);
        const std::string socketFile = at + "/s";
        // A failed ASSERT inside make leaves make only; this wrapper ends the test as well.
        ASSERT_NO_FATAL_FAILURE(make(c.socketKind, socketFile));
        ASSERT_NO_FATAL_FAILURE(make(c.lockKind, socketFile + ".lock"));
        // lchown changes a link itself, not its target. For a path the case left empty it fails,
        // which does no harm here.
        if (c.other)
            for (const std::string& path : {socketFile, socketFile + ".lock"})
                ::lchown(path.c_str(), kOtherUid, kOtherUid);
        // The expected text begins with the bare file name, so the case's folder goes in front:
        // the fifth case expects its folder 4, then "/s.lock is a folder of user" and the own
        // name.
        EXPECT_EQ(AddressFiles::blockingFile(socketFile), c.blocking.empty() ? "" : at + "/" + c.blocking)
            << c.socketKind << " / " << c.lockKind;
    }
    EXPECT_EQ(AddressFiles::describeItem(folder / "missing"), "");
    EXPECT_EQ(AddressFiles::lockFileOf("/tmp/x.ipc"), "/tmp/x.ipc.lock");
}

} // namespace
} // namespace Quelmarsh::QmMedia
