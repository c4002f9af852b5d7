#pragma once

#include "base/fstring.h"
#include "cm/cmobject.h"
#include "framework/services/ivalue.h"

#include <string>

namespace Quelmarsh::Binding
{

// An observable setting: a boolean here, an integer in a range, a text or a choice
// from a list in the subclasses. Two audiences listen:
//   dependents (addDependent) get change messages through the process-wide update
//   handler, deferred to the next tick by default (repeats within a tick fold into
//   one), at once with immediate on, never with notifications off;
//   one target object is told directly (updateFromObject (value, 1)) by the notifying
//   operations and around edit brackets, changed or not; the plain setters
//   (setValue, setMin, setMax ...) never tell it.
// Messages: 1 value, range, enabled state or text form changed; 2 destroyed (always
// at once, and queued messages of the value are dropped); 4 edit bracket opened or
// closed; 5 hint 32 changed.
//
// No lock: one thread at a time uses a value. Its deferred messages may be sent from
// any thread and reach the dependents on the thread that runs the update tick.
//
// The class names ("Binding::Value") differ from the names of the class records
// ("UValue"): stored archives carry the record names, so both stay as they are.
class Value : public CmObject, public IValue2, public IStringRepresentationTarget
{
public:
    QM_DECLARE_CLASS(Binding::Value, CmObject)

    enum Message : int32
    {
        kValueChanged = 1,
        kValueDestroyed = 2,
        kEditingChanged = 4,
        kHint32Changed = 5,
    };

    // The kind of value as clients read it (getType); the value itself ignores it.
    enum TypeCode : int32
    {
        kBooleanType = 1,
        kIntegerType = 2,
        kListType = 3,
    };

    // Off, enabled, type 1, tag 0, no target and no text form.
    Value();
    ~Value() override;
    Value& operator=(const Value&) = delete;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Sends a change message to the dependents: nothing with notifications off, at
    // once with immediate on, else queued once for the next tick.
    void changed(int32 message = kValueChanged) override;

    // The binary form: the value as one int32. Restoring reads it (0 when the bytes
    // run out) and always succeeds.
    bool store(FArchive* archive) override;
    bool restore(FArchive* archive) override;
    // "Value", "Min" and "Max" as integers; each restored only when present.
    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;
    const MetaClass* getMetaClass() const override { return &metaClassRecord; }
    // The same flags, tag, target and text form; no open edit bracket.
    Value* clone() const override { return new Value(*this); }

    // Owned: the value takes over the caller's reference and releases it when the
    // target is replaced or the value dies. Otherwise it holds none.
    virtual void setTarget(CmObject* target, int32 tag, bool owned);
    virtual void setTag(int32 tag) { this->tag = tag; }
    int32 getTag() override { return tag; }
    virtual void setValue(int32 value);
    virtual int32 getValue() const { return isOn(kBoolean) ? 1 : 0; }
    virtual int32 getMin() const { return 0; }
    virtual void setMin(int32) {}
    virtual int32 getMax() const { return 1; }
    virtual void setMax(int32) {}
    // Clamps into the range, or wraps around it when wrap is on.
    virtual int32 constrain(int32 value) const;
    float getNormalized() override;
    // The minimum plus the truncated share of the range.
    virtual void setNormalized(float position);
    void setEnabled(bool enabled) override;
    bool isEnabled() override { return isOn(kEnabled); }
    virtual void setNotify(bool on) { setFlagBit(kNotificationsOff, !on); }
    virtual void setImmediate(bool immediate) { setFlagBit(kImmediate, immediate); }
    // One step down or up unless the value is at that end already.
    virtual void decrement();
    virtual void increment();
    virtual void changeBy(int32 delta);
    // Takes another value's value; anything else is ignored.
    virtual void assignFrom(CmObject* object);
    virtual void toggle();
    // A plain value has no default.
    virtual bool getDefault(int32&) const { return false; }
    virtual bool setDefault(int32) { return false; }
    void setValueAndNotify(int32 value) override;
    virtual void notifyTarget();
    // Brackets nest; only the outermost pair opens and closes the edit.
    virtual void beginEdit();
    virtual void endEdit();
    virtual void setNotifyTargetOnEdit(bool on) { setFlagBit(kNotifyTargetOnEdit, on); }
    virtual bool getNotifyTargetOnEdit() const { return isOn(kNotifyTargetOnEdit); }
    virtual void setHint32(bool on);
    virtual bool getHint32() const { return isOn(kHint32); }
    virtual void setHintA(bool on) { setFlagBit(kHintA, on); }
    virtual bool getHintA() const { return isOn(kHintA); }
    virtual void setHintB(bool on) { setFlagBit(kHintB, on); }
    virtual bool getHintB() const { return isOn(kHintB); }
    virtual void setHintC(bool on) { setFlagBit(kHintC, on); }
    virtual bool getHintC() const { return isOn(kHintC); }
    virtual void setSendEditMessages(bool on) { setFlagBit(kSendEditMessages, on); }
    virtual bool getSendEditMessages() const { return isOn(kSendEditMessages); }
    virtual bool isEditing() const { return isOn(kEditing); }
    virtual void setEditing(bool editing);
    virtual bool isWrap() const { return isOn(kWrap); }
    // Only integer values wrap.
    virtual void setWrap(bool) {}
    // The text form: the outside text form when it answers, else the class's own.
    virtual void toString(String& text);
    // The text the value would show with that value; nobody is told.
    virtual void toStringForValue(int32 value, String& text);
    virtual void toStringForNormalized(float position, String& text);
    virtual void toStringLimited(String& text, int32 count);
    // The outside text form first; else exactly the translated "On" switches on and
    // every other text off.
    void fromString(const char16* text) override;
    virtual void setType(int32 type);
    virtual int32 getType() const { return static_cast<int32>((flags >> kTypeShift) & kTypeMask); }

