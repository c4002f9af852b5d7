#pragma once

#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/imediumfactory.h"
#include "media/model/stdmedium.h"

#include <string>

namespace Quelmarsh::QmMedia::Testing
{

// A plain medium that tells what its count read while it was deleted and how often
// its last-release hook ran.
class RecordingMedium : public StdMedium
{
public:
    struct Trace
    {
        int32 finalReleases = 0;
        int32 countInDestructor = 0;
        bool destroyed = false;
    };

    explicit RecordingMedium(Trace* trace = nullptr) : trace(trace) {}
    ~RecordingMedium() override
    {
        if (!trace) return;
        trace->countInDestructor = referenceCount();
        trace->destroyed = true;
    }

protected:
    void onFinalRelease() override
    {
        if (trace) ++trace->finalReleases;
    }

private:
    Trace* trace;
};

// A host's medium factory: makes a RecordingMedium whose set holds the preset
// attributes, and counts its calls.
class RecordingFactory : public FUnknownImpl::ImplementsImpl<IMediumFactory>
{
public:
    IMedium* createMedium(IPath2* path, void* context) override
    {
        ++calls;
        lastPath = path;
        lastContext = context;
        if (refuse) return nullptr;
        auto* medium = new RecordingMedium;
        if (preset) preset(*medium->getAttributes());
        return medium;
    }
    int32 getFileTypeCount() override { return 0; }
    tresult getFileTypeInfo(int32, FileTypeInfo*) override { return kResultFalse; }

    int32 calls = 0;
    IPath2* lastPath = nullptr;
    void* lastContext = nullptr;
    bool refuse = false;
    void (*preset)(IAttributes&) = nullptr;
};

inline IPtr<FNPath> pathOf(const char16* text, uint16 kind = kPathFile)
{
    return owned(FNPath::fromNativePath(text, kind));
}

} // namespace Quelmarsh::QmMedia::Testing
