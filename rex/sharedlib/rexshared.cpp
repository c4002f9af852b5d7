// The library's exported calls: each is recorded in the journal, then checked, then done.

#include "rex/sharedlib/rexshared.h"
#include "rex/sharedlib/librarystate.h"
#include "rex/sharedlib/loopfile.h"
#include "rex/sharedlib/preview.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

// What a RexHandle points to: the parsed loop and the state of its own preview. It stays in the
// global namespace because the header declares RexLoop there; inside another namespace it would be
// a different type.
struct RexLoop
{
    Quelmarsh::RexShared::LoopData data;
    Quelmarsh::RexShared::Preview preview;
};

namespace
{

using Quelmarsh::RexShared::LibraryState;

constexpr std::u16string_view kLibraryName = u"REX Shared Library.dll";

LibraryState& library()
{
    return LibraryState::instance();
}

// The journal tells only whether a pointer was given, never its address, so its lines do not
// change from run to run.
const char* presence(const void* pointer, const char* given)
{
    return pointer ? given : "null";
}

// A UTF-16 text as the journal shows it: quoted, every unit outside ASCII as '?'.
std::string quoted(const char16_t* text)
{
    if (!text) return "null";
    std::string shown = "\"";
    for (; *text; ++text)
        shown += *text >= 0x20 && *text < 0x7F ? static_cast<char>(*text) : '?';
    return shown + "\"";
}

std::string numbers(int32_t first, int32_t second)
{
    return std::to_string(first) + ", " + std::to_string(second);
}

// A non-null array must have two entries, as both are read here, before the call's own checks.
std::string buffersText(float* const* buffers)
{
    if (!buffers) return "null";
    return std::string(presence(buffers[0], "left")) + ", " + presence(buffers[1], "right");
}

} // namespace

// Admitted without initialisation, as this is the call that brings it about. The name is checked
// before the state, so a wrong name gives kRexInvalidArgument even when the library is already
// initialised.
QM_REX_API RexResult REXInitializeDLL(void* reserved, const char16_t* libraryName)
{
    const RexResult admitted = library().admit(
        "REXInitializeDLL", std::string(presence(reserved, "set")) + ", " + quoted(libraryName), false);
    if (admitted != kRexOk) return admitted;
    // The null test must come first: comparing a null pointer with a string_view would read
    // through it.
    if (!libraryName || libraryName != kLibraryName) return kRexInvalidArgument;
    return library().setInitialised(true) ? kRexOk : kRexAlreadyInitialized;
}

QM_REX_API RexResult REXUninitializeDLL()
{
    const RexResult admitted = library().admit("REXUninitializeDLL", "");
    if (admitted != kRexOk) return admitted;
    // Only the flag changes. Loops still open stay registered, so REXDelete accepts them, and the
    // other loop calls work on them again after a new REXInitializeDLL.
    library().setInitialised(false);
    return kRexOk;
}

QM_REX_API RexResult REXCreate(RexHandle* handle, const char* bytes, int32_t size, RexCreateCallback callback,
                               void* userData)
{
    const RexResult admitted = library().admit(
        "REXCreate", std::to_string(size) + ", " + presence(reinterpret_cast<void*>(callback), "set") + ", " +
                         presence(userData, "set"));
    if (admitted != kRexOk) return admitted;
    if (!handle) return kRexInvalidArgument;
    *handle = nullptr;
    RexLoop* loop = new (std::nothrow) RexLoop;
    if (!loop) return kRexOutOfMemory;
    const RexResult read = Quelmarsh::RexShared::readLoopFile(bytes, size, loop->data);
    if (read != kRexOk)
    {
        // The loop is not registered yet, so a plain delete is enough and no other call can have
        // seen it.
        delete loop;
        return read;
    }
    library().addLoop(loop);
    *handle = loop;
    return kRexOk;
}

// Needs no initialisation: a loop the library made can always be freed.
QM_REX_API RexResult REXDelete(RexHandle* handle)
{
    const RexResult admitted = library().admit("REXDelete", "", false);
    if (admitted != kRexOk) return admitted;
    // The pointer is only looked up until removeLoop has found and unregistered it, so a handle
    // the library does not know is refused without being dereferenced.
    if (!handle || !library().removeLoop(*handle)) return kRexInvalidArgument;
    delete *handle;
    *handle = nullptr;
    return kRexOk;
}

