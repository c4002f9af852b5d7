#pragma once

#include "base/funknownimpl.h"
#include "media/service/servicecomponentobservers.h"

namespace Quelmarsh::QmMedia::MediaService
{

// Writes the current scan state into the "FileScanState" attribute of the folder
// media that a database hands over while it converts its media table. Media of other
// types, and every medium while the scan states are not available, stay as they are.
// One instance per process, never released.
class PDatabaseScanStatesInjector final : public FUnknownImpl::ImplementsImpl<IDataBaseObserver>
{
public:
    static PDatabaseScanStatesInjector& instance();

    void onDataBaseServiceTask(IMedium* medium) override;

private:
    PDatabaseScanStatesInjector() = default;
    ~PDatabaseScanStatesInjector() override = default;
};

} // namespace Quelmarsh::QmMedia::MediaService
