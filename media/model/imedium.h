#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{
class IPath2;
}

namespace Quelmarsh::QmMedia
{

class IAttributes;
class IMediumFactory;

// One item of the media library, described by its attribute set.
class IMedium : public FUnknown
{
public:
    static constexpr FUID iid{0x06B8B3E9, 0xB57847D6, 0x9BB38F2D, 0x664899AD};

    // The medium's set, or null; no reference added.
    virtual IAttributes* getAttributes() = 0;
    // Kept for hosts; every medium here answers true, 0 and true.
    virtual bool reservedQuery1() = 0;
    virtual int32 reservedQuery2() = 0;
    virtual bool reservedQuery3() = 0;

protected:
    ~IMedium() = default;
};

// A medium that stands for another through an attribute set and a path, and makes the
// real medium on demand through the caller's medium factory. The context value goes
// to the factory unchanged.
class IProxyMedium : public FUnknown
{
public:
    static constexpr FUID iid{0x99AB849E, 0xFFEF4A64, 0xB78E4DAD, 0xB61A630E};

    virtual void setPath(IPath2* path) = 0;
    // The real medium, made first when create is set and there is none; no reference
    // added for the caller.
    virtual IMedium* getMedium(IMediumFactory* factory, bool create, void* context) = 0;
    // A new medium with one reference for the caller.
    virtual IMedium* createMedium(IMediumFactory* factory, bool copyAttributes, void* context) = 0;
    // Lets go of the real medium, keeping a copy of its attributes.
    virtual bool detach() = 0;

protected:
    ~IProxyMedium() = default;
};

} // namespace Quelmarsh::QmMedia