QM_REX_API RexResult REXGetInfo(RexHandle handle, int32_t infoSize, RexLoopInfo* info)
{
    // Once this returns kRexOk, admitOn has found the handle among the live loops, so it may be
    // dereferenced below; the other calls on a loop rely on the same order.
    const RexResult admitted = library().admitOn(handle, "REXGetInfo", std::to_string(infoSize));
    if (admitted != kRexOk) return admitted;
    if (!info || infoSize != static_cast<int32_t>(sizeof *info)) return kRexInvalidArgument;
    *info = handle->data.info;
    return kRexOk;
}

QM_REX_API RexResult REXGetSliceInfo(RexHandle handle, int32_t sliceIndex, int32_t infoSize,
                                     RexSliceInfo* info)
{
    const RexResult admitted = library().admitOn(handle, "REXGetSliceInfo", numbers(sliceIndex, infoSize));
    if (admitted != kRexOk) return admitted;
    // A negative index is refused before the cast to size_t; for a loop of two slices, -1 and 2
    // both fail.
    if (!info || infoSize != static_cast<int32_t>(sizeof *info) || sliceIndex < 0 ||
        static_cast<size_t>(sliceIndex) >= handle->data.slices.size())
        return kRexInvalidArgument;
    *info = handle->data.slices[static_cast<size_t>(sliceIndex)];
    return kRexOk;
}

QM_REX_API RexResult REXRenderSlice(RexHandle handle, int32_t sliceIndex, int32_t frameCount,
                                    float* buffers[2])
{
    const RexResult admitted = library().admitOn(
        handle, "REXRenderSlice", numbers(sliceIndex, frameCount) + ", " + buffersText(buffers));
    if (admitted != kRexOk) return admitted;
    const auto& data = handle->data;
    if (!buffers || sliceIndex < 0 || static_cast<size_t>(sliceIndex) >= data.slices.size())
        return kRexInvalidArgument;
    const auto slice = static_cast<size_t>(sliceIndex);
    // Because frameCount must equal the stored length, which is never negative, the copies below
    // stay inside the slice's samples.
    if (frameCount != data.slices[slice].frameCount || (!buffers[0] && frameCount > 0))
        return kRexInvalidArgument;
    std::copy_n(data.channel(slice, 0), frameCount, buffers[0]);
    if (buffers[1]) std::copy_n(data.channel(slice, data.info.channels >= 2 ? 1 : 0), frameCount, buffers[1]);
    return kRexOk;
}

QM_REX_API RexResult REXStartPreview(RexHandle handle)
{
    const RexResult admitted = library().admitOn(handle, "REXStartPreview", "");
    if (admitted != kRexOk) return admitted;
    return handle->preview.start(handle->data) ? kRexOk : kRexInvalidLoop;
}

QM_REX_API RexResult REXStopPreview(RexHandle handle)
{
    const RexResult admitted = library().admitOn(handle, "REXStopPreview", "");
    if (admitted != kRexOk) return admitted;
    return handle->preview.stop() ? kRexOk : kRexNoPreview;
}

QM_REX_API RexResult REXRenderPreviewBatch(RexHandle handle, int32_t frameCount, float* buffers[2])
{
    const RexResult admitted = library().admitOn(handle, "REXRenderPreviewBatch", std::to_string(frameCount));
    if (admitted != kRexOk) return admitted;
    // Both buffers are required here, unlike in REXRenderSlice; a frameCount of 0 passes and
    // writes nothing.
    if (frameCount < 0 || !buffers || !buffers[0] || !buffers[1]) return kRexInvalidArgument;
    handle->preview.render(handle->data, frameCount, buffers[0], buffers[1]);
    return kRexOk;
}

namespace
{

// The three functions here do not go through admit, so using the journal adds no line to it and
// needs no initialisation.
int32_t readJournal(char* text, int32_t size)
{
    return library().readJournal(text, size);
}

void clearJournal()
{
    library().clearJournal();
}

bool failNext(const char* callName)
{
    return library().planFailure(callName);
}

constexpr RexSharedJournal kJournal{readJournal, clearJournal, failNext};

} // namespace

QM_REX_API const RexSharedJournal* rexSharedJournal()
{
    return &kJournal;
}
