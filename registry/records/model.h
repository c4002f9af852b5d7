#pragma once

#include "core/singleton.h"
#include "registry/dtk/domainmodel.h"
#include "registry/records/object.h"

namespace Quelmarsh::ServiceRegistry
{

// The registry's domain model: registers every registry type once, makes records by
// reflected type and owns the parent policy all holders report to. One per process,
// made on the first request and kept until exit.
class Model final : public DTK::DomainModel<Object>
{
public:
    // The model; the first request's initialiser runs once, after the model is set up.
    static Model& instance(Core::Singleton<Model>::Initializer initializer = nullptr);

private:
    friend class Core::Singleton<Model>;
    Model();

    void setup();
};

} // namespace Quelmarsh::ServiceRegistry
