#pragma once

namespace Quelmarsh::RTK
{

// A child collection that a record class declares for its reflected type. The
// reflection core only stores, lists and deletes them; the service registry's document
// model gives them their work.
class IAnyAggregate
{
public:
    virtual ~IAnyAggregate() = default;
};

} // namespace Quelmarsh::RTK
