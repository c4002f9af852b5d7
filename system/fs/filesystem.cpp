/*
 * Lets callers work with URIs by finding the file system that serves each one and passing the call
 * on with the bare path. The methods hand a lambda to onFilesystemOf, or to onFilesystemOfFirst
 * when two URIs are involved. These helpers ask the resolver anew on every call and return its
 * error without running the lambda. Errors of the file system itself come back through the same
 * result. Where a URI is the answer, the path that the file system returned is turned back into
 * one first.
 */
#include "system/fs/filesystem.h"

#include "system/fs/filesystembase.h"
#include "system/fs/fsaccess.h"
#include "system/fs/iresolver.h"
#include "system/fs/uripath.h"
#include "system/fs/volumeinfo.h"

#include <utility>

namespace Quelmarsh::FS
{

namespace
{

// The answer type of a call that is given a file system. It must also be constructible from an
// error, because the helpers return the resolver's error in its place.
template <class Call>
using CallResult = std::invoke_result_t<Call, FilesystemBase&>;

// Runs the call on the file system that serves the URI, or answers the resolver's error.
template <class Call>
CallResult<Call> onFilesystemOf(const Core::URI& uri, Call&& call)
{
    const Result<FilesystemBase&> fs = getResolver().resolve(uri);
    if (!fs) return fs.error();
    // The call runs before the helper returns, so the lambdas below can capture their method's
    // parameters by reference.
    return std::forward<Call>(call)(fs.value());
}

// Both URIs must resolve; the call runs on the first one's file system only.
template <class Call>
CallResult<Call> onFilesystemOfFirst(const Core::URI& first, const Core::URI& second, Call&& call)
{
    // The order decides which error is seen: when neither URI resolves, the first one's error is
    // returned and the second is not looked up. The second file system serves only as a check that
    // the URI resolves; its path goes to the first one.
    const Result<FilesystemBase&> fs = getResolver().resolve(first);
    if (!fs) return fs.error();
    const Result<FilesystemBase&> other = getResolver().resolve(second);
    if (!other) return other.error();
    return std::forward<Call>(call)(fs.value());
}

} // namespace

Result<Core::URI> Filesystem::absolute(const Core::URI& uri) const
{
    // The lambda names Result as its return type so that the helper has a type that can carry the
    // resolver's error too. The answer is built from the given URI with the absolute path put in.
    return onFilesystemOf(
        uri, [&](FilesystemBase& fs) -> Result<Core::URI> { return withPath(uri, fs.absolute(uri.path())); });
}

Result<Core::URI> Filesystem::canonical(const Core::URI& uri) const
{
    return onFilesystemOf(uri,
                          [&](FilesystemBase& fs) -> Result<Core::URI>
                          {
                              // Unlike absolute, this can fail in the file system as well, so the
                              // path is checked before it is put into the URI. Both returns need
                              // the named type, as one gives an error and the other a URI.
                              const Result<Core::Path> path = fs.canonical(uri.path());
                              if (!path) return path.error();
                              return withPath(uri, path.value());
                          });
}

Result<FileType> Filesystem::type(const Core::URI& uri, bool followSymlinks) const
{
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.type(uri.path(), followSymlinks); });
}

Result<uint64> Filesystem::size(const Core::URI& uri) const
{
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.size(uri.path()); });
}

Result<TimePoint> Filesystem::lastModified(const Core::URI& uri) const
{
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.lastModified(uri.path()); });
}

Result<bool> Filesystem::exists(const Core::URI& uri) const
{
    // There are three outcomes: a URI that does not resolve gives an error, not false. The same
    // holds for the other yes-or-no questions below, so check the result before reading its value.
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.exists(uri.path()); });
}

Result<bool> Filesystem::isFile(const Core::URI& uri) const
{
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.isFile(uri.path()); });
}

Result<bool> Filesystem::isDirectory(const Core::URI& uri) const
{
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.isDirectory(uri.path()); });
}

Result<bool> Filesystem::isSymlink(const Core::URI& uri) const
{
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.isSymlink(uri.path()); });
}

Result<bool> Filesystem::isOther(const Core::URI& uri) const
{
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.isOther(uri.path()); });
}

Result<bool> Filesystem::isEmpty(const Core::URI& uri) const
{
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.isEmpty(uri.path()); });
}

Result<Core::Path> Filesystem::readSymlink(const Core::URI& uri) const
{
    // The answer is a bare path, as the file system gave it, and is not put back into a URI.
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.readSymlink(uri.path()); });
}

