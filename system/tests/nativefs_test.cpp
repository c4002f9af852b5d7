/*
 * Runs the native filesystem on real files, links, pipes and sockets below a temporary folder made
 * for each test. Most objects are created, and many results checked, with std::filesystem or plain
 * system calls, so the filesystem object is compared with an independent view. Results hold a
 * value or an error, and the error codes are the system's errno values. The working directory and
 * the environment belong to the whole process, so tests that change them set them back or limit
 * the change to a scope.
 */
#include "system/fs/nativefilesystem.h"
#include "system/platform/fs_symlinks.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace Quelmarsh::FS
{
namespace
{

using Testing::ScopedEnvironment;
using Testing::TemporaryFolder;
using Testing::writeFile;

class NativeFs : public testing::Test
{
protected:
    Core::Path at(const std::string& name) const { return Core::Path(folder / name); }

    const NativeFilesystem& fs = NativeFilesystem::instance();
    TemporaryFolder folder;
};

TEST_F(NativeFs, KindsOfLinksAndMissingObjects)
{
    std::filesystem::create_directory(folder / "dir");
    std::filesystem::create_directory_symlink(folder / "dir", folder / "dirlink");
    std::filesystem::create_symlink(folder / "gone", folder / "dangling");
    writeFile(folder / "file", "x");

    // The second argument tells whether a link is followed: false describes the link itself, true
    // what it points to.
    EXPECT_EQ(fs.type(at("dirlink"), false).value(), kSymlink);
    EXPECT_EQ(fs.type(at("dirlink"), true).value(), kDirectory);
    EXPECT_EQ(fs.type(at("file"), true).value(), kRegular);
    EXPECT_EQ(fs.type(Core::Path("/dev/null"), true).value(), kCharacterDevice);
    EXPECT_TRUE(fs.isDirectory(at("dirlink")).value());

    // The question follows the link, so a dangling one gives a plain false and not an error, while
    // isSymlink() looks at the link itself.
    EXPECT_FALSE(fs.exists(at("dangling")).value());
    EXPECT_TRUE(fs.isSymlink(at("dangling")).value());

    const Result<FileType> missing = fs.type(at("missing"), false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    // Error categories are compared by identity, so this holds only if the pointer leads to the
    // one system category object.
    EXPECT_EQ(*missing.error().category, std::system_category());
    EXPECT_EQ(missing.error().message, std::system_category().message(ENOENT));
}

TEST_F(NativeFs, OtherKinds)
{
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    // A pipe has no kind of its own here. isOther() covers it as well as the character device
    // below.
    EXPECT_EQ(fs.type(at("pipe"), false).value(), kUnknown);
    EXPECT_TRUE(fs.isOther(at("pipe")).value());
    EXPECT_TRUE(fs.isOther(Core::Path("/dev/null")).value());

    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder / "sock";
    // sun_path is a small fixed array, so a long temporary path must stop the test before the
    // copy. The strict comparison also leaves room for the final zero, which the initialisation
    // has already set.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);
    // Binding is what creates the socket file at the path.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(fs.type(at("sock"), true).value(), kSocket);
    ::close(sock);
}

TEST_F(NativeFs, SizesFollowLinks)
{
    writeFile(folder / "five", "12345");
    // A relative target is resolved from the folder of the link, not from the working directory.
    std::filesystem::create_symlink("five", folder / "link");
    EXPECT_EQ(fs.size(at("five")).value(), 5u);
    // The link's own size would be 4, the length of its target text, so 5 shows that the link was
    // followed.
    EXPECT_EQ(fs.size(at("link")).value(), 5u);
    EXPECT_FALSE(fs.size(at("missing")));
}

TEST_F(NativeFs, TimesAreWholeSeconds)
{
    writeFile(folder / "f", "");
    // The access time is left alone and the modification time gets 0.9 seconds on top. The next
    // check expects 1700000000, so the fraction is cut off and not rounded.
    const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 900000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "f").c_str(), times, 0), 0);
    EXPECT_EQ(fs.lastModified(at("f")).value(), TimePoint(std::chrono::seconds(1700000000)));

    const TimePoint stamped = TimePoint(std::chrono::seconds(1600000000)) + std::chrono::microseconds(700000);
    ASSERT_TRUE(fs.setLastModified(at("f"), stamped));
    // Asks the system directly, because lastModified() drops fractions itself and could not show
    // whether 0.7 seconds had been written to the file.
    struct stat status;
    ASSERT_EQ(::stat((folder / "f").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(status.st_mtim.tv_nsec, 0);
    EXPECT_EQ(fs.lastModified(at("f")).value(), TimePoint(std::chrono::seconds(1600000000)));
    EXPECT_FALSE(fs.setLastModified(at("missing"), stamped));
}

TEST_F(NativeFs, CreateFile)
{
    writeFile(folder / "full", "content");
    // Creating a file that exists succeeds and empties it, so callers who want to keep the content
    // must check first.
    ASSERT_TRUE(fs.createFile(at("full")));
    EXPECT_EQ(std::filesystem::file_size(folder / "full"), 0u);
    ASSERT_TRUE(fs.createFile(at("new")));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "new"));

    const Result<> failed = fs.createFile(at("missing/file"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), Error::system(ENOENT));
    // This error carries only the code, unlike the ones from type() and createDirectory(), which
    // bring a text along.
    EXPECT_TRUE(failed.error().message.empty());
}

