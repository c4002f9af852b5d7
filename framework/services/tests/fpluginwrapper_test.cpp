/*
 * Exercises the two ways in which rules given to addPluginWrapper take effect: wrapObject picks a
 * rule by an id that the object answers, and applyPluginWrappers walks the rules of a category.
 * The rules here are plain functions that log their own name in calls, so a test can see which ran
 * and in what order. The keeping rule also leaves the instance it was handed in keptInstance, with
 * a reference the test has to release. Both globals are shared by the tests, so each test clears
 * calls before it registers rules of its own.
 */
#include "framework/services/fpluginwrapper.h"

#include "cm/cmdelegatingunknown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

// Rules stay for the whole process, so every test run makes ids and categories of
// its own.
FUID freshId()
{
    FUID id;
    id.generate();
    return id;
}

std::string freshCategory(const char* stem)
{
    char8 digits[33] = {};
    freshId().toString(digits);
    return stem + std::string(" ") + digits;
}

// An object that answers one id (with itself) beside FObject's interfaces.
class Answering : public CmObject
{
public:
    // An id that is not valid turns the extra answer off, and every query then goes to CmObject.
    explicit Answering(const FUID& answered = {}) : answered(answered) {}
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (answered.isValid() && interfaceId == answered)
        {
            addRef();
            *object = static_cast<IDependent*>(this);
            return kResultOk;
        }
        return CmObject::queryInterface(interfaceId, object);
    }
    const FUID answered;
};

std::vector<std::string> calls;
FUnknown* keptInstance = nullptr;

FUnknown* refusing(FUnknown*, FComponentDescription*, FUnknown*)
{
    calls.push_back("refusing");
    return nullptr;
}

// Answers a new object and keeps the instance with a reference of its own.
FUnknown* keeping(FUnknown* instance, FComponentDescription*, FUnknown*)
{
    calls.push_back("keeping");
    keptInstance = instance;
    // Without this reference a temporary instance would be gone before the test could look at it.
    keptInstance->addRef();
    return static_cast<FObject*>(new CmObject);
}

FUnknown* unused(FUnknown*, FComponentDescription*, FUnknown*)
{
    calls.push_back("unused");
    return nullptr;
}

TEST(PluginWrappers, WrapObjectUsesTheFirstRuleByAnAnsweredId)
{
    calls.clear();
    const FUID answeredId = freshId();
    auto* object = new Answering(answeredId);
    FUnknown* asUnknown = static_cast<FObject*>(object);
    EXPECT_EQ(wrapObject(asUnknown), nullptr);

    // Only one of these four rules may run. The first belongs to a category, the second to an id
    // the object does not answer, and the last comes after another rule for the same id.
    addPluginWrapper(freshCategory("WrapObject").c_str(), &unused);
    addPluginWrapper(freshId(), &unused);
    addPluginWrapper(answeredId, &keeping);
    addPluginWrapper(answeredId, &unused);
    FUnknown* wrapped = wrapObject(asUnknown);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(calls, std::vector<std::string>{"keeping"});

    // The rule got a temporary wrapper around the object; it ended with the call.
    ASSERT_NE(keptInstance, nullptr);
    // A delegating wrapper answers every query with its object's answer, so it is
    // told apart by its type.
    auto* temporary = dynamic_cast<CmDelegatingUnknown*>(static_cast<IDependent*>(keptInstance));
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->getInner(), asUnknown);
    EXPECT_EQ(temporary->getOwner(), nullptr);
    EXPECT_EQ(temporary->getRefCount(), 1) << "only the rule's own reference is left";
    keptInstance->release();
    keptInstance = nullptr;
    // The temporary wrapper went with the rule's reference, so only the reference from new is left
    // on the object.
    EXPECT_EQ(object->getRefCount(), 1);
    wrapped->release();
    object->release();
}

TEST(PluginWrappers, RulesOfACategoryAreTriedInOrderUntilOneAnswers)
{
    calls.clear();
    auto* object = new Answering;
    FUnknown* asUnknown = static_cast<FObject*>(object);
    // Starts as true, so that the false below must have been written by the call.
    bool applied = true;
    EXPECT_EQ(
        applyPluginWrappers(asUnknown, freshCategory("Without Rules").c_str(), nullptr, nullptr, applied),
        nullptr);
    EXPECT_FALSE(applied);

    const std::string refused = freshCategory("Refused");
    addPluginWrapper(refused.c_str(), &refusing);
    EXPECT_EQ(applyPluginWrappers(asUnknown, refused.c_str(), nullptr, nullptr, applied), nullptr);
    EXPECT_TRUE(applied) << "a rule applied, though it answered null";
    std::string otherCase = refused;
    // Only the first letter changes, from "Refused" to "refused"; the digits stay the same.
    otherCase[0] = 'r';
    EXPECT_EQ(applyPluginWrappers(asUnknown, otherCase.c_str(), nullptr, nullptr, applied), nullptr);
    EXPECT_FALSE(applied) << "categories match case-sensitively";

    calls.clear();
    const std::string kept = freshCategory("Kept");
    // The null from refusing sends the search on to keeping, whose object ends it, so the third
    // rule is not reached.
    addPluginWrapper(kept.c_str(), &refusing);
    addPluginWrapper(kept.c_str(), &keeping);
    addPluginWrapper(kept.c_str(), &unused);
    FUnknown* wrapped = applyPluginWrappers(asUnknown, kept.c_str(), nullptr, nullptr, applied);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_TRUE(applied);
    EXPECT_EQ(calls, (std::vector<std::string>{"refusing", "keeping"}));
    EXPECT_EQ(keptInstance, asUnknown) << "the instance itself is handed on";
    keptInstance->release();
    keptInstance = nullptr;
    wrapped->release();
    object->release();
}

} // namespace
} // namespace Quelmarsh
