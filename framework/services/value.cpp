/*
 * Implements the on/off value and the behaviour that richer values build on. A change travels two
 * ways: changed tells the dependents through the update hub, usually deferred, and notifyTarget
 * calls the one target directly. setValue uses only the first way, setValueAndNotify both. Edits
 * are bracketed by beginEdit and endEdit, which count their nesting, and text conversion asks the
 * string representation before it falls back on the value's own words.
 */
#include "framework/services/value.h"

#include "base/fsingleton.h"
#include "base/iptr.h"
#include "base/updatehandler.h"
#include "cm/cmstring.h"
#include "framework/services/fmessage.h"
#include "framework/services/intvalue.h"
#include "framework/services/uplugtarget.h"
#include "framework/services/valuetexts.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"

#include <cmath>
#include <limits>

namespace Quelmarsh::Binding
{

namespace
{

FUnknown* createValue()
{
    return static_cast<FObject*>(new Value);
}

// Returns the IValue2 face, while createValue returns the object face; as FUnknown pointers the
// two need not be the same address.
FUnknown* createValueFace()
{
    return static_cast<IValue2*>(new Value);
}

FUnknown* createHintedIntDefValueFace()
{
    auto* value = new IntDefValue(0, 1, 0);
    value->setHintA(true);
    return static_cast<IValue2*>(value);
}

// A copy of the value's text form into a caller buffer of capacity units, terminated.
void copyText(const String& text, char16* buffer, int32 capacity)
{
    // Capacity must be at least 1. With 128, up to 127 units are copied and the last one is kept
    // for the terminator.
    text.copyTo16(buffer, 0, capacity - 1);
    buffer[capacity - 1] = 0;
}

// Converts the string it is given in place, so callers pass a local one. A null result becomes an
// empty string, since std::string must not be built from null.
std::string toUtf8String(String& text)
{
    text.toWideString();
    text.toMultiByte(kCP_Utf8);
    return text.text8() ? text.text8() : "";
}

} // namespace

MetaClass Value::metaClassRecord("UValue", &createValue, nullptr, &CmObject::metaClassRecord);
static MetaClass valueFaceRecord(nullptr, &createValueFace, &Value::kValueClassId);
static MetaClass hintedIntDefValueFaceRecord(nullptr, &createHintedIntDefValueFace,
                                             &Value::kHintedIntDefValueClassId);

// Cuts toward zero, 2.9 to 2 and -2.9 to -2, and holds at the int32 limits. NaN has to be caught
// first: it fails both comparisons and would reach the cast, which is undefined for it.
int32 truncateToInt32(double value)
{
    if (std::isnan(value)) return 0;
    if (value <= double(std::numeric_limits<int32>::min())) return std::numeric_limits<int32>::min();
    if (value >= double(std::numeric_limits<int32>::max())) return std::numeric_limits<int32>::max();
    return static_cast<int32>(value);
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int32 roundToInt32(double value)
{
    return truncateToInt32(std::round(value));
}

namespace
{
// Dependents register with the process-wide hub: it must exist before the first one
// does, not only once the first message goes out.
void ensureUpdateHandler()
{
    if (!Singletons::isSingletonShutdown()) UpdateHandler::instance();
}
} // namespace

Value::Value()
{
    ensureUpdateHandler();
}

// The copy shares target and representation but starts outside of any edit.
Value::Value(const Value& other)
    : CmObject(other), flags(other.flags & ~kEditing), tag(other.tag), target(other.target),
      representation(other.representation)
{
    // The ownership flag was copied too, so the copy's destructor will release the target; this
    // reference balances that. A target that is not owned stays borrowed.
    if (target && isOn(kOwnsTarget)) target->addRef();
    if (representation) representation->addRef();
    ensureUpdateHandler();
}

Value::~Value()
{
    if (representation) representation->release();
    if (target && isOn(kOwnsTarget)) target->release();
    if (Singletons::isSingletonShutdown()) return;
    if (UpdateHandler* handler = UpdateHandler::instance())
    {
        FUnknown* self = asIValue2();
        // The parts of a derived class are already gone here, so dependents may use the pointer to
        // recognise the value but can no longer reach the derived behaviour.
        handler->triggerUpdates(self, kValueDestroyed);
        // Drops changes still waiting in the hub, which would otherwise be delivered for an object
        // that no longer exists.
        handler->cancelUpdates(self);
    }
}

tresult Value::queryInterface(const FUID& interfaceId, void** object)
{
    // All three interfaces are answered with one pointer, the same one under which the value sends
    // its changes to the hub.
    if (interfaceId == IParameter::iid || interfaceId == IValue::iid || interfaceId == IValue2::iid)
    {
        addRef();
        *object = asIValue2();
        return kResultOk;
    }
    if (interfaceId == IStringRepresentationTarget::iid)
    {
        addRef();
        *object = static_cast<IStringRepresentationTarget*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

// While notifications are off a message is dropped, not kept for later. In immediate mode the
// dependents are called before this returns; otherwise the message waits until the hub delivers
// its deferred updates.
void Value::changed(int32 message)
{
    if (isOn(kNotificationsOff)) return;
    if (isOn(kImmediate))
    {
        CmObject::changed(message);
        return;
    }
    if (UpdateHandler* handler = UpdateHandler::instance()) handler->deferUpdates(asIValue2(), message);
}

bool Value::store(FArchive* archive)
{
    if (!archive) return false;
    archive->getStream()->writeInt32(getValue());
    return archive->checkStream() == 0;
}

bool Value::restore(FArchive* archive)
{
    if (!archive) return false;
    int32 stored = 0;
    // A failed read restores 0, and the call still answers true.
    if (!archive->getStream()->readInt32(stored)) stored = 0;
    setValue(stored);
    return true;
}

bool Value::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    attributes->storeValue("Value", getValue());
    attributes->storeValue("Min", getMin());
    attributes->storeValue("Max", getMax());
    return true;
}

bool Value::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    int32 stored = 0;
    // The limits come before the value, so that a setValue which looks at the range sees the
    // restored one. An attribute that is missing leaves the current setting alone.
    if (attributes->getInt32("Min", stored)) setMin(stored);
    if (attributes->getInt32("Max", stored)) setMax(stored);
    if (attributes->getInt32("Value", stored)) setValue(stored);
    return true;
}

// Adds no reference: with owned set, the value takes over the one the caller holds and releases it
// when the target is replaced or the value ends.
void Value::setTarget(CmObject* newTarget, int32 newTag, bool owned)
{
    if (target && isOn(kOwnsTarget)) target->release();
    target = newTarget;
    tag = newTag;
    setFlagBit(kOwnsTarget, newTarget && owned);
}

// Any number but 0 means on, so going from 1 to 5 is no change and sends nothing.
void Value::setValue(int32 value)
{
    const bool on = value != 0;
    if (on == isOn(kBoolean)) return;
    setFlagBit(kBoolean, on);
    changed(kValueChanged);
}

int32 Value::constrain(int32 value) const
{
    // Held in 64 bits because the span of a full int32 range, 2^32, does not fit into 32.
    const int64 minimum = getMin();
    const int64 maximum = getMax();
    if (isWrap() && minimum < maximum)
    {
        if (value >= minimum && value <= maximum) return value;
        // Around the range as often as it takes: one past an end is the other end.
        const int64 span = maximum - minimum + 1;
        // In the range 1 to 4, 6 gives 5 % 4 = 1 and so 2. For 0 the remainder is -1, since it
        // takes the sign of the dividend; adding the span makes it 3, and the result is 4.
        int64 offset = (int64(value) - minimum) % span;
        if (offset < 0) offset += span;
        return static_cast<int32>(minimum + offset);
    }
    // Raised to the minimum first, then lowered to the maximum: a range whose
    // maximum fell below its minimum yields the maximum.
    int64 result = value;
    if (result < minimum) result = minimum;
    if (result > maximum) result = maximum;
    return static_cast<int32>(result);
}

float Value::getNormalized()
{
    const int64 minimum = getMin();
    const int64 maximum = getMax();
    // An empty range would divide by zero; its position is 0.
    if (minimum == maximum) return 0.f;
    return static_cast<float>(int64(getValue()) - minimum) / static_cast<float>(maximum - minimum);
}

void Value::setNormalized(float position)
{
    const float span = static_cast<float>(int64(getMax()) - getMin());
    // The offset is truncated before the minimum is added, so positions fall toward the minimum
    // even in a negative range: in -5 to 5, 0.39 gives 3.9, then 3, then -2. Truncating the sum of
    // -1.1 would give -1.
    setValue(truncateToInt32(double(getMin()) + double(truncateToInt32(span * position))));
}

void Value::setEnabled(bool enabled)
{
    if (enabled == isOn(kEnabled)) return;
    setFlagBit(kEnabled, enabled);
    changed(kValueChanged);
}

// At the minimum nothing happens and the target is not called. Wrapping plays no part here or in
// increment.
void Value::decrement()
{
    if (getValue() > getMin()) setValueAndNotify(getValue() - 1);
}

void Value::increment()
{
    if (getValue() < getMax()) setValueAndNotify(getValue() + 1);
}

void Value::changeBy(int32 delta)
{
    // Adding as doubles avoids int32 overflow. constrain then clamps or wraps: in a wrapping range
    // 0 to 9, 8 changed by 3 gives 11 and ends at 1.
    setValueAndNotify(constrain(truncateToInt32(double(getValue()) + double(delta))));
}

void Value::assignFrom(CmObject* object)
{
    if (!object || !object->isTypeOf("Binding::Value", true)) return;
    setValueAndNotify(static_cast<Value*>(object)->getValue());
}

void Value::toggle()
{
    // Read once, so that begin and end stay paired even if the target changes the setting in
    // between.
    const bool bracket = getNotifyTargetOnEdit();
    if (bracket) beginEdit();
    setValueAndNotify(getValue() == 0 ? 1 : 0);
    if (bracket) endEdit();
}

void Value::setValueAndNotify(int32 value)
{
    setValue(value);
    notifyTarget();
}

void Value::notifyTarget()
{
    if (target) target->updateFromObject(this, kValueChanged);
}

// Needs a target. The answer tells whether the target is a plug wrapper, not whether anybody acted
// on the message.
bool Value::sendEditMessage(const char8* name)
{
    auto message = owned(new FMessage(name));
    message->setObject("Value", this, 0);
    target->notify(message);
    return target->isTypeOf("UPlugTarget", true);
}

// Only the outermost call of a nested edit has an effect. A plug wrapper hears of it by message;
// another target gets a plain update, if edits are to notify it.
void Value::beginEdit()
{
    if (editDepth++ != 0) return;
    setEditing(true);
    bool toldPlug = false;
    if (getSendEditMessages() && target) toldPlug = sendEditMessage("BeginEdit");
    if (!toldPlug && getNotifyTargetOnEdit()) notifyTarget();
}

void Value::endEdit()
{
    // An end without a begin is ignored, and inner ends merely lower the depth.
    if (editDepth == 0 || --editDepth != 0) return;
    // Cleared before the target is told, so that it finds the edit finished.
    setEditing(false);
    if (getSendEditMessages() && target && sendEditMessage("EndEdit")) return;
    if (!getNotifyTargetOnEdit()) return;
    // The target may drop the last other reference to this value.
    IPtr<IValue2> keepAlive(asIValue2());
    notifyTarget();
}

void Value::setHint32(bool on)
{
    if (on == isOn(kHint32)) return;
    setFlagBit(kHint32, on);
    changed(kHint32Changed);
}

void Value::setEditing(bool editing)
{
    if (editing == isOn(kEditing)) return;
    setFlagBit(kEditing, editing);
    changed(kEditingChanged);
}

bool Value::representationToString(String& text)
{
    if (!representation) return false;
    auto result = owned(new CmString);
    // The result goes to a string of its own, so a representation that declines leaves the
    // caller's text untouched for the fallback.
    if (representation->toString(asIValue2(), static_cast<IString*>(result.get())) != 0) return false;
    text = *result;
    return true;
}

bool Value::representationFromString(const char16* text)
{
    return representation && representation->fromString(asIValue2(), text) == 0;
}

void Value::toString(String& text)
{
    if (representationToString(text)) return;
    text.assign(isOn(kBoolean) ? onText() : offText());
}

// Borrows the value itself, so that toString with all its overrides does the formatting.
// Notifications are off during the detour and come back only if they were on before; the target
// hears nothing because setValue does not call it.
void Value::toStringForValue(int32 value, String& text)
{
    const bool notifying = !isOn(kNotificationsOff);
    if (notifying) setNotify(false);
    const int32 remembered = getValue();
    setValue(value);
    toString(text);
    setValue(remembered);
    if (notifying) setNotify(true);
}

void Value::toStringForNormalized(float position, String& text)
{
    const bool notifying = !isOn(kNotificationsOff);
    if (notifying) setNotify(false);
    const int32 remembered = getValue();
    setNormalized(position);
    toString(text);
    setValue(remembered);
    if (notifying) setNotify(true);
}

void Value::toStringLimited(String& text, int32 count)
{
    toString(text);
    // A negative count leaves the text whole.
    if (count >= 0 && count < text.length()) text.remove(count);
}

void Value::fromString(const char16* text)
{
    if (representationFromString(text)) return;
    // Whatever does not equal the "on" word turns the value off, null included.
    const bool on = text && ConstString(text).compare(ConstString(onText())) == 0;
    setValueAndNotify(on ? 1 : 0);
}

void Value::setType(int32 type)
{
    // The type is masked before it is shifted, so a number that is too large cannot spill into
    // neighbouring flags.
    flags = (flags & ~(kTypeMask << kTypeShift)) | ((uint32(type) & kTypeMask) << kTypeShift);
}

// The caller's buffer must hold 128 units; longer text is cut.
void Value::getText128(char16* text)
{
    if (!text) return;
    String form;
    toString(form);
    copyText(form, text, 128);
}

// A null plug disconnects. The new wrapper's first reference passes to the value through
// setTarget, while the edit interface is queried only to learn whether it exists.
void Value::connect(FUnknown* plug, int32 newTag)
{
    CmObject* wrapper = nullptr;
    if (plug)
    {
        wrapper = new UPlugTarget(plug);
        if (auto* editTarget = queryInterfaceOf<IValueEditTarget>(plug))
        {
            setSendEditMessages(true);
            editTarget->release();
        }
    }
    setTarget(wrapper, newTag, true);
}

void Value::setFloat(float value, bool notify)
{
    applyInt(truncateToInt32(value), notify);
}

void Value::setMinFloat(float minimum)
{
    setMin(truncateToInt32(minimum));
}

void Value::setMaxFloat(float maximum)
{
    setMax(truncateToInt32(maximum));
}

void Value::edit(bool begin)
{
    if (begin)
        beginEdit();
    else
        endEdit();
}

// Without a buffer, size receives the units needed with the terminator, 4 for a text of three.
// With a size the text is cut to fit, and a size of 0 or less writes nothing. Without a size all
// of it is copied, so the buffer must be large enough.
void Value::getText(char16* buffer, int32* size)
{
    String form;
    toString(form);
    if (!buffer)
    {
        if (size) *size = form.length() + 1;
        return;
    }
    if (!size)
        form.copyTo16(buffer);
    else if (*size > 0)
        copyText(form, buffer, *size);
}

void Value::setText(const char16* text, bool notify)
{
    if (!text) return;
    if (notify)
    {
        fromString(text);
        return;
    }
    // fromString notifies the target, so the target is set aside meanwhile. The plain assignment
    // matters, as setTarget would release an owned target. Dependents still learn of the change.
    CmObject* detached = target;
    target = nullptr;
    fromString(text);
    target = detached;
}

void Value::applyNormalized(float position, bool notify)
{
    setNormalized(position);
    if (notify) notifyTarget();
}

void Value::applyInt(int32 value, bool notify)
{
    setValue(value);
    if (notify) notifyTarget();
}

// Rounds where setFloat truncates: 2.7 becomes a default of 3 but a value of 2.
void Value::setDefaultFloat(float value)
{
    setDefault(roundToInt32(value));
}

bool Value::getDefaultFloat(float& value)
{
    int32 stored = 0;
    if (!getDefault(stored)) return false;
    value = static_cast<float>(stored);
    return true;
}

bool Value::getFlag(int32 type)
{
    switch (type)
    {
    case 1:
        return getNotifyTargetOnEdit();
    case 2:
        return isOn(kHint2);
    case 16:
        return isWrap();
    case 32:
        return getHint32();
    default:
        return false;
    }
}

void Value::setFlag(int32 type, bool on)
{
    switch (type)
    {
    case 1:
        setNotifyTargetOnEdit(on);
        break;
    case 2:
        setFlagBit(kHint2, on);
        break;
    case 16:
        setWrap(on);
        break;
    default:
        break;
    }
}

// Without a default the value stays as it is and the answer is false.
bool Value::resetToDefault()
{
    int32 stored = 0;
    if (!getDefault(stored)) return false;
    const bool bracket = getNotifyTargetOnEdit();
    if (bracket) beginEdit();
    setValueAndNotify(stored);
    if (bracket) endEdit();
    return true;
}

void Value::setStringRepresentation(IStringRepresentation* newRepresentation)
{
    // Taken before the old one is released, so that setting the same representation again cannot
    // destroy it.
    if (newRepresentation) newRepresentation->addRef();
    if (representation) representation->release();
    representation = newRepresentation;
    // The number is the same, but its text may now read differently.
    changed(kValueChanged);
}

std::string Value::toUtf8()
{
    String text;
    toString(text);
    return toUtf8String(text);
}

std::string Value::toUtf8ForValue(int32 value)
{
    String text;
    toStringForValue(value, text);
    return toUtf8String(text);
}

std::string Value::toUtf8ForNormalized(float position)
{
    String text;
    toStringForNormalized(position, text);
    return toUtf8String(text);
}

std::string Value::toUtf8Limited(int32 count)
{
    String text;
    toStringLimited(text, count);
    return toUtf8String(text);
}

bool Value::getDefaultNormalized(float& position)
{
    float stored = 0.f;
    if (!getDefaultFloat(stored)) return false;
    const int64 minimum = getMin();
    const int64 maximum = getMax();
    // An empty range has no position for the default, so this fails where getNormalized answers 0.
    if (minimum == maximum) return false;
    position = (stored - static_cast<float>(minimum)) / static_cast<float>(maximum - minimum);
    return true;
}

IValue2* Value::toIValue2(Value* value)
{
    if (!value) return nullptr;
    // This reference belongs to the caller, who must release it.
    value->addRef();
    return value->asIValue2();
}

} // namespace Quelmarsh::Binding
