#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

class IString;

// The faces through which components reach an observable value. Each operation does
// what the value class's operation of the same name does (framework/services/value.h).

// Text, integer, range, plug, enabled state and edit brackets.
class IParameter : public FUnknown
{
public:
    static constexpr FUID iid{0xFD915503, 0xFCA006E4, 0xA295C366, 0x315FCA77};

    // Fills 128 UTF-16 units: at most 127 characters and a terminating 0.
    virtual void getText128(char16* text) = 0;
    virtual void fromString(const char16* text) = 0;
    virtual int32 getInt() = 0;
    virtual void setValueAndNotify(int32 value) = 0;
    virtual int32 getMinInt() = 0;
    virtual int32 getMaxInt() = 0;
    // The plug (null clears the target) and the tag it is told with every change.
    virtual void connect(FUnknown* plug, int32 tag) = 0;
    virtual int32 getKind() = 0;
    virtual int32 getTag() = 0;
    virtual void enableNotify(bool on) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() = 0;
    virtual void edit(bool begin) = 0;
    virtual bool isInEdit() = 0;
    // With a buffer and a size: at most size - 1 characters and a 0. With a buffer and
    // a null size: the whole text and its 0. Without a buffer: the size the text needs.
    virtual void getText(char16* buffer, int32* size) = 0;
    virtual void setText(const char16* text, bool notify) = 0;
    virtual void applyInt(int32 value, bool notify) = 0;
    virtual void setMinInt(int32 minimum) = 0;
    virtual void setMaxInt(int32 maximum) = 0;

protected:
    ~IParameter() = default;
};

// Adds the float and normalized forms and the target.
class IValue : public IParameter
{
public:
    static constexpr FUID iid{0x812F7C3A, 0x5129367D, 0x66F51D40, 0x944AA86C};

    virtual float getFloat() = 0;
    virtual void setFloat(float value, bool notify) = 0;
    virtual float getMinFloat() = 0;
    virtual float getMaxFloat() = 0;
    virtual void setMinFloat(float minimum) = 0;
    virtual void setMaxFloat(float maximum) = 0;
    virtual float getNormalized() = 0;
    virtual void applyNormalized(float position, bool notify) = 0;
    // The object told of changes; no reference added.
    virtual FUnknown* getTarget() = 0;

protected:
    ~IValue() = default;
};

// Adds the default and the flags.
class IValue2 : public IValue
{
public:
    static constexpr FUID iid{0xFFA192F5, 0x57E72A8A, 0xC0A7A671, 0x7702B650};

    virtual bool resetToDefault() = 0;
    virtual void setDefaultFloat(float value) = 0;
    virtual bool getDefaultFloat(float& value) = 0;
    // Types: 1 notify target on edit, 2 hint 2, 16 wrap, 32 hint 32 (read only).
    virtual bool getFlag(int32 type) = 0;
    virtual void setFlag(int32 type, bool on) = 0;

protected:
    ~IValue2() = default;
};

// An outside object that takes over a value's text form. An answer of 0 means done;
// anything else leaves the text to the value.
class IStringRepresentation : public FUnknown
{
public:
    static constexpr FUID iid{0xAB0C9EF2, 0xA78CBC91, 0xBF2AF76C, 0x1FE29289};

    virtual int32 toString(IValue2* value, IString* result) = 0;
    virtual int32 fromString(IValue2* value, const char16* text) = 0;

protected:
    ~IStringRepresentation() = default;
};

// A value that accepts an outside text form.
class IStringRepresentationTarget : public FUnknown
{
public:
    static constexpr FUID iid{0xC52F442D, 0x249AF5D1, 0xC911C7E6, 0xC2B67819};

    // The value keeps a reference of its own; null removes the text form.
    virtual void setStringRepresentation(IStringRepresentation* representation) = 0;
    // No reference added.
    virtual IStringRepresentation* getStringRepresentation() = 0;

protected:
    ~IStringRepresentationTarget() = default;
};

// What a plug connected to a value implements. The values never call the first slot.
class IValueTarget : public FUnknown
{
public:
    static constexpr FUID iid{0x805E5272, 0x43B41A9D, 0x90407205, 0x83D2D30C};

    virtual tresult reserved() = 0;
    virtual void valueChanged(IValue2* value, int32 tag) = 0;

protected:
    ~IValueTarget() = default;
};

// Optional beside IValueTarget: the plug learns of the user's edit gestures.
class IValueEditTarget : public FUnknown
{
public:
    static constexpr FUID iid{0x5EC73AE3, 0x083F37D2, 0x6BA09B79, 0xE9F79F91};

    virtual void beginEdit(IValue2* value) = 0;
    virtual void endEdit(IValue2* value) = 0;

protected:
    ~IValueEditTarget() = default;
};

// Editing the texts of a list value.
class IStringList : public FUnknown
{
public:
    static constexpr FUID iid{0x09CAF536, 0x5B3DEEA1, 0x82EA8664, 0x6DE791C4};

    virtual void addString(const char16* text) = 0;
    // Texts up to a null pointer; a null array adds nothing.
    virtual void addStrings(const char16* const* texts) = 0;
    virtual bool setStringAt(int32 index, const char16* text) = 0;
    // Null outside the list; valid while the entry is unchanged.
    virtual const char16* getStringAt(int32 index) = 0;
    virtual void removeAllStrings() = 0;
    virtual bool removeStringAt(int32 index) = 0;
    virtual int32 getStringCount() = 0;
    virtual bool containsString(const char16* text) = 0;

protected:
    ~IStringList() = default;
};

} // namespace Quelmarsh
