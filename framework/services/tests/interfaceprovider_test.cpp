/*
 * Checks a table that maps interface ids to handler functions and answers queryInterface by
 * calling the listed one. Each handler writes the address of its own local marker, so the returned
 * pointer tells which handler ran. An id must be removed before another handler can take its
 * place, and an optional default handler takes the ids that aren't listed.
 */
#include "framework/services/interfaceprovider.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

const FUID kFirst{0x11111111, 0x22222222, 0x33333333, 0x44444444};
const FUID kSecond{0x55555555, 0x66666666, 0x77777777, 0x88888888};
const FUID kUnlisted{0x99999999, 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC};

// A handler that answers with a marker object and the given result.
InterfaceProvider::Handler answering(int& marker, tresult result)
{
    // The marker is captured by reference and must outlive the provider's use of the handler.
    return [&marker, result](const FUID&, void** object)
    {
        *object = &marker;
        return result;
    };
}

TEST(InterfaceProvider, TheListedHandlerAnswersItsId)
{
    InterfaceProvider provider;
    int first = 0, second = 0, replacement = 0;
    EXPECT_TRUE(provider.addInterface(kFirst, answering(first, kResultOk)));
    // The 3 is no named code: it shows that a handler's result is passed on unchanged.
    EXPECT_TRUE(provider.addInterface(kSecond, answering(second, 3)));
    EXPECT_FALSE(provider.addInterface(kFirst, answering(replacement, kResultOk)));
    EXPECT_FALSE(provider.addInterface(kUnlisted, nullptr));

    void* object = nullptr;
    EXPECT_EQ(provider.queryInterface(kFirst, &object), kResultOk);
    EXPECT_EQ(object, &first) << "the first handler stays";
    EXPECT_EQ(provider.queryInterface(kSecond, &object), 3);
    EXPECT_EQ(object, &second);

    EXPECT_TRUE(provider.removeInterface(kFirst));
    EXPECT_FALSE(provider.removeInterface(kFirst));
    EXPECT_TRUE(provider.addInterface(kFirst, answering(replacement, kResultOk)));
    EXPECT_EQ(provider.queryInterface(kFirst, &object), kResultOk);
    EXPECT_EQ(object, &replacement);
    // The count is fixed; the provider lives on the stack and is never deleted by a release.
    EXPECT_EQ(provider.addRef(), 100u);
    EXPECT_EQ(provider.release(), 100u);
}

TEST(InterfaceProvider, UnlistedIdsGoToTheDefaultHandlerIfAny)
{
    InterfaceProvider provider;
    int marker = 0;
    void* object = &marker;
    // Without a default handler the output isn't even cleared.
    EXPECT_EQ(provider.queryInterface(kUnlisted, &object), kNoInterface);
    EXPECT_EQ(object, &marker) << "left alone";

    int fallback = 0;
    provider.setDefaultHandler(answering(fallback, kResultFalse));
    EXPECT_EQ(provider.queryInterface(kUnlisted, &object), kResultFalse);
    EXPECT_EQ(object, &fallback);
}

} // namespace
} // namespace Quelmarsh
