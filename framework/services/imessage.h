#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

class CmObject;

// A named message with named values, as other components see it. Setters answer
// kResultOk; getInt and getFloat answer kResultFalse (and 0) for a missing value.
// Texts and interfaces handed out stay owned by the message.
class IMessage : public FUnknown
{
public:
    static constexpr FUID iid{0x4DA57337, 0xBB7C4E70, 0xA86FB92A, 0xDFB6DD2E};

    // The name equals the text, case-sensitive.
    virtual bool isMessage(const char8* name) = 0;
    virtual const char8* getMessageName() = 0;
    virtual void setMessageName(const char8* name) = 0;
    virtual tresult setInt(const char8* name, int64 value) = 0;
    virtual tresult getInt(const char8* name, int64& value) = 0;
    virtual tresult setFloat(const char8* name, double value) = 0;
    virtual tresult getFloat(const char8* name, double& value) = 0;
    virtual tresult setString8(const char8* name, const char8* text) = 0;
    virtual const char8* getString8(const char8* name) = 0;
    // The message takes a reference of its own; null removes the value.
    virtual tresult setInterface(const char8* name, FUnknown* unknown) = 0;
    virtual FUnknown* getInterface(const char8* name) = 0;

protected:
    ~IMessage() = default;
};

// The message with UTF-16 texts.
class IMessage2 : public IMessage
{
public:
    static constexpr FUID iid{0x23E7E6A6, 0x425C4CAF, 0xA3D60B86, 0xC37D06A4};

    virtual tresult setString16(const char8* name, const char16* text) = 0;
    virtual const char16* getString16(const char8* name) = 0;
    // The same as setString16 and getString16.
    virtual tresult setString(const char8* name, const char16* text) = 0;
    virtual const char16* getString(const char8* name) = 0;

protected:
    ~IMessage2() = default;
};

// Cm objects as message values. kind 1 adopts the caller's reference, 2 takes one of
// its own, anything else keeps an uncounted pointer; a null object removes the value.
class IObjectMessage
{
public:
    virtual ~IObjectMessage() = default;
    virtual CmObject* getObject(const char8* name) = 0;
    virtual tresult setObject(const char8* name, CmObject* object, int32 kind) = 0;
};

// An object that takes posted messages through an interface rather than as a Cm
// object's notify. The answer is not used by the messenger.
class IMessageReceiver : public FUnknown
{
public:
    static constexpr FUID iid{0x1F101833, 0xD17E4F7C, 0x91ABEDFC, 0x77A85C3F};

    virtual tresult receive(IMessage2* message) = 0;

protected:
    ~IMessageReceiver() = default;
};

} // namespace Quelmarsh
