#pragma once

#include "media/content/documents/medialistvalues.h"

#include <functional>
#include <memory>

namespace Quelmarsh
{
class ILogWriter;
}

namespace Quelmarsh::QmMedia
{

class IAttributes;

// The record of an attribute id, valid during the call, or null.
using RecordLookup = std::function<IAttributeRecord*(const char8* attributeId)>;

// One rewrite of older attribute values, for both forms in which media reach the
// catalogue: the raw values of a media list with a record lookup, and the attribute
// set built from a file's metadata. Each answers whether it changed something.
// Migrations keep no state between calls.
class IAttributeMigration
{
public:
    virtual bool migrate(RawValueList& values, const RecordLookup& lookup) = 0;
    virtual bool migrate(IAttributes& attributes) = 0;
    virtual ~IAttributeMigration() = default;
};

// Runs every registered migration, in registration order, over one medium's values.
class AttributeMigrator
{
public:
    virtual ~AttributeMigrator() = default;

    // No reference added; may be null.
    virtual ILogWriter* getLogWriter() const = 0;
    // Appended; the migrator owns it from then on.
    virtual void addMigration(std::unique_ptr<IAttributeMigration> migration) = 0;
    // True when any migration answered true; every migration runs whatever the
    // earlier ones answered.
    virtual bool migrate(RawValueList& values, const RecordLookup& lookup) = 0;
    virtual bool migrate(IAttributes& attributes) = 0;
};

} // namespace Quelmarsh::QmMedia
