/*
 * Pins down how Value, IntValue, IntDefValue and YesNoValue change, notify, read and write text,
 * copy and store themselves, and how UPlugTarget and CmVariant work with them. Most tests attach a
 * recording target, dependent or plug, change the value and compare what was recorded. Two paths
 * are kept apart: a target is told within the call that changes the value, while dependents get
 * numbered messages that wait for tick() unless the value is immediate. Objects on the stack are
 * reference counted too, so several tests check that the counts return to where they began.
 */
#include "framework/services/value.h"

#include "base/classfactory.h"
#include "base/iptr.h"
#include "cm/cmstring.h"
#include "cm/cmvariant.h"
#include "framework/services/intvalue.h"
#include "framework/services/tests/valuetestsupport.h"
#include "framework/services/translator.h"
#include "framework/services/uplugtarget.h"
#include "framework/services/valuetexts.h"
#include "framework/services/yesnovalue.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/fnewarchive.h"
#include "framework/streams/tests/bytevectorstream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Binding::IntDefValue;
using Binding::IntValue;
using Binding::Value;
using Binding::YesNoValue;
using Testing::ByteVectorStream;
using Testing::RecordingDependent;
using Testing::RecordingPlug;
using Testing::RecordingTarget;
using Testing::tick;
using Testing::utf8Of;

// A text form that a test switches on and off; it counts the calls.
class FixedRepresentation : public IStringRepresentation
{
public:
    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    // Only counts and never deletes, since the tests keep the form on the stack. The count shows
    // whether a value took and gave back its references.
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }
    int32 toString(IValue2*, IString* result) override
    {
        // A nonzero result means "not answered" and makes the value fall back to its own text.
        if (!answers) return 1;
        result->setText16(text.c_str());
        return 0;
    }
    int32 fromString(IValue2* value, const char16*) override
    {
        ++readCalls;
        // Sets 3 whatever the text says, so a test can tell the form's work from the value's own
        // reading of "9".
        if (answers) value->applyInt(3, false);
        return answers ? 0 : 1;
    }

    bool answers = true;
    std::u16string text = u"custom";
    int32 references = 0;
    int32 readCalls = 0;
};

//------------------------------------------------------------------------------
// Range

