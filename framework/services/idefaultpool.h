#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// The settings pool as components see it: values addressed by group name and key
// (8-bit texts), in groups of version 0. The slot order is fixed. Setters answer
// kResultOk, or kResultFalse when no group can be had; getters with an out value
// answer kResultFalse and leave it alone when the group or key is missing; the text
// getters answer null then and point into the pool otherwise.
class IDefaultPool : public FUnknown
{
public:
    static constexpr FUID iid{0x08E615DC, 0xD3F847AC, 0xBDA39437, 0xDE26A143};

    virtual tresult setInt(const char8* group, const char8* key, int32 value) = 0;
    virtual tresult getInt(const char8* group, const char8* key, int32& value) = 0;
    virtual tresult setFloat(const char8* group, const char8* key, double value) = 0;
    virtual tresult getFloat(const char8* group, const char8* key, double& value) = 0;
    virtual tresult setString8(const char8* group, const char8* key, const char8* text) = 0;
    virtual const char8* getString8(const char8* group, const char8* key) = 0;

protected:
    ~IDefaultPool() = default;
};

// Adds objects: the group adopts the caller's reference; null removes the key. The
// object answered carries no added reference.
class IDefaultPool2 : public IDefaultPool
{
public:
    static constexpr FUID iid{0x6D586701, 0x6D2348BC, 0xBD72DBF2, 0xC5B0A7BB};

    virtual tresult setObject(const char8* group, const char8* key, FUnknown* object) = 0;
    virtual FUnknown* getObject(const char8* group, const char8* key) = 0;

protected:
    ~IDefaultPool2() = default;
};

// Adds UTF-16 texts; setString and getString are the same as the 16 forms.
class IDefaultPool3 : public IDefaultPool2
{
public:
    static constexpr FUID iid{0x570D7662, 0x969A4E48, 0xB6ADFA67, 0x1672C2C1};

    virtual tresult setString16(const char8* group, const char8* key, const char16* text) = 0;
    virtual const char16* getString16(const char8* group, const char8* key) = 0;
    virtual tresult setString(const char8* group, const char8* key, const char16* text) = 0;
    virtual const char16* getString(const char8* group, const char8* key) = 0;

protected:
    ~IDefaultPool3() = default;
};

// A settings pool of a component's own, kept in one XML attribute file in the
// application's preferences folder. Both answer kResultOk or kResultFalse.
class IPlugDefaults : public FUnknown
{
public:
    static constexpr FUID iid{0xDA78B1F4, 0x38F047DC, 0x88B06678, 0x96F69C3D};

    // The file name without extension; the root element's name.
    virtual tresult load(const char16* fileName, const char8* rootName) = 0;
    virtual tresult save(const char16* fileName, const char8* rootName) = 0;

protected:
    ~IPlugDefaults() = default;
};

} // namespace Quelmarsh