TEST_F(NativeFs, CreateDirectories)
{
    // Creates a single level only: the parent a/b is missing, so nothing is made.
    const Result<> one = fs.createDirectory(at("a/b/c"));
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error().code, ENOENT);
    EXPECT_FALSE(one.error().message.empty());

    ASSERT_TRUE(fs.createDirectories(at("a/b/c")));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a/b/c"));
    // Folders that already exist are no failure here, whereas createDirectory() on the next line
    // reports EEXIST.
    EXPECT_TRUE(fs.createDirectories(at("a/b/c")));
    EXPECT_EQ(fs.createDirectory(at("a")).error().code, EEXIST);

    writeFile(folder / "plain", "");
    // A plain file in the middle of the path gives ENOTDIR, and one at its end EEXIST. Only an
    // existing folder counts as success.
    EXPECT_EQ(fs.createDirectories(at("plain/x")).error().code, ENOTDIR);
    EXPECT_EQ(fs.createDirectories(at("plain")).error().code, EEXIST);
}

TEST_F(NativeFs, Links)
{
    std::filesystem::create_directory(folder / "sub");
    // The target comes first and the link second. The target is stored as written and need not
    // exist; readSymlink() returns it unresolved.
    const Result<Core::Path> link = fs.createSymlink(Core::Path("../sub/x"), at("sub/link"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link.value(), at("sub/link"));
    EXPECT_EQ(fs.readSymlink(at("sub/link")).value().text(), "../sub/x");
    EXPECT_EQ(fs.createSymlink(Core::Path("t"), at("sub/link")).error().code, EEXIST);
    EXPECT_EQ(fs.readSymlink(at("sub")).error().code, EINVAL);

    writeFile(folder / "orig", "abc");
    ASSERT_TRUE(fs.createHardLink(at("orig"), at("hard")));
    // Two names for one file, not a copy.
    EXPECT_EQ(std::filesystem::hard_link_count(folder / "orig"), 2u);
    EXPECT_EQ(fs.createHardLink(at("missing"), at("hard2")).error().code, ENOENT);
}

TEST_F(NativeFs, CurrentDirectory)
{
    const Core::Path before = fs.currentDirectory();
    EXPECT_EQ(before.text(), std::filesystem::current_path().string());

    const Result<> failed = fs.setCurrentDirectory(at("missing"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), Error::system(ENOENT));
    // A failed change leaves the working directory as it was.
    EXPECT_EQ(fs.currentDirectory(), before);

    // The temporary folder may itself be reached through a link. The system reports the working
    // directory with links resolved, so the comparison needs the resolved path.
    const std::string resolvedFolder = std::filesystem::canonical(folder.path).string();
    ASSERT_TRUE(fs.setCurrentDirectory(Core::Path(resolvedFolder)));
    EXPECT_EQ(fs.currentDirectory().text(), resolvedFolder);
    EXPECT_EQ(fs.absolute(Core::Path("x")).text(), resolvedFolder + "/x");
    // Restored before the fixture goes away, so that later tests do not start in a deleted folder.
    ASSERT_TRUE(fs.setCurrentDirectory(before));
}

TEST_F(NativeFs, TemporaryDirectoryAndUri)
{
    {
        ScopedEnvironment tmp("TMPDIR", folder.path);
        EXPECT_EQ(fs.temporaryDirectory().text(), folder.path);
    }
    {
        ScopedEnvironment tmp("TMPDIR", "");
        EXPECT_EQ(fs.temporaryDirectory().text(), "/tmp");
    }
    const Core::URI uri = fs.toURI(Core::Path("/a/b"));
    EXPECT_EQ(uri.scheme(), "");
    EXPECT_EQ(uri.path().text(), "/a/b");
    EXPECT_EQ(fs.flags(), 0u);
    EXPECT_EQ(fs.forbiddenNameCharacters(), "/:*?\t\n\r");
    EXPECT_FALSE(fs.isValidName("a:b"));
    EXPECT_EQ(fs.makeValidName("a:b", '_'), "a_b");
}

TEST_F(NativeFs, PathsComeBackWithSlashes)
{
    // The link's target on disk holds one backslash, which comes back as a slash, so the text read
    // is not always the text stored.
    std::filesystem::create_symlink("a\\b", folder / "backslash");
    EXPECT_EQ(fs.readSymlink(at("backslash")).value().text(), "a/b");
}

TEST_F(NativeFs, CanonicalResolvesWhatExists)
{
    std::filesystem::create_directories(folder / "real/inner");
    std::filesystem::create_directory_symlink(folder / "real", folder / "abs");
    std::filesystem::create_directory_symlink("real/inner", folder / "rel");
    // Two links that point at each other, for the check below that resolving comes to an end.
    std::filesystem::create_symlink("loop2", folder / "loop1");
    std::filesystem::create_symlink("loop1", folder / "loop2");
    const std::string real = std::filesystem::canonical(folder.path).string();

    // Links are resolved before ".." is applied: rel leads to real/inner, so rel/../x is real/x
    // and not x in the top folder. Parts that do not exist are kept as they are, and a missing
    // part followed by ".." cancels out.
    const struct
    {
        std::string path;
        std::string canonical;
    } cases[] = {
        {folder / "abs/inner", real + "/real/inner"},
        {folder / "abs/inner/missing/more", real + "/real/inner/missing/more"},
        {folder / "rel/../x", real + "/real/x"},
        {folder / "abs/./inner/", real + "/real/inner"},
        {folder / "missing/../real", real + "/real"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fs.canonical(Core::Path(c.path)).value().text(), c.canonical) << c.path;

    // A loop of links ends; the path is still answered.
    EXPECT_FALSE(fs.canonical(at("loop1")).value().isEmpty());
    EXPECT_EQ(Platform::resolveSymlinks(""), "");
    // The result stays relative; the working directory is not put in front.
    EXPECT_EQ(Platform::resolveSymlinks("no-such-dir/../x"), "x");
}

TEST_F(NativeFs, IsInTrash)
{
    const std::string data = folder / "data";
    // Points the trash into the test folder, so the user's own trash plays no part.
    ScopedEnvironment xdg("XDG_DATA_HOME", data);
    ScopedEnvironment home("HOME", folder.path);
    std::filesystem::create_directories(data + "/Trash/files");
    writeFile(data + "/Trash/files/old.txt", "");
    writeFile(folder / "kept.txt", "");
    std::filesystem::create_directory_symlink(data + "/Trash/files", folder / "trashlink");

    EXPECT_TRUE(fs.isInTrash(Core::Path(data + "/Trash/files/old.txt")).value());
    // The path itself lies outside the trash and leads into it through a link, so links are
    // resolved before the comparison.
    EXPECT_TRUE(fs.isInTrash(at("trashlink/old.txt")).value());
    EXPECT_FALSE(fs.isInTrash(at("kept.txt")).value());
    // The trash folder itself does not count, only what lies below it.
    EXPECT_FALSE(fs.isInTrash(Core::Path(data + "/Trash")).value());
    EXPECT_EQ(fs.isInTrash(at("missing")).error().code, ENOENT);
    {
        // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules demand, and the
        // trash is then sought at .local/share/Trash below HOME.
        ScopedEnvironment relative("XDG_DATA_HOME", "relative");
        std::filesystem::create_directories(folder / ".local/share/Trash");
        writeFile(folder / ".local/share/Trash/t", "");
        EXPECT_TRUE(fs.isInTrash(at(".local/share/Trash/t")).value());
    }
}

} // namespace
} // namespace Quelmarsh::FS
