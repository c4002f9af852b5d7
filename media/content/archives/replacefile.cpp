/*
 * Replaces a file by writing a sibling first and renaming it over the target, so that a failed
 * write leaves the old content in place. replaceFile only supplies a writer that handles a stream;
 * replaceFileAt owns the temporary path and decides between renaming and removing it. readFile is
 * the plain counterpart that opens, delegates and closes.
 */
#include "media/content/archives/replacefile.h"

#include "base/fstring.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/ffilestream.h"

namespace Quelmarsh::QmMedia
{

namespace
{

constexpr int32 kWriteMode = 0;
constexpr int32 kReadMode = 0;

// A native copy of the path for the caller to release; null for none.
FNPath* nativeOf(FPath* path)
{
    FNPath* native = nullptr;
    if (path) FNPath::fromInterface(native, path->asInterface());
    return native;
}

} // namespace

bool replaceFileAt(FPath* path, const std::function<bool(FPath* partial)>& write)
{
    FNFileSystem* files = FNFileSystem::instance();
    FNPath* target = nativeOf(path);
    if (!files || !target) return false;
    const String name(target->getName());
    String newName(name);
    newName.append(".new");
    FNPath* fresh = target->clone();
    fresh->setName(newName.text16());
    // The name and the clone are already taken, so the original path is no longer needed.
    target->release();

    bool written = write(fresh);
    String finalName(name);
    // rename gets the bare name, not a path: "a.xml.new" becomes "a.xml" in the same folder.
    if (written) written = files->rename(fresh, finalName.text16());
    // Also reached when the rename itself failed, so that the ".new" file goes in that case too.
    if (!written) files->removeFile(fresh);
    fresh->release();
    return written;
}

bool replaceFile(FPath* path, const std::function<bool(FStream*)>& write)
{
    return replaceFileAt(path,
                         [&write](FPath* partial)
                         {
                             FNFileSystem* files = FNFileSystem::instance();
                             FStream* stream = files->openWriteStream(partial, kWriteMode);
                             if (!stream) return false;
                             bool written = write(stream);
                             // What the buffer still holds must reach the file before it
                             // may replace the old one.
                             stream->flush();
                             // Only a file stream is asked for errors; for other streams the
                             // writer's answer alone counts. The question must come before
                             // closeStream, while the stream can still be used.
                             if (auto* file = dynamic_cast<FFileStream*>(stream))
                                 written = written && !file->hasError();
                             files->closeStream(stream);
                             return written;
                         });
}

bool readFile(FPath* path, const std::function<bool(FStream*)>& read)
{
    FNFileSystem* files = FNFileSystem::instance();
    FNPath* source = nativeOf(path);
    if (!files || !source) return false;
    FStream* stream = files->openReadStream(source, kReadMode);
    source->release();
    if (!stream) return false;
    const bool done = read(stream);
    files->closeStream(stream);
    return done;
}

} // namespace Quelmarsh::QmMedia
