#pragma once

#include "framework/services/hostinterfaces.h"

namespace Quelmarsh
{

// The host's comparer: one stateless object for the whole run, usable from any
// thread, not reference counted.
class UComparer final : public IComparer
{
public:
    static UComparer& instance();

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    // Cm objects are the same object by address; anything else by its FUnknown
    // identity (a null b counts as the same only for a null or identity-less a).
    int32 isEqual(FUnknown* a, FUnknown* b) override;
    // The order of two Cm objects by their own compare.
    int32 compare(FUnknown* a, FUnknown* b, int32* result) override;

private:
    UComparer() = default;
    ~UComparer() = default;
};

} // namespace Quelmarsh
