/*
 * Makes XML writers and parsers by interface type id; a new kind needs its own branch in create,
 * which make relies on.
 */
#include "registry/stk/xml/modulefactory.h"

#include "core/singleton.h"
#include "system/xml/makers.h"

namespace Quelmarsh::STK::XML
{

ModuleFactory& ModuleFactory::instance()
{
    return Core::Singleton<ModuleFactory>::instance();
}

IPtr<Xml::IModule> ModuleFactory::create(RTK::TypeId kind) const
{
    if (kind == RTK::typeIdOf<Xml::IWriter>()) return Xml::makeWriter().get();
    if (kind == RTK::typeIdOf<Xml::IParser>()) return Xml::makeParser().get();
    return {};
}

} // namespace Quelmarsh::STK::XML
