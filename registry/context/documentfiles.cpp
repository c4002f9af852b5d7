/*
 * Opens, creates, replaces and locks the registry's documents as files in a folder chosen by
 * scope. Each operation starts from folderOf, makes the folder if needed (a read-only open does
 * not) and goes on only when the folder passes the owner and mode check. Opening tries an existing
 * file first and repeats in passes, because another process can add or remove the file in between.
 * Replacing and locking work on neighbours of the document.
 */
#include "registry/context/documentfiles.h"

#include "framework/filesystem/native/systemfolders.h"
#include "framework/filesystem/paths/ffiletype.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/logentry.h"
#include "framework/streams/ffilestream.h"
#include "registry/context/timings.h"
#include "system/platform/sysinfo_linux.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::ServiceRegistry::DocumentFiles
{
namespace
{

constexpr char16 kFolderName[] = u"MediaServices";

mode_t fileMode(int32 scope)
{
    return scope == kMachineScope ? 0644 : 0600;
}

mode_t folderMode(int32 scope)
{
    return scope == kMachineScope ? 0755 : 0700;
}

bool trusted(const struct stat& info)
{
    // Only the write bits of group and others count: 0644 & 0022 is 0 and passes, 0664 & 0022 is
    // 0020 and fails.
    return (info.st_uid == ::geteuid() || info.st_uid == 0) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether the folder exists as a trusted folder (a link to one is not).
bool trustedFolder(const std::string& folder)
{
    struct stat info
    {
    };
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && trusted(info);
}

bool itemExists(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0;
}

// A stream that owns the descriptor (closed with the stream), or null.
IPtr<FFileStream> streamOver(int descriptor, bool writable)
{
    std::FILE* file = ::fdopen(descriptor, writable ? "r+" : "r");
    if (!file)
    {
        ::close(descriptor);
        return {};
    }
    FFileStream::OpenFile opened;
    opened.file = file;
    return owned(new FFileStream(writable ? FFileStream::kMayWrite : 0, opened, nullptr, FFileType()));
}

// Writes the whole document to the log as one entry between two line feeds; the bytes
// are an argument, never a format.
void echo(IBStream& stream, ILogWriter* writer)
{
    if (!writer) return;
    int64 position = 0;
    int64 size = 0;
    stream.tell(&position);
    stream.seek(0, IBStream::kSeekEnd, &size);
    stream.seek(0, IBStream::kSeekSet);
    // The extra zero byte ends the text for %s: 5 bytes of document need a buffer of 6. An empty
    // document skips the read and still logs its two line feeds.
    std::vector<char8> bytes(std::size_t(size) + 1, 0);
    int32 read = 0;
    if (size > 0) stream.read(bytes.data(), int32(size), &read);
    if (read == size)
        logPrintf(writer, "\n%s\n", bytes.data());
    else
        logPrintf(writer, "stream read Error: expected size: %lld, read size: %lld\n", (long long)size,
                  (long long)read);
    stream.seek(position, IBStream::kSeekSet);
}

// Opens an existing document; null when it is not there, not trusted or not openable.
// `gone` tells whether it vanished meanwhile.
IPtr<IBStream> openExisting(const std::string& path, const char8* name, const AccessContext& access,
                            bool& gone)
{
    // O_NOFOLLOW makes open fail on a link, which itemExists still reports as present, so a link
    // uses up the attempts and ends as null with gone false.
    const int flags = (access.readOnly ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC;
    const char8* scope = scopeText(access.scope);
    gone = false;
    for (int32 attempt = 0; attempt < timings().openAttempts; ++attempt)
    {
        if (!itemExists(path))
        {
            gone = true;
            return {};
        }
        const int descriptor = ::open(path.c_str(), flags);
        if (descriptor >= 0)
        {
            struct stat info
            {
            };
            const bool regular = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
            // Asks about the opened descriptor, not the path, so the answer concerns the very file
            // that will be read. Owner and mode count only for Services.xml; another document just
            // has to be a regular file.
            if (!regular || (std::strcmp(name, kServicesName) == 0 && !trusted(info)))
            {
                ::close(descriptor);
                logPrintf(access.logWriter, "Service Doc [%s] not trusted, ignored: %s\n", scope,
                          path.c_str());
                return {};
            }
            IPtr<FFileStream> file = streamOver(descriptor, !access.readOnly);
            if (!file) break;
            logPrintf(access.logWriter, "Service Doc [%s] open success: %s\n", scope, path.c_str());
            echo(*file, access.logWriter);
            return IPtr<IBStream>(file.get());
        }
        sleepStep();
    }
    logPrintf(access.logWriter, "Service Doc [%s] cannot be opened, kept: %s\n", scope, path.c_str());
    return {};
}

} // namespace

const char8* scopeText(int32 scope)
{
    // Scope 7 reads "undefined" here, yet folderOf gives it the user's folder.
    return scope == kMachineScope ? "system" : scope == kUserScope ? "user" : "undefined";
}

std::string folderOf(int32 scope)
{
    const FNPath* support = SystemFolders::getFolder(scope == kMachineScope ? SystemFolders::kLocalFolder
                                                                            : SystemFolders::kUserFolderToo);
    if (!support) return {};
    FNPath folder(*support);
    SystemFolders::appendMakerFolder(folder);
    folder.appendName(kFolderName, kPathFolder);
    std::string text = folder.nativeText();
    // Strips every closing slash but a lone root: "/a/b//" becomes "/a/b". Callers add their own
    // separator, and lstat on a path with a closing slash would follow a link instead of seeing
    // it.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

IPtr<IBStream> open(const char8* name, const AccessContext& access)
{
    const std::string folder = folderOf(access.scope);
    if (folder.empty()) return {};
    logPrintf(access.logWriter, "Document Location: %s\n", folder.c_str());
    if (!access.readOnly && !System::Platform::makeFolders(folder, folderMode(access.scope)))
    {
        logPrintf(access.logWriter, "Folder creation failed: %s\n", folder.c_str());
        return {};
    }
    if (!trustedFolder(folder))
    {
        if (itemExists(folder)) logPrintf(access.logWriter, "Folder not trusted: %s\n", folder.c_str());
        return {};
    }
    const std::string path = folder + "/" + name;
    const char8* scope = scopeText(access.scope);
    for (int32 pass = 0; pass < timings().createPasses; ++pass)
    {
        if (itemExists(path))
        {
            bool gone = false;
            IPtr<IBStream> stream = openExisting(path, name, access, gone);
            // A file that is present but was refused or stayed unopenable ends here with null; one
            // that vanished falls through to creation.
            if (stream || !gone) return stream;
        }
        if (access.readOnly) return {};
        logPrintf(access.logWriter, "Service Doc [%s]  - create new file: %s\n", scope, path.c_str());
        // Only a missing file is made; one that appeared meanwhile is opened next pass.
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor >= 0)
        {
            ::fchmod(descriptor, fileMode(access.scope));
            if (IPtr<FFileStream> file = streamOver(descriptor, true)) return IPtr<IBStream>(file.get());
        }
        logPrintf(access.logWriter, "Service Doc [%s]  - create new file failed!\n", scope);
        sleepStep();
    }
    return {};
}

// The new content grows in a temporary file in the same folder, because rename replaces in one
// step only within a file system; whoever opens the path meanwhile gets the old document or the
// finished new one.
bool replace(const char8* name, AccessContext& access, const std::function<bool(IBStream&)>& write)
{
    const std::string folder = folderOf(access.scope);
    const char8* scope = scopeText(access.scope);
    if (folder.empty() || !System::Platform::makeFolders(folder, folderMode(access.scope)) ||
        !trustedFolder(folder))
    {
        logPrintf(access.logWriter, "Service Doc [%s] no folder to save %s in\n", scope, name);
        return false;
    }
    const std::string path = folder + "/" + name;
    std::string temporary = path + ".XXXXXX";
    // Fills in the X characters in place, so temporary names the real file from here on.
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    IPtr<FFileStream> file;
    if (descriptor >= 0)
    {
        ::fchmod(descriptor, fileMode(access.scope));
        file = streamOver(descriptor, true);
    }
    bool written = file && write(*file);
    if (file)
    {
        file->flush(); // writes out and syncs; a failure of either is kept
        written = written && !file->hasError();
    }
    // Rename runs only when writing and flushing succeeded; otherwise the temporary file is
    // removed, if one was made.
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0)
    {
        if (descriptor >= 0) ::unlink(temporary.c_str());
        logPrintf(access.logWriter, "Service Doc [%s] save failed, file kept: %s\n", scope, path.c_str());
        return false;
    }
    if (access.holdStream)
    {
        // The descriptor stays with its file through the rename, so this stream reads the document
        // now in place.
        file->seek(0, IBStream::kSeekSet, nullptr);
        access.heldStream = IPtr<IBStream>(file.get());
    }
    return true;
}

// The lock sits on a file of its own because replace puts a new file under the document's name,
// and a lock on the old one would not cover it.
bool lock(const char8* name, AccessContext& access)
{
    const std::string folder = folderOf(access.scope);
    const std::string path = folder + "/" + name + ".lock";
    // Evaluated left to right, so acquire is reached only once the folder exists and has passed
    // the check; without a folder, path serves just the log line.
    if (!folder.empty() && System::Platform::makeFolders(folder, folderMode(access.scope)) &&
        trustedFolder(folder) && access.runningLock.acquire(path, timings().lockTries, timings().stepMs))
        return true;
    logPrintf(access.logWriter, "Service Doc [%s] cannot lock: %s\n", scopeText(access.scope), path.c_str());
    return false;
}

} // namespace Quelmarsh::ServiceRegistry::DocumentFiles
