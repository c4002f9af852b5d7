/*
 * Checks how AnyValue compares, copies, clears and identifies the value it holds, and that a
 * builtin creator makes a default one. Comparisons pass equals() an untyped pointer to a second
 * value, directly or through holds(). Only the creator case registers the builtin types and takes
 * the repository lock.
 */
#include "core/structures/lists.h"
#include "ipc/reflection/anyvalue.h"
#include "ipc/reflection/typerepository.h"

#include <gtest/gtest.h>

#include <limits>

namespace Quelmarsh::RTK
{
namespace
{

template <class T>
bool holds(T held, T given)
{
    return AnyValue<T>(held).equals(&given);
}

TEST(AnyValue, FloatingPointComparesWithinOneUnitAtOne)
{
    // The float step above 1 is about 1.2e-7: the first value is one step away, the second about
    // eight.
    EXPECT_TRUE(holds(1.0f, 1.0000001f));
    EXPECT_FALSE(holds(1.0f, 1.000001f));
    EXPECT_TRUE(holds(0.0, 1e-16));
    EXPECT_FALSE(holds(0.0, 1e-15));
    // The tolerance is absolute: large neighbours differ.
    EXPECT_FALSE(holds(1e6, std::nextafter(1e6, 2e6)));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    AnyValue<float> holdsNan(nan);
    // NaN differs even from itself, so a shortcut that compares addresses would fail here.
    EXPECT_FALSE(holdsNan.equals(holdsNan.data()));
    EXPECT_FALSE(holds(0.0f, nan));
}

TEST(AnyValue, PointersCompareAsPointersAndViewsByTheirBytes)
{
    const char first[] = "text";
    const char second[] = "text";
    // Two arrays with the same text have different addresses.
    EXPECT_FALSE(holds<const char*>(first, second));
    EXPECT_TRUE(holds<const char*>(first, first));

    AnyValue<Core::StringView> fresh;
    const auto* view = static_cast<const Core::StringView*>(fresh.data());
    EXPECT_EQ(nullptr, view->data());
    EXPECT_EQ(0u, view->size());
    const Core::StringView emptyElsewhere(first, 0);
    // There are no bytes on either side, so the null and non-null data pointers do not matter.
    EXPECT_TRUE(fresh.equals(&emptyElsewhere));
    EXPECT_TRUE(holds(Core::StringView(first), Core::StringView(second)));
    EXPECT_FALSE(holds(Core::StringView(first), Core::StringView(first, 3)));
}

TEST(AnyValue, ClonesAreIndependentAndClearRestoresTheDefault)
{
    AnyValue<Core::String> text(Core::String("kept"));
    std::unique_ptr<IAnyValue> copy = text.clone();
    const Core::String same("kept");
    EXPECT_TRUE(copy->equals(&same));
    copy->clear();
    EXPECT_EQ("kept", *static_cast<const Core::String*>(text.data()));
    EXPECT_EQ("", *static_cast<const Core::String*>(copy->data()));

    AnyValue<Structures::StringList> list(Structures::StringList{"a", "b"});
    // Assigning from its own storage must not empty the list before it is copied.
    list.assign(list.data());
    const Structures::StringList expected{"a", "b"};
    EXPECT_TRUE(list.equals(&expected));
    const Structures::StringList longer{"a", "b", "c"};
    EXPECT_FALSE(list.equals(&longer));
}

TEST(AnyValue, VoidHoldsNothingAndEqualsEverything)
{
    AnyValue<void> nothing;
    EXPECT_EQ(nullptr, nothing.data());
    EXPECT_TRUE(nothing.equals(nullptr));
    EXPECT_EQ(typeIdOf<void>(), nothing.clone()->typeId());
}

struct NeverRegistered
{
    bool operator==(const NeverRegistered&) const = default;
};

TEST(AnyValue, TypeIdFixesTheIdOfAnUnregisteredType)
{
    // Asking for the id is enough to give the type one, but does not register it.
    const TypeId id = AnyValue<NeverRegistered>().typeId();
    EXPECT_NE(0u, id);
    EXPECT_EQ(id, typeIdVariable<NeverRegistered>().load());
    EXPECT_TRUE(TypeRepository::isUnregistered(id));
}

TEST(ValueCreator, TheBuiltinCreatorsMakeDefaults)
{
    TypeRepository::registerBuiltinTypes();
    auto guard = TypeRepository::lock();
    const TypeEntry* entry = TypeRepository::entry(typeIdOf<double>());
    // A fatal check, because the next lines go through the pointer.
    ASSERT_NE(nullptr, entry);
    ASSERT_NE(nullptr, entry->creator);
    std::unique_ptr<IAnyValue> value = entry->creator->create();
    EXPECT_EQ(typeIdOf<double>(), value->typeId());
    EXPECT_EQ(0.0, *static_cast<const double*>(value->data()));
}

} // namespace
} // namespace Quelmarsh::RTK
