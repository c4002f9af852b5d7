/*
 * Implements what archives have in common, namely error state and string records, and beside it a
 * process-wide list of cleanup functions. Errors go through reportError, into which checkStream
 * also feeds a stream gone bad. The string methods tell of failure only by their result and leave
 * the status alone.
 */
#include "framework/streams/farchive.h"

#include "base/codepage.h"
#include "base/fstring.h"
#include "base/tlinkedlist.h"
#include "cm/cmstringstream.h"
#include "framework/streams/fstream.h"

#include <mutex>

namespace Quelmarsh
{

FArchive::FArchive(FStream* stream, int32 mode, IArchiveErrorHandler* errorHandler)
    : stream(stream), mode(mode), errorHandler(errorHandler)
{
}

FArchive::~FArchive() = default;

int32 FArchive::getClassVersion(const char8*) const
{
    return 0;
}

bool FArchive::retainObject(CmObject*)
{
    return false;
}

int32 FArchive::checkStream()
{
    // The status is tested first, so a stream failure already recorded is not reported to the
    // handler again.
    if (status != kStreamFailed && stream && !stream->isValid()) reportError(kStreamFailed);
    return status;
}

void FArchive::reportError(int32 code, const char8* text)
{
    if (errorHandler) errorHandler->onError(code, text);
    // After -99 and then -98 the status is -98 and both codes are listed; after kStreamFailed
    // later codes are still listed, but the status stays.
    if (status != kStreamFailed) status = code;
    if (errorCodes.indexOf(code) < 0) errorCodes.add(code);
}

bool FArchive::readString(std::string& text)
{
    String string;
    if (!stream || !Quelmarsh::readString(string, *stream)) return false;
    if (!string.toMultiByte(kCP_Utf8)) return false;
    // An empty string may have no buffer, and assign must not be given a null pointer.
    text.assign(static_cast<const char8*>(string.rawBuffer() ? string.rawBuffer() : ""),
                static_cast<size_t>(string.length()));
    return true;
}

bool FArchive::readString(std::u16string& text)
{
    String string;
    if (!stream || !Quelmarsh::readString(string, *stream)) return false;
    // Text that was read in 8-bit form is widened as UTF-8 first; a wide string is used as it is.
    if (!string.isWideString() &&
        !string.wideFromMultiByte(static_cast<const char8*>(string.rawBuffer()), string.length(), kCP_Utf8))
        return false;
    text.assign(static_cast<const char16*>(string.rawBuffer() ? string.rawBuffer() : u""),
                static_cast<size_t>(string.length()));
    return true;
}

bool FArchive::writeString(const char8* text)
{
    String string(text, kCP_Utf8, -1, true);
    return stream && Quelmarsh::writeString(string, *stream);
}

bool FArchive::writeString(const char16* text, int32 length)
{
    String string(text, length);
    return stream && Quelmarsh::writeString(string, *stream);
}

namespace
{

struct CleanupList
{
    // Recursive because runCleanups holds it while the functions run, and one of them may take it
    // again on the same thread.
    std::recursive_mutex lock;
    TLinkedList<void (*)()> functions;
};

CleanupList& cleanupList()
{
    // Built on first use, so registering also works from static initializers in other source
    // files.
    static CleanupList list;
    return list;
}

} // namespace

void registerCleanup(void (*function)())
{
    if (!function) return;
    std::lock_guard guard(cleanupList().lock);
    cleanupList().functions.append(function);
}

void runCleanups()
{
    std::lock_guard guard(cleanupList().lock);
    cleanupList().functions.forEach([](void (*function)()) { function(); });
}

} // namespace Quelmarsh
