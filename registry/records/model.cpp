/*
 * Builds the registry's type knowledge while the model is made: value types are registered, record
 * types entered, and the XML format is set up over them.
 */
#include "registry/records/model.h"

#include "registry/records/futuretypes.h"
#include "registry/records/records.h"
#include "registry/records/values.h"
#include "registry/xml/xmlformat.h"

namespace Quelmarsh::ServiceRegistry
{

Model& Model::instance(Core::Singleton<Model>::Initializer initializer)
{
    return Core::Singleton<Model>::instance(initializer);
}

Model::Model()
{
    setup();
}

void Model::setup()
{
    registerFutureTypes();
    ServiceInfo::registerType();
    ServiceQuery::registerType();
    enterType<Object>();
    enterType<ServiceRecord>();
    enterType<Services>();
    enterType<ServicesDocument>();
    enterType<ClientRecord>();
    enterType<Clients>();
    enterType<ProcessRecord>();
    enterType<Processes>();
    enterType<ProcessesDocument>();
    setVersion("1.0");
    // Comes last because initFormat walks the types entered so far; one entered afterwards would
    // have no field table and an unknown element name.
    STK::initFormat<XML>(*this);
}

RTK::Detail::IParentPolicy<Object>& Object::parentPolicy()
{
    return Model::instance().parentPolicy();
}

} // namespace Quelmarsh::ServiceRegistry
