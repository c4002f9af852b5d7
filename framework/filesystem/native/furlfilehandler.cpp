/*
 * Serves "file" URLs by opening the decoded path as a stream of the native file system. A start-up
 * procedure registers create for the protocol, and open then fills the stream and size that close,
 * clone and getSize work with.
 */
#include "framework/filesystem/native/furlfilehandler.h"

#include "base/onetimeprocedure.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/streams/fstream.h"

#include <mutex>

namespace Quelmarsh
{

namespace
{

constexpr int32 kUrlReadMode = 4;

OneTimeProcedure fileProtocolStartup(true, &FUrlFileHandler::registerFileProtocol, "FUrlFileHandler", 50);

} // namespace

bool FUrlFileHandler::registerFileProtocol()
{
    static std::once_flag once;
    // Repeated or concurrent calls register the protocol once and all return true.
    std::call_once(once, [] { FUrl::registerProtocol(String(u"file"), 0, &FUrlFileHandler::create); });
    return true;
}

bool FUrlFileHandler::open()
{
    FNFileSystem* native = FNFileSystem::instance();
    if (!url || !native) return false;
    String text(url->getFile());
    FUrl::unescape(text);
    FNPath* path = FNPath::fromNativePath(PathUnits::of(text), kPathFile);
    FStream* opened = native->openReadStream(path, kUrlReadMode);
    path->release();
    if (!opened) return false;
    size = native->getStreamSize(opened);
    // The old stream is released only after the new one has opened, so a failed open keeps the
    // earlier stream and size.
    if (stream) stream->release();
    stream = opened;
    return true;
}

bool FUrlFileHandler::close()
{
    FNFileSystem* native = FNFileSystem::instance();
    if (!stream || !native) return false;
    // closeStream takes the handler's reference with it.
    if (!native->closeStream(stream)) return false;
    stream = nullptr;
    return true;
}

FUrlFileHandler* FUrlFileHandler::clone() const
{
    auto* copy = new FUrlFileHandler(url);
    copy->stream = stream;
    if (stream) stream->addRef();
    copy->size = size;
    return copy;
}

} // namespace Quelmarsh
