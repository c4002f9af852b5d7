/*
 * Counts how often a progress value calls the process-wide progress callback, with a fixture that
 * installs a counting function before each test and puts the former callback back afterwards.
 */
#include "framework/services/progressintvalue.h"

#include "framework/services/progresscallback.h"
#include "framework/services/tests/valuetestsupport.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

int32 progressCalls = 0;

int32 countCall()
{
    return ++progressCalls;
}

// Sets the counting callback for one test and puts the previous one back.
class ProgressIntValueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        progressCalls = 0;
        setProgressCallback(&countCall);
    }
    void TearDown() override { setProgressCallback(saved); }

    // Initialised while the fixture is constructed, so before SetUp installs countCall; read any
    // later, it would hold the counter itself.
    ProgressCallback saved = getProgressCallback();
};

TEST_F(ProgressIntValueTest, EverySetValueCallsTheCallbackChangedOrNot)
{
    ProgressIntValue* value = createProgressValue();
    EXPECT_EQ(value->getMin(), 0);
    EXPECT_EQ(value->getMax(), 1);
    EXPECT_EQ(value->getValue(), 0);
    Testing::RecordingDependent dependent(*value);

    value->setValue(0);
    EXPECT_EQ(progressCalls, 1) << "the value it already holds";
    value->setValue(1);
    EXPECT_EQ(progressCalls, 2);
    // 5 lies above the maximum of 1, so the value stays 1, yet the callback runs a third time.
    value->setValueAndNotify(5);
    EXPECT_EQ(progressCalls, 3);
    EXPECT_EQ(value->getValue(), 1);
    Testing::tick();
    // Three set calls lead to one message, and just one of them, 0 to 1, changed the value.
    EXPECT_EQ(dependent.messages(), (std::vector<int32>{Binding::Value::kValueChanged}));
    value->release();
}

TEST_F(ProgressIntValueTest, NamesItselfButIsStoredAsAnIntegerValue)
{
    ProgressIntValue* value = createProgressValue();
    value->setMax(40);
    value->setValue(30);
    EXPECT_STREQ(value->isA(), "ProgressIntValue");
    for (const char* name :
         {"ProgressIntValue", "Binding::IntValue", "Binding::Value", "CmObject", "FObject"})
        EXPECT_TRUE(value->isTypeOf(name)) << name;
    EXPECT_STREQ(value->getMetaClass()->getName(), "UIntValue");

    ProgressIntValue* copy = value->clone();
    EXPECT_EQ(copy->getValue(), 30);
    EXPECT_EQ(copy->getMax(), 40);
    copy->setValue(2);
    // setValue(30) was the first call and this is the second, so setMax and clone add none.
    EXPECT_EQ(progressCalls, 2) << "a clone reports too";
    copy->release();
    value->release();
}

} // namespace
} // namespace Quelmarsh