TEST(IntValue, ClampsOrWrapsIntoItsRangeAndTellsTheTargetOnlyWhenNotifying)
{
    struct Case
    {
        const char* what;
        bool wrap;
        int32 start;
        std::function<void(IntValue&)> operation;
        int32 expected;
        // How often the target is told during the operation; the start value is set before the
        // target is attached and does not count.
        int32 told;
    };
    // The range 0..10 holds 11 numbers, so wrapping moves by 11: 23 - 22 = 1 and -12 + 22 = 10.
    // Without wrap the result stops at the nearer end, even where 4 plus the largest int32 would
    // overflow. An increment at the end still tells the target, although the value stays 10.
    const Case cases[] = {
        {"setValue above", false, 0, [](IntValue& v) { v.setValue(12); }, 10, 0},
        {"setValue below", false, 5, [](IntValue& v) { v.setValue(-3); }, 0, 0},
        {"wrap one above", true, 5, [](IntValue& v) { v.setValueAndNotify(11); }, 0, 1},
        {"wrap one below", true, 5, [](IntValue& v) { v.setValueAndNotify(-1); }, 10, 1},
        {"wrap far above", true, 5, [](IntValue& v) { v.setValue(23); }, 1, 0},
        {"wrap far below", true, 5, [](IntValue& v) { v.setValue(-12); }, 10, 0},
        {"increment wraps", true, 10, [](IntValue& v) { v.increment(); }, 0, 1},
        {"decrement wraps", true, 0, [](IntValue& v) { v.decrement(); }, 10, 1},
        {"increment at the end", false, 10, [](IntValue& v) { v.increment(); }, 10, 1},
        {"changeBy clamps", false, 4, [](IntValue& v) { v.changeBy(100); }, 10, 1},
        {"changeBy at the int32 end", false, 4,
         [](IntValue& v) { v.changeBy(std::numeric_limits<int32>::max()); }, 10, 1},
        {"setFloat beyond int32", false, 4, [](IntValue& v) { v.setFloat(1e20f, true); }, 10, 1},
        {"applyInt quiet", false, 4, [](IntValue& v) { v.applyInt(7, false); }, 7, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        IntValue value(0, 10);
        value.setWrap(c.wrap);
        value.setValue(c.start);
        RecordingTarget target;
        value.setTarget(&target, 0, false);
        c.operation(value);
        EXPECT_EQ(value.getValue(), c.expected);
        EXPECT_EQ(target.told, c.told);
    }
}

// A plain value runs from 0 to 1 and ignores setWrap. Unlike IntValue, which tells its target even
// when an increment leaves it at the end, it stays silent there.
TEST(Value, APlainValueNeitherWrapsNorStepsPastItsEnds)
{
    Value value;
    RecordingTarget target;
    value.setTarget(&target, 0, false);
    value.setWrap(true);
    EXPECT_FALSE(value.isWrap());

    value.setValue(5);
    EXPECT_EQ(value.getValue(), 1);
    value.increment();
    EXPECT_EQ(value.getValue(), 1);
    EXPECT_EQ(target.told, 0) << "at its maximum nothing happens";

    value.decrement();
    EXPECT_EQ(value.getValue(), 0);
    EXPECT_EQ(target.told, 1);
    value.toggle();
    EXPECT_EQ(value.getValue(), 1);
    EXPECT_EQ(target.told, 2);
}

// The two ends behave differently. setMin(5) on 0..3 lifts the maximum to 5 as well, and the value
// follows. setMax(-1) leaves the minimum at 0, so the maximum lies below it and the value goes to
// -1.
TEST(IntValue, MovingOneEndCarriesTheValueAndAtMostTheOtherEnd)
{
    IntValue raised(0, 3);
    raised.setValue(2);
    raised.setMin(5);
    EXPECT_EQ(raised.getMin(), 5);
    EXPECT_EQ(raised.getMax(), 5);
    EXPECT_EQ(raised.getValue(), 5);

    IntValue lowered(0, 3);
    lowered.setMax(-1);
    EXPECT_EQ(lowered.getMin(), 0);
    EXPECT_EQ(lowered.getMax(), -1);
    EXPECT_EQ(lowered.getValue(), -1);
}

TEST(IntValue, NormalizedPositionsRoundWhereAPlainValueTruncates)
{
    IntValue number(0, 10);
    // The position is scaled by the range: 0.25 * 10 = 2.5 becomes 3 and 0.24 * 10 = 2.4 becomes
    // 2, which reads back as 2 / 10 = 0.2.
    number.setNormalized(0.25f);
    EXPECT_EQ(number.getValue(), 3) << "2.5 rounds away from zero";
    number.setNormalized(0.24f);
    EXPECT_EQ(number.getValue(), 2);
    EXPECT_FLOAT_EQ(number.getNormalized(), 0.2f);

    Value flag;
    // A plain value cuts off the fraction, so 0.9 still gives 0 and only the full 1.0 switches it
    // on.
    flag.setNormalized(0.9f);
    EXPECT_EQ(flag.getValue(), 0);
    flag.setNormalized(1.f);
    EXPECT_EQ(flag.getValue(), 1);

    // With both ends equal the span is zero; the position is then defined as 0 instead of coming
    // from a division by zero.
    IntValue empty(4, 4);
    EXPECT_EQ(empty.getNormalized(), 0.f);

    IntDefValue withDefault(0, 10, 5);
    float position = 0;
    EXPECT_TRUE(withDefault.getDefaultNormalized(position));
    EXPECT_FLOAT_EQ(position, 0.5f);
    EXPECT_FALSE(flag.getDefaultNormalized(position));
}

TEST(IntDefValue, ResetsToItsDefaultInsideAnEditBracketWhenAsked)
{
    IntDefValue value(0, 10, 4);
    RecordingTarget target;
    value.setTarget(&target, 0, false);
    value.setValue(9);
    // The default rounds like a normalized position: 6.5 is stored as 7. Neither this call nor the
    // setValue above tells the target, so the three calls counted below come from the reset alone.
    value.setDefaultFloat(6.5f);
    int32 stored = 0;
    EXPECT_TRUE(value.getDefault(stored));
    EXPECT_EQ(stored, 7);

    value.setNotifyTargetOnEdit(true);
    EXPECT_TRUE(value.resetToDefault());
    EXPECT_EQ(value.getValue(), 7);
    EXPECT_EQ(target.told, 3) << "begin, the value, end";

    Value plain;
    // A value without a default answers false and must not write to the argument; -2 would show if
    // it did.
    float untouched = -2.f;
    EXPECT_FALSE(plain.resetToDefault());
    EXPECT_FALSE(plain.getDefaultFloat(untouched));
    EXPECT_EQ(untouched, -2.f);
}

// Flags are addressed by bit number: 1 is the edit notice to the target and 16 is wrap. Number 32
// can be read through getFlag but not set through setFlag; it needs its own setter.
TEST(Value, FlagsByNumber)
{
    IntValue value(0, 5);
    value.setFlag(1, true);
    value.setFlag(2, true);
    value.setFlag(16, true);
    value.setFlag(32, true);
    EXPECT_TRUE(value.getNotifyTargetOnEdit());
    EXPECT_TRUE(value.getFlag(2));
    EXPECT_TRUE(value.isWrap());
    EXPECT_FALSE(value.getHint32()) << "hint 32 is not set by number";
    value.setHint32(true);
    EXPECT_TRUE(value.getFlag(32));
    EXPECT_FALSE(value.getFlag(4));
    EXPECT_FALSE(value.getFlag(8));

    value.setType(9);
    EXPECT_EQ(value.getType(), 9);
    EXPECT_EQ(IntValue(0, 1).getType(), 2);
    EXPECT_EQ(Value().getType(), 1);
    EXPECT_TRUE(value.getFlag(1)) << "the type leaves the flags alone";
}

//------------------------------------------------------------------------------
// Texts

TEST(IntValue, ReadsOperationsFromTheLastCharacterOfAText)
{
    struct Case
    {
        const char16* text;
        int32 expected;
    };
    // Each text meets the value 8 in the range 0..100. A trailing sign uses the number before it
    // as operand: "2*" gives 16 and "3-" gives 5. The operand may have a decimal comma, so "1,5*"
    // gives 12, while "2,5" without a sign gives 2. "0/" and a lone "-" leave 8, and text without
    // a number gives 0.
    const Case cases[] = {
        {u"2*", 16}, {u"3+", 11}, {u"3-", 5},    {u"0/", 8}, {u"4/", 2},    {u"2,5", 2},
        {u"", 0},    {u"x", 0},   {u"200", 100}, {u"-", 8},  {u"1,5*", 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(utf8Of(String(c.text)));
        IntValue value(0, 100);
        value.setValue(8);
        RecordingTarget target;
        value.setTarget(&target, 0, false);
        value.fromString(c.text);
        EXPECT_EQ(value.getValue(), c.expected);
        // The target is told once per text, also where the result equals the old value, as with
        // "0/".
        EXPECT_EQ(target.told, 1);
    }
}

TEST(Value, OnlyTheExactTranslatedOnSwitchesOn)
{
    Value value;
    value.fromString(Binding::onText());
    EXPECT_EQ(value.getValue(), 1);
    for (const char16* text : {u"on", u"On ", u"Yes", u""})
    {
        // Switched on again before each text, so the 0 below is the work of that text and not left
        // over from the one before.
        value.setValue(1);
        value.fromString(text);
        EXPECT_EQ(value.getValue(), 0) << utf8Of(String(text));
    }
    YesNoValue yesNo;
    yesNo.fromString(u"Yes");
    EXPECT_EQ(yesNo.getValue(), 0) << "a yes/no value reads text as a plain one";
    yesNo.fromString(Binding::onText());
    EXPECT_EQ(yesNo.getValue(), 1);
}

// The words are translated once per process, so the translation runs in a fresh one;
// a failed check names itself on stderr and ends the child with 1.
TEST(ValueDeathTest, TheBooleanWordsAreTranslated)
{
    // The threadsafe style starts the test program anew for the child instead of only forking, so
    // no earlier test can have fixed the English words in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = []
    {
        auto check = [](bool condition, const char* what)
        {
            if (condition) return;
            std::fprintf(stderr, "failed: %s\n", what);
            std::_Exit(1);
        };
        Translator translator;
        // Must come before the first text of a value is asked for, because the words are
        // translated once and then kept.
        Translator::exchangeGlobal(&translator);
        translator.loadFile("de", nullptr);
        translator.addString(u"On", "de", u"Ein");
        translator.addString(u"Off", "de", u"Aus");
        // "No" is left without a translation, which the last check relies on.
        translator.addString(u"Yes", "de", u"Ja");

        Value value;
        check(value.toUtf8() == "Aus", "off");
        value.fromString(u"Ein");
        check(value.getValue() == 1, "the translated word switches on");
        check(value.toUtf8() == "Ein", "on");
        value.fromString(u"On");
        check(value.getValue() == 0, "the English word switches off");
        YesNoValue yesNo;
        yesNo.setValue(1);
        check(yesNo.toUtf8() == "Ja", "yes");
        yesNo.setValue(0);
        check(yesNo.toUtf8() == "No", "an untranslated word stays English");
        // _Exit runs no destructors, so the translator on this stack stays alive for as long as it
        // is the global one. Leaving the body by a plain return would not count as an exit with
        // code 0.
        std::_Exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

TEST(Value, GetTextFitsTheTextIntoTheCallersBuffer)
{
    Value off;
    char16 buffer[8];
    // The size counts UTF-16 units with the terminator: "Off" needs 4, and with 3 only "Of" and
    // the zero fit.
    int32 size = 4;
    off.getText(buffer, &size);
    EXPECT_EQ(std::u16string(buffer), u"Off");
    size = 3;
    off.getText(buffer, &size);
    EXPECT_EQ(std::u16string(buffer), u"Of");
    // With no buffer and size 0 the call writes no text and reports the size needed, 4 for "Off".
    size = 0;
    off.getText(nullptr, &size);
    EXPECT_EQ(size, 4);
    // Without a size nothing limits the copy, so the caller's buffer must hold the whole text and
    // its terminator.
    off.getText(buffer, nullptr);
    EXPECT_EQ(std::u16string(buffer), u"Off");

    FixedRepresentation longForm;
    longForm.text = std::u16string(200, u'x');
    off.setStringRepresentation(&longForm);
    char16 fixed[130];
    // The filler makes a write past the 128 units visible: 127 letters and the terminator fill
    // indexes 0 to 127, and index 128 must keep its mark.
    std::fill(std::begin(fixed), std::end(fixed), u'#');
    off.getText128(fixed);
    EXPECT_EQ(std::u16string(fixed), std::u16string(127, u'x'));
    EXPECT_EQ(fixed[128], u'#') << "nothing beyond 128 units";
    EXPECT_EQ(off.toUtf8Limited(3), "xxx");
    // The form was declared after the value and is destroyed first. Detaching it here keeps the
    // value from releasing a form that is already gone.
    off.setStringRepresentation(nullptr);
    EXPECT_EQ(longForm.references, 0);
}

TEST(IntValue, TextForAnotherValueLeavesEverythingAsItWas)
{
    IntValue value(0, 5);
    value.setValue(2);
    RecordingTarget target;
    value.setTarget(&target, 0, false);
    RecordingDependent dependent(value);
    // Immediate, so that a message sent by mistake would be recorded without waiting for a tick.
    value.setImmediate(true);

    // The asked-for value goes through the range as usual: 7 becomes 5 in 0..5, and position 0.5
    // gives 2.5, rounded to 3. The real value stays 2.
    EXPECT_EQ(value.toUtf8ForValue(7), "5");
    EXPECT_EQ(value.toUtf8ForNormalized(0.5f), "3");
    EXPECT_EQ(value.getValue(), 2);
    EXPECT_EQ(target.told, 0);
    EXPECT_TRUE(dependent.updates.empty());
    value.setValue(4);
    EXPECT_EQ(dependent.messages(), std::vector<int32>{1}) << "notifications are back on";
}

TEST(Value, AnOutsideTextFormWinsWhileItAnswers)
{
    IntValue value(0, 10);
    FixedRepresentation form;
    RecordingDependent dependent(value);
    value.setStringRepresentation(&form);
    EXPECT_EQ(form.references, 1);
    EXPECT_EQ(value.toUtf8(), "custom");
    value.fromString(u"9");
    EXPECT_EQ(value.getValue(), 3) << "the form set the value";

    form.answers = false;
    EXPECT_EQ(value.toUtf8(), "3");
    value.fromString(u"9");
    EXPECT_EQ(value.getValue(), 9);
    // The form is asked first both times, even when it then refuses and the value reads the text
    // itself.
    EXPECT_EQ(form.readCalls, 2);
    tick();
    EXPECT_EQ(dependent.messages(), std::vector<int32>{1});

    // A clone takes its own reference to the form and gives it back when it is destroyed.
    IntValue* copy = value.clone();
    EXPECT_EQ(form.references, 2);
    copy->release();
    value.setStringRepresentation(nullptr);
    EXPECT_EQ(form.references, 0);
}

//------------------------------------------------------------------------------
// Messages

TEST(Value, RepeatsWithinOneTickReachADependentOnce)
{
    IntValue value(0, 100);
    RecordingDependent dependent(value);
    for (int32 i = 1; i <= 10; ++i)
        value.setValue(i);
    EXPECT_TRUE(dependent.updates.empty()) << "nothing before the tick";
    tick();
    ASSERT_EQ(dependent.updates.size(), 1u);
    EXPECT_EQ(dependent.updates[0].message, 1);
    // The dependent sees the value as it is at delivery, 10, and not the 1 that queued the
    // message.
    EXPECT_EQ(dependent.updates[0].value, 10);
    tick();
    EXPECT_EQ(dependent.updates.size(), 1u);

    // Turning notifications off silences the change of the value as well as that of the enabled
    // state.
    value.setNotify(false);
    value.setValue(50);
    value.setEnabled(false);
    tick();
    EXPECT_EQ(dependent.updates.size(), 1u) << "notifications off";
}

TEST(Value, ImmediateMessagesRunOnTheChangingThreadDeferredOnesOnTheTickingThread)
{
    IntValue value(0, 100);
    RecordingDependent dependent(value);

    // Joining before the records are read puts the worker's writes before the test's reads, so the
    // plain vector needs no lock.
    std::thread([&] { value.setValue(1); }).join();
    EXPECT_TRUE(dependent.updates.empty());
    tick();
    ASSERT_EQ(dependent.updates.size(), 1u);
    EXPECT_EQ(dependent.updates[0].thread, std::this_thread::get_id());

    value.setImmediate(true);
    std::thread::id worker;
    std::thread(
        [&]
        {
            worker = std::this_thread::get_id();
            value.setValue(2);
        })
        .join();
    ASSERT_EQ(dependent.updates.size(), 2u);
    EXPECT_EQ(dependent.updates[1].thread, worker);
}

TEST(Value, DestructionTellsDependentsAtOnceAndDropsQueuedMessages)
{
    auto* value = new IntValue(0, 10);
    RecordingDependent dependent(*value);
    value->setValue(3);
    // Drops the last reference, so the value is destroyed while message 1 for the 3 is still
    // queued. Dependents get message 2 at once, and the queued one is discarded.
    value->release();
    EXPECT_EQ(dependent.messages(), std::vector<int32>{2});
    tick();
    EXPECT_EQ(dependent.messages(), std::vector<int32>{2}) << "no queued message reaches the dead value";
}

// Brackets are counted. Only the outermost begin and end send message 4, and an end without a
// begin is ignored. In the same way a repeated setHint32 sends message 5 only on the first change.
TEST(Value, NestedEditBracketsOpenAndCloseOnce)
{
    Value value;
    value.setImmediate(true);
    RecordingDependent dependent(value);
    value.beginEdit();
    value.beginEdit();
    value.endEdit();
    EXPECT_TRUE(value.isEditing());
    EXPECT_EQ(dependent.messages(), std::vector<int32>{4});
    value.endEdit();
    EXPECT_FALSE(value.isEditing());
    value.endEdit();
    EXPECT_EQ(dependent.messages(), (std::vector<int32>{4, 4}));

    value.setHint32(true);
    value.setHint32(true);
    value.setEnabled(false);
    EXPECT_EQ(dependent.messages(), (std::vector<int32>{4, 4, 5, 1}));
}

TEST(Value, TheTargetHearsOfEditBracketsOnlyWhenAsked)
{
    Value value;
    auto* target = new RecordingTarget;
    // With true as the last argument the value takes over the reference from new, so the test
    // never releases the target.
    value.setTarget(target, 0, true);
    value.beginEdit();
    value.endEdit();
    EXPECT_EQ(target->told, 0);

    value.setNotifyTargetOnEdit(true);
    value.edit(true);
    value.edit(false);
    EXPECT_EQ(target->told, 2);
    EXPECT_TRUE(target->editMessages.empty());

    value.setSendEditMessages(true);
    value.beginEdit();
    value.endEdit();
    // Sending edit messages adds to the plain notice and does not replace it: the bracket yields
    // two messages and also raises told from 2 to 4.
    EXPECT_EQ(target->editMessages, (std::vector<std::string>{"BeginEdit", "EndEdit"}));
    EXPECT_EQ(target->told, 4) << "a target that is no plug adapter is still told";
}

//------------------------------------------------------------------------------
// Plugs

TEST(Value, AConnectedPlugHearsChangesWithItsTagAndEditBracketsOnce)
{
    // Declared outside the block so that it outlives the value and its adapter, and its count can
    // be checked after both are gone.
    RecordingPlug plug;
    {
        Value value;
        // connect wraps the plug in a UPlugTarget and makes that the value's target. Edit messages
        // are switched on because this plug offers the edit interface; the plug in the next test
        // does not, and there they stay off.
        value.connect(plug.unknown(), 42);
        EXPECT_TRUE(value.getSendEditMessages());
        EXPECT_EQ(plug.references, 0) << "the adapter holds no reference to the plug";
        ASSERT_NE(value.getTarget(), nullptr);
        EXPECT_TRUE(value.getTarget()->isTypeOf("UPlugTarget", true));

        value.setValueAndNotify(1);
        value.setValueAndNotify(1);
        value.setValue(0);
        // Each entry is a value and its tag. The same value sent twice arrives twice, while the
        // quiet setValue(0) does not arrive.
        EXPECT_EQ(plug.changes, (std::vector<RecordingPlug::Change>{{1, 42}, {1, 42}}));

        value.setNotifyTargetOnEdit(true);
        value.beginEdit();
        value.beginEdit();
        value.endEdit();
        value.endEdit();
        EXPECT_EQ(plug.begins, 1);
        EXPECT_EQ(plug.ends, 1);
        EXPECT_EQ(plug.changes.size(), 2u) << "the plug took the bracket instead";

        value.connect(nullptr, 0);
        EXPECT_EQ(value.getTarget(), nullptr);
    }
    EXPECT_EQ(plug.references, 0);
}

TEST(UPlugTarget, EditMessagesWithoutAnEditInterfaceAreAnsweredAndGoNowhere)
{
    RecordingPlug plug(false);
    Value value;
    value.connect(plug.unknown(), 1);
    EXPECT_FALSE(value.getSendEditMessages());

    auto* adapter = static_cast<Binding::UPlugTarget*>(value.getTarget());
    FMessage begin("BeginEdit");
    begin.setObject("Value", &value, 0);
    // The result 1 means that the adapter knows the message, not that a plug received it: a
    // bracket message gets 1 even with no edit interface behind it, and an unknown name gets 0.
    EXPECT_EQ(adapter->notify(&begin), 1);
    FMessage other("Other");
    EXPECT_EQ(adapter->notify(&other), 0);
    EXPECT_EQ(plug.begins, 0);

    RecordingPlug editing;
    Binding::UPlugTarget editAdapter(editing.unknown());
    FMessage end("EndEdit");
    EXPECT_EQ(editAdapter.notify(&end), 1) << "no value in the message";
    end.setObject("Value", &value, 0);
    editAdapter.notify(&end);
    // Two end messages were sent but one arrived, so the one without a "Value" entry never reached
    // the plug.
    EXPECT_EQ(editing.ends, 1);
    EXPECT_EQ(editing.references, 0);
}

TEST(UPlugTarget, AnswersThePlugsInterfacesFirstAndTheProbeAsItself)
{
    RecordingPlug plug;
    auto adapter = owned(new Binding::UPlugTarget(plug.unknown()));
    FUnknown* unknown = static_cast<IMessageReceiver*>(adapter.get());

    // The adapter passes interface queries to the plug first, so this is the plug's own pointer.
    // The query adds a reference to the plug, which must be released for the final count of 0.
    auto* valueTarget = queryInterfaceOf<IValueTarget>(unknown);
    EXPECT_EQ(valueTarget, static_cast<IValueTarget*>(&plug));
    valueTarget->release();

    auto* receiver = queryInterfaceOf<IMessageReceiver>(unknown);
    ASSERT_NE(receiver, nullptr);
    FMessage probe("IsPlugTarget");
    FMessage other("IsSomethingElse");
    // The receiver comes from the adapter itself. Its answer to "IsPlugTarget" lets a caller
    // recognise an adapter through the interface alone.
    EXPECT_EQ(receiver->receive(&probe), kResultTrue);
    EXPECT_EQ(receiver->receive(&other), kResultFalse);
    receiver->release();

    Binding::UPlugTarget* copy = adapter->clone();
    EXPECT_EQ(copy->getPlug(), plug.unknown());
    copy->release();
    EXPECT_EQ(plug.references, 0);
}

//------------------------------------------------------------------------------
// Interfaces, records, copies

TEST(Value, AnswersItsFacesAndItsRecords)
{
    IntValue value(0, 10);
    // The three ids must lead to one and the same pointer. Each query adds a reference, so both
    // results are released before the count is compared with 1.
    for (const FUID& id : {IParameter::iid, IValue::iid, IValue2::iid})
    {
        auto* face = queryInterfaceOf<IValue2>(value.asIValue2());
        ASSERT_NE(face, nullptr);
        void* object = nullptr;
        ASSERT_EQ(value.queryInterface(id, &object), kResultOk);
        EXPECT_EQ(object, static_cast<void*>(face));
        face->release();
        static_cast<IValue2*>(object)->release();
    }
    auto* target = queryInterfaceOf<IStringRepresentationTarget>(value.asIValue2());
    ASSERT_NE(target, nullptr);
    target->release();
    EXPECT_EQ(value.getRefCount(), 1);

    IValue2* face = Value::toIValue2(&value);
    // The maximum has to be raised first; in the old range 0..10 the 15 would be cut to 10.
    face->setMaxInt(20);
    face->applyInt(15, false);
    EXPECT_EQ(face->getInt(), 15);
    EXPECT_EQ(face->getKind(), 1);
    face->release();
    EXPECT_EQ(Value::toIValue2(nullptr), nullptr);

    struct Record
    {
        const char* name;
        const char* className;
        const char* parent;
    };
    for (const Record& record :
         {Record{"UValue", "Binding::Value", "CmObject"}, Record{"UIntValue", "Binding::IntValue", "UValue"},
          Record{"UIntDefValue", "Binding::IntDefValue", "UIntValue"}})
    {
        const MetaClass* found = ClassFactory::instance()->findClass(record.name);
        ASSERT_NE(found, nullptr) << record.name;
        EXPECT_STREQ(found->getParent()->getName(), record.parent);
        // castToObject hands on the same object without another reference, so a single release
        // ends it. Objects made by name start at 0 in the range 0..1.
        auto* created = castToObject<Value>(ClassFactory::instance()->createObject(record.name));
        ASSERT_NE(created, nullptr);
        EXPECT_STREQ(created->isA(), record.className);
        EXPECT_EQ(created->getMetaClass(), found);
        EXPECT_EQ(created->getValue(), 0);
        EXPECT_EQ(created->getMax(), 1);
        created->release();
    }
}

TEST(Value, TheUnnamedRecordsCreateTheValueFace)
{
    FUnknown* plain = ClassFactory::instance()->createObject(&Value::kValueClassId);
    auto* plainValue = castToObject<Value>(plain);
    ASSERT_NE(plainValue, nullptr);
    EXPECT_STREQ(plainValue->isA(), "Binding::Value");
    plain->release();

    FUnknown* hinted = ClassFactory::instance()->createObject(&Value::kHintedIntDefValueClassId);
    auto* hintedValue = castToObject<IntDefValue>(hinted);
    ASSERT_NE(hintedValue, nullptr);
    EXPECT_TRUE(hintedValue->getHintA());
    EXPECT_EQ(hintedValue->getMax(), 1);
    // Starts at -1 so that the 0 below shows a default was really written.
    int32 stored = -1;
    EXPECT_TRUE(hintedValue->getDefault(stored));
    EXPECT_EQ(stored, 0);
    hinted->release();
}

TEST(Value, ClonesKeepFlagsTagTargetAndFieldsButNoOpenBracket)
{
    auto* target = new RecordingTarget;
    IntDefValue value(-5, 5, 2);
    value.setTarget(target, 9, true);
    value.setValue(-4);
    value.setHintB(true);
    value.beginEdit();

    IntDefValue* copy = value.clone();
    // The clone shares the target and holds its own reference: one for the value, one for the
    // copy. Releasing the copy brings the count back to 1.
    EXPECT_EQ(target->getRefCount(), 2);
    EXPECT_STREQ(copy->isA(), "Binding::IntDefValue");
    EXPECT_EQ(copy->getValue(), -4);
    EXPECT_EQ(copy->getMin(), -5);
    int32 stored = 0;
    EXPECT_TRUE(copy->getDefault(stored));
    EXPECT_EQ(stored, 2);
    EXPECT_TRUE(copy->getHintB());
    EXPECT_EQ(copy->getTag(), 9);
    // The open bracket belongs to the original alone, so the copy needs no endEdit while the
    // original still does.
    EXPECT_FALSE(copy->isEditing());
    copy->release();
    EXPECT_EQ(target->getRefCount(), 1);
    value.endEdit();

    YesNoValue yesNo;
    yesNo.setValue(1);
    EXPECT_STREQ(yesNo.isA(), "Binding::Value");
    EXPECT_EQ(yesNo.getMetaClass(), &Value::metaClassRecord);
    // A yes/no value reports the class record of a plain Value, and its clone really is one: the
    // copy of a 1 reads as the word for "On", not "Yes".
    Value* plainCopy = yesNo.clone();
    EXPECT_EQ(plainCopy->getValue(), 1);
    EXPECT_EQ(plainCopy->toUtf8(), utf8Of(String(Binding::onText())));
    plainCopy->release();
}

TEST(Value, AssignFromTakesOnlyAnotherValuesValue)
{
    IntValue value(0, 10);
    RecordingTarget target;
    value.setTarget(&target, 0, false);
    IntValue source(0, 10);
    source.setValue(6);
    value.assignFrom(&source);
    EXPECT_EQ(value.getValue(), 6);
    // Neither a text object nor null counts as a source: the value stays 6, and the target has
    // been told only of the first assignment.
    CmString text(u"3");
    value.assignFrom(&text);
    value.assignFrom(nullptr);
    EXPECT_EQ(value.getValue(), 6);
    EXPECT_EQ(target.told, 1);
}

TEST(Value, SetTextWithoutNotifyLeavesTheTargetOut)
{
    IntValue value(0, 10);
    RecordingTarget target;
    value.setTarget(&target, 0, false);
    value.setText(u"4", false);
    EXPECT_EQ(value.getValue(), 4);
    EXPECT_EQ(target.told, 0);
    // The target is left out only while the text is read and is in place again afterwards.
    EXPECT_EQ(value.getTarget(), &target);
    value.setText(u"5", true);
    // A null text is ignored: the value stays 5 and the target is not told again.
    value.setText(nullptr, true);
    EXPECT_EQ(value.getValue(), 5);
    EXPECT_EQ(target.told, 1);
}

TEST(CmVariant, AppliesItselfThroughTheNotifyingSetters)
{
    CmString objectText(u"9");
    struct Case
    {
        const char* what;
        std::function<void(CmVariant&)> fill;
        int32 expected;
    };
    // The value starts at 5 in the range -5..10. Texts go through the same reading as fromString,
    // so "2*" gives 10 and "1+" gives 6. Fractions are cut towards zero; the negative range makes
    // this visible, since rounding -0.5 down would give -1. An empty variant sets 0 and still
    // tells the target.
    const Case cases[] = {
        {"integer", [](CmVariant& v) { v.setInt(7); }, 7},
        {"float truncated", [](CmVariant& v) { v.setFloat(3.9); }, 3},
        {"negative float", [](CmVariant& v) { v.setFloat(-0.5); }, 0},
        {"8-bit text", [](CmVariant& v) { v.setString8("2*", true); }, 10},
        {"UTF-16 text", [](CmVariant& v) { v.setString16(u"1+", false); }, 6},
        {"object text", [&](CmVariant& v) { v.setObject(static_cast<FObject*>(&objectText)); }, 9},
        {"empty", [](CmVariant&) {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        IntValue value(-5, 10);
        value.setValue(5);
        RecordingTarget target;
        value.setTarget(&target, 0, false);
        CmVariant variant;
        c.fill(variant);
        variant.applyTo(&value);
        EXPECT_EQ(value.getValue(), c.expected);
        EXPECT_EQ(target.told, 1);
    }
    CmVariant().applyTo(nullptr);
}

//------------------------------------------------------------------------------
// Stored forms

TEST(Value, TheBinaryFormIsTheValueAsOneLittleEndianInt32)
{
    ByteVectorStream stream;
    IntValue value(-10, 10);
    value.setValue(-2);
    {
        FNewArchive writer(&stream, 1, nullptr);
        EXPECT_TRUE(value.store(&writer));
    }
    // -2 is 0xFFFFFFFE as a 32-bit two's complement number, stored lowest byte first. The range is
    // not part of the form.
    EXPECT_EQ(stream.bytes, (std::vector<uint8>{0xFE, 0xFF, 0xFF, 0xFF}));

    stream.rewind();
    IntValue restored(-10, 10);
    FNewArchive reader(&stream, 0, nullptr);
    EXPECT_TRUE(restored.restore(&reader));
    EXPECT_EQ(restored.getValue(), -2);
    // The one stored number has been read, so the next restore finds no data. Setting 5 first
    // shows that it really puts 0 in place and still reports success.
    restored.setValue(5);
    EXPECT_TRUE(restored.restore(&reader)) << "past the end";
    EXPECT_EQ(restored.getValue(), 0);
}

TEST(Value, ThroughTheObjectArchiveAYesNoValueComesBackAsAPlainValue)
{
    ByteVectorStream stream;
    {
        auto* yesNo = new YesNoValue;
        yesNo->setValue(1);
        auto* number = new IntValue(0, 50);
        number->setValue(33);
        FNewArchive writer(&stream, 1, nullptr);
        EXPECT_TRUE(writer.writeObject(yesNo));
        EXPECT_TRUE(writer.writeObject(number));
        yesNo->release();
        number->release();
    }
    stream.rewind();
    FNewArchive reader(&stream, 0, nullptr);
    CmObject* first = reader.readObject(nullptr);
    CmObject* second = reader.readObject(nullptr);
    ASSERT_TRUE(first && second);
    // The archive stores the class by its record, and a yes/no value has the record of Value, so
    // its special wording is lost on the way.
    EXPECT_EQ(dynamic_cast<YesNoValue*>(first), nullptr);
    EXPECT_STREQ(first->isA(), "Binding::Value");
    EXPECT_EQ(static_cast<Value*>(first)->getValue(), 1);
    EXPECT_STREQ(second->isA(), "Binding::IntValue");
    // The stored 33 meets the new object's range 0..1 and is cut to 1. Code that needs the old
    // range has to set it and the value again.
    EXPECT_EQ(static_cast<IntValue*>(second)->getValue(), 1) << "the range is not stored: a new one is 0..1";
    first->release();
    second->release();
}

TEST(Value, TheAttributeFormHoldsValueAndRangeButNoDefault)
{
    auto attributes = owned(new FAttributes);
    IntDefValue value(-3, 30, 7);
    value.setValue(12);
    EXPECT_TRUE(value.storeAttributes(attributes));
    EXPECT_EQ(attributes->count(), 3);
    EXPECT_EQ(attributes->getIntValue("Value"), 12);
    EXPECT_EQ(attributes->getIntValue("Min"), -3);
    EXPECT_EQ(attributes->getIntValue("Max"), 30);

    // The narrow range 0..1 is deliberate: 12 survives only if the stored range is in force before
    // the value is set. The default stays this object's own 0, not the 7 of the source.
    IntDefValue restored(0, 1, 0);
    EXPECT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_EQ(restored.getValue(), 12);
    EXPECT_EQ(restored.getMin(), -3);
    EXPECT_EQ(restored.getMax(), 30);
    int32 stored = -1;
    restored.getDefault(stored);
    EXPECT_EQ(stored, 0);

    // Missing "Min" and "Max" entries leave the range as it was, and the value is then fitted into
    // that range.
    auto partial = owned(new FAttributes);
    partial->setInt("Value", 1);
    Value plain;
    EXPECT_TRUE(plain.restoreAttributes(partial));
    EXPECT_EQ(plain.getValue(), 1);
    IntValue untouched(2, 9);
    EXPECT_TRUE(untouched.restoreAttributes(partial));
    EXPECT_EQ(untouched.getMin(), 2);
    EXPECT_EQ(untouched.getValue(), 2) << "1 is clamped into 2..9";
}

} // namespace
} // namespace Quelmarsh
