/*
 * Reads whole files into strings and replaces a preferences file in one step, on top of the native
 * file system object. The functions that take a name first resolve it through inFolder, which
 * yields null when the default folder gives no path, and the readers then hand that path to
 * readFile. Failures come back as false. Path objects are held by IPtr, while streams are given
 * back to the file system with closeStream.
 */
#include "framework/services/translatorfiles.h"

#include "base/iptr.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/platform/nativefiles.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/fstream.h"

#include <climits>

namespace Quelmarsh::TranslatorFiles
{

namespace
{

constexpr int32 kReadBlock = 65536;
constexpr const char16* kNewFileSuffix = u".new";

// The name in a default folder; null when that folder is unknown or missing.
IPtr<FNPath> inFolder(const char16* name, int32 selector)
{
    bool ok = false;
    IPtr<FNPath> path = owned(FNPath::inKnownDefaultFolder(name, selector, kPathFile, nullptr, false, &ok));
    return ok ? path : IPtr<FNPath>();
}

bool writeAll(FStream& stream, std::string_view bytes)
{
    return stream.writeRaw(bytes.data(), static_cast<int32>(bytes.size())) ==
           static_cast<int64>(bytes.size());
}

} // namespace

bool readFile(FPath* path, std::string& bytes)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!path || !files) return false;
    FStream* stream = files->openReadStream(path, 0);
    if (!stream) return false;
    bytes.clear();
    bool ok = true;
    // A read may deliver less than a block, so only a count of 0 ends the file, and a negative one
    // marks a failure. With full reads, 100000 bytes arrive as 65536, then 34464, then 0.
    for (;;)
    {
        const size_t have = bytes.size();
        bytes.resize(have + kReadBlock);
        const int64 count = stream->readRaw(bytes.data() + have, kReadBlock);
        bytes.resize(have + static_cast<size_t>(count > 0 ? count : 0));
        if (count < 0) ok = false;
        if (count <= 0) break;
        // The translator's parse functions take an int32 size, so a longer file is refused; bytes
        // then still holds what was read.
        if (bytes.size() > INT32_MAX) ok = false;
        if (!ok) break;
    }
    files->closeStream(stream);
    return ok;
}

bool contentsFileExists(const char16* name)
{
    FNFileSystem* files = FNFileSystem::instance();
    IPtr<FNPath> path = inFolder(name, FNPath::kContentsFolder);
    return files && path && files->exists(path);
}

bool readContentsFile(const char16* name, std::string& bytes)
{
    IPtr<FNPath> path = inFolder(name, FNPath::kContentsFolder);
    return path && readFile(path, bytes);
}

bool readPreferencesFile(const char16* name, std::string& bytes)
{
    IPtr<FNPath> path = inFolder(name, FNPath::kPreferencesFolder);
    return path && readFile(path, bytes);
}

bool writePreferencesFile(const char16* name, std::string_view bytes)
{
    if (!FNPath::knowsDefaultFolder(FNPath::kPreferencesFolder))
    {
        FNPath::logUnknownDefaultFolder("TranslatorFiles::writePreferencesFile", FNPath::kPreferencesFolder, name);
        return false;
    }
    FNFileSystem* files = FNFileSystem::instance();
    String newName(name);
    newName.append(kNewFileSuffix);
    IPtr<FNPath> path = inFolder(newName.text16(), FNPath::kPreferencesFolder);
    if (!files || !path) return false;
    FStream* stream = files->openWriteStream(path, NativeFiles::kOpenOwnerOnly);
    if (!stream) return false;
    const bool written = writeAll(*stream, bytes);
    // Closing can fail too, so its result counts before the rename; any failure from here on, the
    // rename's included, removes the new file.
    const bool closed = files->closeStream(stream);
    if (written && closed && files->rename(path, name)) return true;
    files->removeFile(path);
    return false;
}

} // namespace Quelmarsh::TranslatorFiles