    // The interface operations (ivalue.h).
    int32 getInt() override { return getValue(); }
    void getText128(char16* text) override;
    int32 getMinInt() override { return getMin(); }
    int32 getMaxInt() override { return getMax(); }
    // Puts a UPlugTarget around the plug; edit messages go out when the plug takes
    // edit brackets. A null plug clears the target.
    void connect(FUnknown* plug, int32 tag) override;
    float getFloat() override { return static_cast<float>(getValue()); }
    void setFloat(float value, bool notify) override;
    float getMinFloat() override { return static_cast<float>(getMin()); }
    float getMaxFloat() override { return static_cast<float>(getMax()); }
    void setMinFloat(float minimum) override;
    void setMaxFloat(float maximum) override;
    int32 getKind() override { return 0; }
    void enableNotify(bool on) override { setNotify(on); }
    void edit(bool begin) override;
    bool isInEdit() override { return isEditing(); }
    // A buffer with a size of 0 or less receives nothing.
    void getText(char16* buffer, int32* size) override;
    // Without notify the target is detached while the text is read, so it is not told.
    void setText(const char16* text, bool notify) override;
    void applyNormalized(float position, bool notify) override;
    void applyInt(int32 value, bool notify) override;
    void setMinInt(int32 minimum) override { setMin(minimum); }
    void setMaxInt(int32 maximum) override { setMax(maximum); }
    CmObject* getTarget() override { return target; }
    void setDefaultFloat(float value) override;
    bool getDefaultFloat(float& value) override;
    bool getFlag(int32 type) override;
    void setFlag(int32 type, bool on) override;
    bool resetToDefault() override;
    void setStringRepresentation(IStringRepresentation* representation) override;
    IStringRepresentation* getStringRepresentation() override { return representation; }
    virtual double getDouble() { return getFloat(); }

    // The text forms in UTF-8.
    std::string toUtf8();
    std::string toUtf8ForValue(int32 value);
    std::string toUtf8ForNormalized(float position);
    std::string toUtf8Limited(int32 count);
    // The default's place in the range; false without a default or with an empty range.
    bool getDefaultNormalized(float& position);
    // The IValue2 face without a new reference.
    IValue2* asIValue2() { return this; }
    // The IValue2 face with a reference for the caller; null for null.
    static IValue2* toIValue2(Value* value);

    static MetaClass metaClassRecord;
    // Unnamed records, by class id only: a value, and an integer value 0..1 with
    // default 0 and hint A on. Both create functions answer the IValue2 face.
    static constexpr FUID kValueClassId{0x4AE03CD6, 0xE5FA7E7E, 0xB76DDA32, 0x3E4FCB50};
    static constexpr FUID kHintedIntDefValueClassId{0x40927AAF, 0x0D6DACC8, 0xC2165FE6, 0x79FAA19C};

protected:
    enum FlagBit : uint32
    {
        kOwnsTarget = 1u << 0,
        kBoolean = 1u << 1,
        kEnabled = 1u << 2,
        kEditing = 1u << 3,
        kNotificationsOff = 1u << 4,
        kImmediate = 1u << 5,
        kNotifyTargetOnEdit = 1u << 6,
        kSendEditMessages = 1u << 7,
        kWrap = 1u << 8,
        kHint2 = 1u << 9,
        kHintA = 1u << 10,
        kHintB = 1u << 11,
        kHintC = 1u << 12,
        kHint32 = 1u << 13,
    };
    static constexpr uint32 kTypeShift = 28;
    static constexpr uint32 kTypeMask = 0xF;

    // Copies flags, tag, target and text form, each held reference taken anew.
    Value(const Value& other);

    bool isOn(FlagBit bit) const { return (flags & bit) != 0; }
    void setFlagBit(FlagBit bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
    // The outside text form's answer; false when there is none or it declined.
    bool representationToString(String& text);
    bool representationFromString(const char16* text);

private:
    // Sends "BeginEdit" or "EndEdit" to the target; true when it is a plug adapter.
    bool sendEditMessage(const char8* name);

    uint32 flags = kEnabled | (uint32(kBooleanType) << kTypeShift);
    int32 tag = 0;
    CmObject* target = nullptr;
    IStringRepresentation* representation = nullptr;
    uint32 editDepth = 0;
};

// Float to int32 as the values convert: toward zero, or to the nearest with halves
// away from zero; beyond the int32 range the nearest end, NaN 0.
int32 truncateToInt32(double value);
int32 roundToInt32(double value);

} // namespace Quelmarsh::Binding
