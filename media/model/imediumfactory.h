#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{
class IPath2;
class IStringResult;
struct FileTypeInfo;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

class IMedium;

// Makes media for paths; hosts hand their factories in with scan requests and proxy
// calls. The context value is the caller's, passed through unchanged.
class IMediumFactory : public FUnknown
{
public:
    static constexpr FUID iid{0x0B66E58F, 0x9E574260, 0xBC8EEB09, 0x2C3419D3};

    // A new medium with one reference, or null.
    virtual IMedium* createMedium(IPath2* path, void* context) = 0;
    virtual tresult reservedOperation() { return kResultOk; }
    virtual int32 getFileTypeCount() = 0;
    // 0 when the record at the index was filled.
    virtual tresult getFileTypeInfo(int32 index, FileTypeInfo* info) = 0;

protected:
    ~IMediumFactory() = default;
};

// A factory that names the file types a scan takes, as one text.
class IMediumFactoryFileTypes : public FUnknown
{
public:
    static constexpr FUID iid{0x029BB76E, 0xA4FC4571, 0x8B3007B8, 0x5E762203};

    // Hands the text to the result's 8-bit setter; 0.
    virtual tresult getScanFileTypes(IStringResult* result) = 0;

protected:
    ~IMediumFactoryFileTypes() = default;
};

} // namespace Quelmarsh::QmMedia
