#pragma once

#include "media/model/scanrequest.h"
#include "media/service/scanning/serviceworkitem.h"

namespace Quelmarsh::QmMedia
{
class VarnholdAccess;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::QmMedia::MediaService
{

// A value collection queued on a client's collect thread: it waits until the user
// content may be read, then collects from the set of databases into its receiver.
class CollectWorkBase : public ServiceWorkItem
{
public:
    explicit CollectWorkBase(const CollectRequest& request);
    ~CollectWorkBase() override;

    void performThreadWork(void* data) override;
    const char8* getName() override { return "CollectWorkBase"; }

    const CollectRequest& getRequest() const { return request; }

private:
    void collect();
    // The raw collection of the set of databases into the receiver.
    void collectFromDatabases(VarnholdAccess& access);

    CollectRequest request;
};

} // namespace Quelmarsh::QmMedia::MediaService
