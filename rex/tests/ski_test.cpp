/*
 * Follows the reference count of a class built on ImplementsImpl through its last release, by
 * recording what the hook and the destructor each see.
 */
#include "rex/ski.h"

#include <gtest/gtest.h>

namespace Quelmarsh::SkiTests
{
namespace
{

class IProbe : public FUnknown
{
public:
    static constexpr FUID iid{0x7E1D3C55, 0x2A9B4F60, 0x8C37D1E4, 0x5B0F9A21};

protected:
    ~IProbe() = default;
};

int32 countBeforeDestruction = 0;
int32 countWhileDestroyed = 0;

class Probe final : public SKI::ImplementsImpl<SKI::Detail::QueryInterfaceEnd<SKI::Detail::RefCounted>,
                                               SKI::Directly<IProbe>, SKI::Indirectly<>>
{
public:
    // The base class that holds the count is destroyed after this body, so the count can still be
    // read here.
    ~Probe() override { countWhileDestroyed = referenceCount(); }
    void beforeDestruction() override { countBeforeDestruction = referenceCount(); }
};

TEST(SkiTemplates, TheLastReleaseRunsTheHookThenMarksTheCountWhileDestroying)
{
    auto* probe = new Probe;
    IProbe* view = probe;
    EXPECT_EQ(2u, view->addRef());
    EXPECT_EQ(1u, view->release());
    countWhileDestroyed = 0;
    EXPECT_EQ(0u, view->release());
    // The hook sees 0 and the destructor -1000, because the mark is set between them.
    EXPECT_EQ(0, countBeforeDestruction);
    EXPECT_EQ(-1000, countWhileDestroyed);
}

} // namespace
} // namespace Quelmarsh::SkiTests
