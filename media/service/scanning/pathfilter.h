#pragma once

#include "base/fobject.h"
#include "base/fstring.h"
#include "media/model/ipathfilter.h"

#include <string_view>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{

// Accepts the paths whose names end with one of its suffixes ("." and an extension),
// compared without regard to case; with no suffix it accepts nothing. Filled once
// before it is handed to a request, read-only afterwards, so scanner threads may share
// it.
class PathFilter : public FObject, public IPathFilter
{
public:
    QM_DECLARE_CLASS(PathFilter, FObject)

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    // Adds "." and the extension (UTF-8).
    void addExtension(std::string_view extension);
    bool accept(IPath* path) override;
    bool acceptsName(const ConstString& name) const;

    const std::vector<String>& getSuffixes() const { return suffixes; }

private:
    std::vector<String> suffixes;
};

} // namespace Quelmarsh::QmMedia::MediaService
