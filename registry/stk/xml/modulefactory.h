#pragma once

#include "base/iptr.h"
#include "ipc/reflection/typerepository.h"
#include "system/xml/imodule.h"
#include "system/xml/iparser.h"
#include "system/xml/iwriter.h"

namespace Quelmarsh::STK::XML
{

// Where the formats get their XML writers and parsers: each kind is known under the
// process-wide type id of its interface. One per process; it holds no state.
class ModuleFactory
{
public:
    static ModuleFactory& instance();

    // A new object of the kind, with one reference for the caller; null for an id that
    // names no kind.
    IPtr<Xml::IModule> create(RTK::TypeId kind) const;

    template <class I>
    IPtr<I> make() const
    {
        return owned(static_cast<I*>(create(RTK::typeIdOf<I>()).take()));
    }
};

} // namespace Quelmarsh::STK::XML
