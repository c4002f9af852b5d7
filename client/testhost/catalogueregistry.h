#pragma once

#include "base/funknownimpl.h"
#include "media/model/imediumfactory.h"

#include <atomic>

namespace Quelmarsh::QmMedia
{
class IMedium;
}

namespace Quelmarsh::TestHost
{

// The media registry of a host that edits the catalogue only: it makes no medium that
// could write a file, so an edited medium commits itself (writing nothing) and goes to
// the server's database. It knows no file types. The context a target creation gets
// is the caller's retry flag: it is cleared, as asking again would not help.
class CatalogueRegistry final : public FUnknownImpl::ImplementsImpl<QmMedia::IMediumFactory>
{
public:
    CatalogueRegistry() = default;

    QmMedia::IMedium* createMedium(IPath2* path, void* retryFlag) override;
    int32 getFileTypeCount() override { return 0; }
    tresult getFileTypeInfo(int32 index, FileTypeInfo* info) override;

    // How often a medium was asked for.
    int32 creationRequests() const { return requests.load(); }

private:
    std::atomic<int32> requests{0};
};

} // namespace Quelmarsh::TestHost
