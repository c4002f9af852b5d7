/*
 * Passes log lines along a chain of writers: a link hands a line to the next one and writes it
 * through writeLocal only when it has no next link or keeps local copies too.
 */
#include "framework/services/fdelegatinglogger.h"

#include "base/fstring.h"

#include <utility>

namespace Quelmarsh
{

namespace
{

constexpr uint32 kUtf8CodePage = 65001;
constexpr uint32 kSystemCodePage = 0;

} // namespace

FDelegatingLogger::~FDelegatingLogger()
{
    if (next) next->release();
}

tresult FDelegatingLogger::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == ILogWriter::iid)
    {
        addRef();
        *object = static_cast<ILogWriter*>(this);
        return kResultOk;
    }
    return FObject::queryInterface(interfaceId, object);
}

void FDelegatingLogger::write(int64 timestamp, const char8* text)
{
    if (next)
    {
        next->write(timestamp, text);
        if (!keepLocal) return;
    }
    writeLocal(timestamp, text);
}

void FDelegatingLogger::writeWide(int64 timestamp, const char16* text)
{
    if (next)
    {
        next->writeWide(timestamp, text);
        if (!keepLocal) return;
    }
    String line(text);
    line.toMultiByte(kUtf8CodePage);
    // Still wide after the first call means the UTF-8 conversion failed; an empty line needs no
    // second try.
    if (line.isWideString() && !line.isEmpty()) line.toMultiByte(kSystemCodePage);
    writeLocal(timestamp, line.isWideString() ? "" : line.text8());
}

void FDelegatingLogger::setNextLogger(ILogWriter* newNext, bool, bool newKeepLocal)
{
    // Set before the early return, so that attaching the same logger again can still change it.
    keepLocal = newKeepLocal;
    if (newNext == next) return;
    // The new one first: it may live only through the old one's chain.
    if (newNext) newNext->addRef();
    if (ILogWriter* old = std::exchange(next, newNext)) old->release();
}

} // namespace Quelmarsh
