#pragma once

#include "base/funknownimpl.h"
#include "media/model/imediumfactory.h"

#include <string>

namespace Quelmarsh
{
class String;
}

namespace Quelmarsh::QmMedia
{

// The factory a scan carries when a client named the file types to scan: it makes no
// media and offers no file-type records, only the scan-file-types text it was given
// (UTF-8). The text never changes, so scanner threads may share the object.
class ScanFileTypesMediumFactoryDummy
    : public FUnknownImpl::ImplementsImpl<IMediumFactory, IMediumFactoryFileTypes>
{
public:
    explicit ScanFileTypesMediumFactoryDummy(std::string scanFileTypes)
        : scanFileTypes(std::move(scanFileTypes))
    {
    }
    explicit ScanFileTypesMediumFactoryDummy(const char8* scanFileTypes)
        : ScanFileTypesMediumFactoryDummy(std::string(scanFileTypes ? scanFileTypes : ""))
    {
    }
    // UTF-16 text in UTF-8 (empty when it cannot be converted); 8-bit text byte for byte.
    explicit ScanFileTypesMediumFactoryDummy(const String& scanFileTypes);

    IMedium* createMedium(IPath2*, void*) override { return nullptr; }
    int32 getFileTypeCount() override { return 0; }
    tresult getFileTypeInfo(int32, FileTypeInfo*) override { return kResultFalse; }
    tresult getScanFileTypes(IStringResult* result) override;

    const std::string& getText() const { return scanFileTypes; }

private:
    const std::string scanFileTypes;
};

} // namespace Quelmarsh::QmMedia