Result<> Filesystem::iterate(const Core::URI& folder, IterationOption options,
                             const IterationCallback& callback) const
{
    // Nothing is gathered here: the callback goes straight to the file system, whereas glob and
    // globRegEx return their entries as one result.
    return onFilesystemOf(folder,
                          [&](FilesystemBase& fs) { return fs.iterate(folder.path(), options, callback); });
}

Result<DirectoryEntries> Filesystem::glob(const Core::URI& folder, const Core::String& pattern,
                                          IterationOption options) const
{
    return onFilesystemOf(folder,
                          [&](FilesystemBase& fs) { return fs.glob(folder.path(), pattern, options); });
}

Result<DirectoryEntries> Filesystem::globRegEx(const Core::URI& folder, const Core::String& expression,
                                               IterationOption options) const
{
    return onFilesystemOf(folder, [&](FilesystemBase& fs)
                          { return fs.globRegEx(folder.path(), expression, options); });
}

Result<VolumeInfo> Filesystem::volumeInfo(const Core::URI& uri) const
{
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.volumeInfo(uri.path()); });
}

Result<> Filesystem::setCurrentDirectory(const Core::URI& uri) const
{
    // Only the file system that serves this URI is told; others are not touched.
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.setCurrentDirectory(uri.path()); });
}

Result<> Filesystem::createFile(const Core::URI& uri) const
{
    // The method can be const although it creates something, because it touches no member of this
    // class. The same goes for the other changing calls below.
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.createFile(uri.path()); });
}

Result<std::shared_ptr<IStream>> Filesystem::open(const Core::URI& uri, int32 mode, bool buffered) const
{
    // The mode and the buffering wish are passed on as given. On an error there is no stream, so
    // check the result before using the pointer.
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.open(uri.path(), mode, buffered); });
}

Result<> Filesystem::createDirectory(const Core::URI& uri) const
{
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.createDirectory(uri.path()); });
}

Result<> Filesystem::createDirectories(const Core::URI& uri) const
{
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.createDirectories(uri.path()); });
}

Result<> Filesystem::createHardLink(const Core::URI& existing, const Core::URI& link) const
{
    // The existing file's URI chooses the file system, and the order of the paths is existing
    // first, then link.
    return onFilesystemOfFirst(
        existing, link, [&](FilesystemBase& fs) { return fs.createHardLink(existing.path(), link.path()); });
}

Result<Core::URI> Filesystem::createSymlink(const Core::URI& target, const Core::URI& link) const
{
    // The target has to resolve too, and it comes first, so it chooses the file system in which
    // the link is made.
    return onFilesystemOfFirst(target, link,
                               [&](FilesystemBase& fs) -> Result<Core::URI>
                               {
                                   const Result<Core::Path> made =
                                       fs.createSymlink(target.path(), link.path());
                                   if (!made) return made.error();
                                   // The URI is made by the file system from the path it reported,
                                   // not from the link URI passed in, so the caller should go on
                                   // with the returned one.
                                   return fs.toURI(made.value());
                               });
}

Result<> Filesystem::copy(const Core::URI& from, const Core::URI& to) const
{
    // The source chooses the file system, here as in copyRecursive and move. If the source does
    // not resolve, the destination is not even looked up.
    return onFilesystemOfFirst(from, to, [&](FilesystemBase& fs) { return fs.copy(from.path(), to.path()); });
}

Result<> Filesystem::copyRecursive(const Core::URI& from, const Core::URI& to) const
{
    return onFilesystemOfFirst(from, to,
                               [&](FilesystemBase& fs) { return fs.copyRecursive(from.path(), to.path()); });
}

Result<> Filesystem::move(const Core::URI& from, const Core::URI& to) const
{
    // A failed move is returned as it is; this layer does not try a copy and remove instead.
    return onFilesystemOfFirst(from, to, [&](FilesystemBase& fs) { return fs.move(from.path(), to.path()); });
}

Result<> Filesystem::remove(const Core::URI& uri) const
{
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.remove(uri.path()); });
}

Result<> Filesystem::removeRecursive(const Core::URI& uri) const
{
    // A separate call from remove, so that deleting a whole tree is an explicit choice of the
    // caller and not something remove slips into here.
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.removeRecursive(uri.path()); });
}

Result<> Filesystem::setLastModified(const Core::URI& uri, TimePoint time) const
{
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.setLastModified(uri.path(), time); });
}

Result<> Filesystem::moveToTrash(const Core::URI& uri) const
{
    // An error goes back to the caller; nothing here falls back to remove, which would delete for
    // good what was meant for the trash.
    return onFilesystemOf(uri, [&](FilesystemBase& fs) { return fs.moveToTrash(uri.path()); });
}

} // namespace Quelmarsh::FS
