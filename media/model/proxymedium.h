#pragma once

#include "media/model/mediumimp.h"

namespace Quelmarsh::QmMedia
{

// The medium of every query result and list entry: an attribute set and a path that
// stand for a real medium, which a medium factory makes on demand. The set is the
// proxy's own (a reference held) or, while a real medium is held, borrowed from it.
class ProxyMedium : public MediumImp, public IProxyMedium
{
public:
    // Each answers a proxy with one reference for the caller.
    // An own empty set, no path, no real medium.
    static ProxyMedium* create();
    // Takes over the caller's reference to the medium and borrows its set (none when
    // it has none); without a medium an own empty set. Then setPath.
    static ProxyMedium* createWithPath(IPath2* path, IMedium* medium);
    // Takes over the caller's reference to the set; the path is its "FilePath" object.
    static ProxyMedium* createFromAttributes(IAttributes* attributes);

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        return MediumImp::queryInterface(interfaceId, object);
    }
    uint32 addRef() override { return MediumImp::addRef(); }
    uint32 release() override { return MediumImp::release(); }

    // A path other than the held one replaces it (null only drops it); then the held
    // path goes into "FilePath" unless that attribute holds this very path already.
    void setPath(IPath2* path) override;
    IMedium* getMedium(IMediumFactory* factory, bool create, void* context) override;
    // Copies every attribute of the proxy except "FileType" and "MediaType" where the
    // new medium has them already.
    IMedium* createMedium(IMediumFactory* factory, bool copyAttributes, void* context) override;
    bool detach() override;

    IPath2* getPath() const { return path; }
    bool ownsAttributeSet() const { return ownsAttributes; }

protected:
    ProxyMedium() = default;
    ~ProxyMedium() override;

    void* findInterface(const FUID& interfaceId) override;

private:
    IMedium* medium = nullptr;
    IPath2* path = nullptr;
    bool ownsAttributes = true;
};

} // namespace Quelmarsh::QmMedia
