#pragma once

#include "base/fobject.h"
#include "base/fstring.h"
#include "media/model/ipathfilter.h"
#include "media/service/scanning/scanfiletypes.h"

#include <string_view>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{

// Accepts the paths whose names end with one of its suffixes ("." and an extension),
// compared without regard to case; with no suffix it accepts nothing. A filter built
// from a scan-file-types text also keeps the text's extension types, so the folders
// below the first one that a request reads type their files alike. Filled once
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
    void setTypes(ExtensionTypeMap extensionTypes) { types = std::move(extensionTypes); }
    const ExtensionTypeMap& getTypes() const { return types; }

private:
    std::vector<String> suffixes;
    ExtensionTypeMap types;
};

} // namespace Quelmarsh::QmMedia::MediaService
