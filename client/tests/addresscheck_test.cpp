/*
 * Runs the check of a server's address against real files in a temporary folder and compares the
 * state and the reason it gives. A socket bound by the test itself counts as own and an empty
 * place as missing; a plain file, a folder, a link and a socket handed to another user are
 * refused, each with its reason. The last test covers the step before the check, which turns an
 * address string into the path of a file.
 */
#include "client/connection/platform/addresscheck.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Quelmarsh::Obrinet::AddressCheckTests
{
namespace
{

using Platform::AddressFile;

// A listening socket bound at the path; its descriptor, or -1.
int bindSocket(const std::string& path)
{
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure was zeroed and its last byte is held back, so the path stays null-terminated;
    // a longer path would be cut off there.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

TEST(AddressCheck, AcceptsOnlyASocketOfTheCallersOwnUser)
{
    FS::Testing::TemporaryFolder folder;
    const std::string own = folder / "own.ipc";
    const int ownSocket = bindSocket(own);
    ASSERT_GE(ownSocket, 0);
    FS::Testing::writeFile(folder / "file.ipc", "");
    // The target is the good socket from above, so this case can be refused only for being a link.
    ASSERT_EQ(::symlink(own.c_str(), (folder / "link.ipc").c_str()), 0);
    ASSERT_EQ(::mkdir((folder / "folder.ipc").c_str(), 0700), 0);

    struct Case
    {
        std::string name;
        AddressFile state;
        std::string reason;
    };
    const Case cases[] = {
        {"own.ipc", AddressFile::kOwnSocket, ""},
        {"missing.ipc", AddressFile::kMissing, ""},
        {"file.ipc", AddressFile::kRefused, "not a socket"},
        {"folder.ipc", AddressFile::kRefused, "not a socket"},
        // Even a link to a good socket: the link could be changed under the client.
        {"link.ipc", AddressFile::kRefused, "a symbolic link"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Platform::AddressCheck check = Platform::checkAddressFile(folder / c.name);
        EXPECT_EQ(check.state, c.state);
        EXPECT_EQ(check.reason, c.reason);
    }
    ::close(ownSocket);
}

TEST(AddressCheck, RefusesAnotherUsersSocket)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a socket to another user";
    FS::Testing::TemporaryFolder folder;
    const std::string path = folder / "other.ipc";
    const int socket = bindSocket(path);
    ASSERT_GE(socket, 0);
    // lchown changes the owner of the file on the path, not of the open descriptor, and giving a
    // file away needs root, hence the skip above.
    ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
    const Platform::AddressCheck check = Platform::checkAddressFile(path);
    EXPECT_EQ(check.state, AddressFile::kRefused);
    EXPECT_EQ(check.reason, "owned by uid 65534");
    ::close(socket);
}

TEST(AddressCheck, FileOfAnAddress)
{
    EXPECT_EQ(Platform::addressFilePath("ipc:///tmp/varn_server_1_0_0_AB.ipc"),
              "/tmp/varn_server_1_0_0_AB.ipc");
    EXPECT_EQ(Platform::addressFilePath("tcp://127.0.0.1:5555"), "");
    EXPECT_EQ(Platform::addressFilePath("ipc:/"), "");
}

} // namespace
} // namespace Quelmarsh::Obrinet::AddressCheckTests
