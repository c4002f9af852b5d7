#include "core/fnv1a.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Core
{

// The published FNV-1a 64 values.
static_assert(fnv1a64("") == 0xcbf29ce484222325ull);
static_assert(fnv1a64("a") == 0xaf63dc4c8601ec8cull);
static_assert(fnv1a64("foobar") == 0x85944171f73967e8ull);

TEST(Fnv1a64, GoesOnFromAGivenHash)
{
    EXPECT_EQ(fnv1a64("bar", fnv1a64("foo")), fnv1a64("foobar"));
    EXPECT_EQ(fnv1a64("", fnv1a64("foo")), fnv1a64("foo"));
    // Bytes above 0x7f count as unsigned bytes, a NUL as a byte.
    using namespace std::string_view_literals;
    EXPECT_EQ(fnv1a64("\xff\x00"sv, fnv1a64("\x80"sv)), fnv1a64("\x80\xff\x00"sv));
    EXPECT_NE(fnv1a64("\x00"sv), fnv1a64(""sv));
}

} // namespace Quelmarsh::Core
