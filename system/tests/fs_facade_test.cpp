/*
 * Follows a URI to the file system that serves it: a resolver finds the handler registered for the
 * scheme, the handler answers a file system, and the facade runs the operation there. The resolver
 * tests build a resolver of their own. The facade tests go through the shared one, so a handler
 * added to it has to leave again when the test ends. Real items are made in temporary folders,
 * while a memory file system records which two-path calls reached it.
 */
#include "system/fs/fsaccess.h"
#include "system/fs/ifilesystem.h"
#include "system/fs/ihandler.h"
#include "system/fs/nativefilesystem.h"
#include "system/fs/nativefilesystemhandler.h"
#include "system/fs/resolver.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Quelmarsh::FS
{
namespace
{

using Testing::MemoryFilesystem;
using Testing::TemporaryFolder;

// Tests compare the whole error, so a scheme without a handler isn't confused with a failure
// inside a file system that was reached.
const Error kUnregistered = Error::generic("no filesystem registered to handle URI");

// Parsing lower-cases the scheme and decodes the path once, so "%2525" arrives as "%25".
Core::URI uriOf(std::string_view text)
{
    return Core::URI(text);
}

// Serves one scheme of the resolver with a memory file system.
class MemoryHandler : public IHandler
{
public:
    // The resolver is given this object's address, so the handler has to stay in place while it is
    // registered.
    MemoryHandler(IResolver& resolver, const Core::String& scheme) : resolver(resolver)
    {
        resolver.registerHandler(scheme, this);
    }
    // Runs before fs is destroyed, so the resolver can't go on answering a file system that is
    // gone.
    ~MemoryHandler() override { resolver.unregisterHandler(this); }
    Result<FilesystemBase&> resolve(const Core::URI&) override { return fs; }

    // Must outlive the handler, whose destructor still calls it; a test with its own resolver
    // declares that first.
    IResolver& resolver;
    MemoryFilesystem fs;
};

// Restores the process's current folder.
class CurrentFolderGuard
{
public:
    // The current folder belongs to the whole process, so a change left behind would alter
    // relative paths in later tests.
    CurrentFolderGuard() : saved(std::filesystem::current_path()) {}
    ~CurrentFolderGuard() { std::filesystem::current_path(saved); }

private:
    std::filesystem::path saved;
};

// One native handler serves both "file" and the empty scheme of plain paths; findDefault() looks
// up the empty one.
TEST(Resolver, SchemesAreComparedByteByByte)
{
    Resolver resolver;
    NativeFilesystemHandler native(resolver);
    EXPECT_EQ(resolver.find(uriOf("file:/x")), &NativeFilesystem::instance());
    EXPECT_EQ(resolver.findDefault(), &NativeFilesystem::instance());
    EXPECT_EQ(resolver.resolve(Core::Path("/x")).ok(), true);

    // The scheme is set by hand because parsing "FILE:/x" would give "file" and find the handler.
    Core::URI upper = uriOf("/x");
    upper.scheme() = "FILE";
    // For an unknown scheme resolve() answers an error, while find() answers a null pointer.
    const Result<FilesystemBase&> found = resolver.resolve(upper);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), kUnregistered);
    EXPECT_EQ(resolver.find(upper), nullptr);

    EXPECT_EQ(uriOf("FILE:/x").scheme(), "file"); // parsing lower-cases
    EXPECT_TRUE(resolver.resolve(uriOf("FILE:/x")));
}

TEST(Resolver, HandlersReplaceAndLeave)
{
    Resolver resolver;
    auto native = std::make_unique<NativeFilesystemHandler>(resolver);
    // Registering a taken scheme replaces its handler. The empty scheme still belongs to the
    // native one, so findDefault() doesn't change.
    MemoryHandler memory(resolver, "file");
    EXPECT_EQ(resolver.find(uriOf("file:/x")), &memory.fs);
    EXPECT_EQ(resolver.findDefault(), &NativeFilesystem::instance());

    resolver.registerHandler("mem", &memory);
    native.reset(); // leaves "" only: "file" is the memory handler's now
    EXPECT_EQ(resolver.findDefault(), nullptr);
    EXPECT_EQ(resolver.find(uriOf("file:/x")), &memory.fs);
    EXPECT_EQ(resolver.find(uriOf("mem:/x")), &memory.fs);

    // Takes away one scheme only; the same handler goes on serving "file" until it is unregistered
    // itself.
    resolver.unregisterScheme("mem");
    EXPECT_EQ(resolver.find(uriOf("mem:/x")), nullptr);
    // The destructor of memory makes this call once more, when no scheme is left to remove.
    resolver.unregisterHandler(&memory);
    EXPECT_EQ(resolver.find(uriOf("file:/x")), nullptr);
}

TEST(Facade, UnregisteredSchemeFailsEveryOperation)
{
    IFilesystem& fs = getFilesystem();
    const Core::URI ftp = uriOf("ftp://host/file");
    ASSERT_EQ(ftp.scheme(), "ftp");
    EXPECT_EQ(fs.exists(ftp).error(), kUnregistered);
    EXPECT_EQ(fs.absolute(ftp).error(), kUnregistered);
    EXPECT_EQ(fs.type(ftp, true).error(), kUnregistered);
    EXPECT_EQ(fs.open(ftp, kRead, false).error(), kUnregistered);
    EXPECT_EQ(fs.glob(ftp, "*", IterationOption{}).error(), kUnregistered);

    // As a plain path "/tmp" would reach the default file system, so the error comes from the
    // upper-case scheme alone.
    Core::URI upper = uriOf("/tmp");
    upper.scheme() = "FILE";
    EXPECT_EQ(fs.isDirectory(upper).error(), kUnregistered);
}

