#pragma once

#include "framework/services/value.h"

namespace Quelmarsh::Binding
{

// An observable integer in a range. Values outside the range are clamped, or wrapped
// around it when wrap is on. The minimum may end up above the maximum (setMax lower
// than the minimum); values then clamp to the maximum.
class IntValue : public Value
{
public:
    QM_DECLARE_CLASS(Binding::IntValue, Binding::Value)

    // The value starts at the minimum.
    IntValue(int32 minimum, int32 maximum);

    const MetaClass* getMetaClass() const override { return &metaClassRecord; }
    IntValue* clone() const override { return new IntValue(*this); }

    // Stores the constrained value; message 1 when it changed.
    void setValue(int32 value) override;
    int32 getValue() const override { return value; }
    int32 getMin() const override { return minimum; }
    // Raises the maximum (and the value) to a minimum above them.
    void setMin(int32 minimum) override;
    int32 getMax() const override { return maximum; }
    // Lowers the value to a maximum below it; the minimum stays.
    void setMax(int32 maximum) override;
    float getNormalized() override;
    // The minimum plus the rounded share of the range, halves away from zero.
    void setNormalized(float position) override;
    // Without the check at the ends: clamping or wrapping decides.
    void decrement() override { setValueAndNotify(value - 1); }
    void increment() override { setValueAndNotify(value + 1); }
    void setWrap(bool wrap) override { setFlagBit(kWrap, wrap); }
    // The value in decimal.
    void toString(String& text) override;
    // The last character picks the operation on the number read from the text (a
    // decimal comma counts as a point): "*" multiplies, "+" adds, "-" subtracts,
    // "/" divides (not by 0), anything else sets. The empty text sets 0.
    void fromString(const char16* text) override;
    int32 getKind() override { return 1; }

    static MetaClass metaClassRecord;

protected:
    IntValue(const IntValue& other) = default;

    int32 value;
    int32 minimum;
    int32 maximum;
};

// An integer value with a default that resetToDefault goes back to. The default is
// not stored.
class IntDefValue : public IntValue
{
public:
    QM_DECLARE_CLASS(Binding::IntDefValue, Binding::IntValue)

    IntDefValue(int32 minimum, int32 maximum, int32 defaultValue);

    const MetaClass* getMetaClass() const override { return &metaClassRecord; }
    IntDefValue* clone() const override { return new IntDefValue(*this); }

    bool getDefault(int32& value) const override
    {
        value = defaultValue;
        return true;
    }
    bool setDefault(int32 value) override
    {
        defaultValue = value;
        return true;
    }

    static MetaClass metaClassRecord;

protected:
    IntDefValue(const IntDefValue& other) = default;

    int32 defaultValue;
};

} // namespace Quelmarsh::Binding
