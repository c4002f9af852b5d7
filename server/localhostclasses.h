#pragma once

#include "framework/services/localhostclasses.h"

#include <atomic>

namespace Quelmarsh::Zentrome
{
struct BackendContext;
}

namespace Quelmarsh::QmMedia
{

// The host classes the backend gives the media service: the IRpnFilterStack id makes
// a filter stack of the media-library module, through the backend's set-up record;
// every other id goes to the class factory, as for any host. One instance for the
// process, made on first use.
class LocalHostClasses final : public ::Quelmarsh::LocalHostClasses
{
public:
    QM_DECLARE_CLASS(LocalHostClasses, ::Quelmarsh::LocalHostClasses)

    // No reference added.
    static LocalHostClasses& instance();

    // Set once by the backend's set-up; the record must outlive every later request.
    void setBackendContext(const Zentrome::BackendContext* context);

    // The filter-stack id answers 1 and none while there is no record, or the record
    // makes no stack.
    tresult createInstance(const FUID& classId, void** object) override;

private:
    std::atomic<const Zentrome::BackendContext*> backendContext{nullptr};
};

} // namespace Quelmarsh::QmMedia