TEST(Facade, DefaultResolverServesPlainPathsAndFileUris)
{
    EXPECT_EQ(resolveDefault(), &NativeFilesystem::instance());
    TemporaryFolder folder;
    IFilesystem& fs = getFilesystem();
    EXPECT_TRUE(fs.isDirectory(uriOf(folder.path)).value());
    EXPECT_TRUE(fs.isDirectory(uriOf("file:" + folder.path)).value());
}

TEST(Facade, AbsoluteAndCanonicalKeepTheUri)
{
    TemporaryFolder folder;
    // Declared after folder and so destroyed before it: the process leaves the folder before that
    // is removed.
    CurrentFolderGuard restore;
    std::filesystem::current_path(folder.path);
    IFilesystem& fs = getFilesystem();

    // Only the path changes: in a current folder /t, "file:sub/x?q=1#f" becomes
    // "file:/t/sub/x?q=1#f".
    const Core::URI relative = uriOf("file:sub/x?q=1#f");
    const Result<Core::URI> made = fs.absolute(relative);
    ASSERT_TRUE(made);
    EXPECT_EQ(made.value().scheme(), "file");
    EXPECT_EQ(made.value().query(), "q=1");
    EXPECT_EQ(made.value().fragment(), "f");
    EXPECT_EQ(made.value().path().text(), folder.path + "/sub/x");

    const Core::URI already = uriOf("file:/a/b");
    EXPECT_EQ(fs.absolute(already).value(), already);

    // A '%' of a path is kept as it is.
    EXPECT_EQ(fs.absolute(uriOf("file:/a%2525b")).value().path().text(), "/a%25b");
    // Parsing leaves "%25" in the path; decoding it a second time would give a bare "%".
    EXPECT_EQ(fs.canonical(uriOf("file:/no/such%2525/thing")).value().path().text(), "/no/such%25/thing");
}

TEST(Facade, CreateSymlinkAnswersThePlainLink)
{
    TemporaryFolder folder;
    IFilesystem& fs = getFilesystem();
    // '/' binds tighter than '+', so the folder and "link" are joined before "file:" is put in
    // front.
    const Result<Core::URI> link = fs.createSymlink(uriOf("file:target"), uriOf("file:" + folder / "link"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link.value().scheme(), "");
    EXPECT_EQ(link.value().path().text(), folder / "link");
    // The link stores the bare text "target", without the scheme and without being made absolute;
    // no such item has to exist.
    EXPECT_EQ(fs.readSymlink(uriOf(folder / "link")).value().text(), "target");
}

TEST(Facade, TwoUriOperationsRunOnTheFirstFilesystem)
{
    // Registered with the resolver that the facade uses; the destructor takes "mem" out again for
    // later tests.
    MemoryHandler memory(getResolver(), "mem");
    IFilesystem& fs = getFilesystem();

    EXPECT_TRUE(fs.copy(uriOf("mem:/a"), uriOf("file:/b")));
    EXPECT_TRUE(fs.move(uriOf("mem:/c"), uriOf("/d")));
    const Result<Core::URI> link = fs.createSymlink(uriOf("mem:/t"), uriOf("file:/l"));
    ASSERT_TRUE(link);
    // The link's URI said "file"; the "mem" is what toURI() of the memory file system sets.
    EXPECT_EQ(link.value().scheme(), "mem");
    using Calls = std::vector<std::pair<Core::String, Core::String>>;
    // Just the paths are handed on, so "/b" of a "file" URI lands in the memory file system.
    EXPECT_EQ(memory.fs.twoPathCalls, (Calls{{"/a", "/b"}, {"/c", "/d"}, {"/t", "/l"}}));

    // The second URI must resolve too; nothing is called then.
    EXPECT_EQ(fs.copy(uriOf("mem:/a"), uriOf("ftp:/b")).error(), kUnregistered);
    EXPECT_EQ(fs.createHardLink(uriOf("ftp:/a"), uriOf("mem:/b")).error(), kUnregistered);
    EXPECT_EQ(memory.fs.twoPathCalls.size(), 3u);
}

TEST(Facade, FilesystemErrorsComeBackUnchanged)
{
    TemporaryFolder folder;
    IFilesystem& fs = getFilesystem();
    const Result<FileType> missing = fs.type(uriOf(folder / "missing"), false);
    ASSERT_FALSE(missing);
    // For a missing item type() gives the system's code and message, but open() a generic error;
    // the facade must pass on both as they are.
    EXPECT_EQ(missing.error(), Error::system(ENOENT, std::system_category().message(ENOENT)));
    EXPECT_EQ(fs.open(uriOf(folder / "missing"), kRead, false).error(),
              Error::generic("unable to open file"));
}

TEST(Facade, ServesThreadsAtOnce)
{
    TemporaryFolder folder;
    IFilesystem& fs = getFilesystem();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                // A folder per thread keeps the threads from meeting in the same paths; the first
                // createDirectories() makes it along with its child.
                const std::string own = folder / ("t" + std::to_string(t));
                for (int i = 0; i < 50; ++i)
                {
                    const Core::URI uri = uriOf("file:" + own + "/" + std::to_string(i));
                    // value() is read only when the creation succeeded, because || stops at the
                    // first failure.
                    if (!fs.createDirectories(uri) || !fs.isDirectory(uri).value()) ++wrong;
                    if (getFilesystem().exists(uriOf("ftp:/x")).error() != kUnregistered) ++wrong;
                }
            });
    // The threads use locals of the test by reference, so they must end before the count is read
    // and the folder removed.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace Quelmarsh::FS
