#pragma once

#include "base/fstring.h"
#include "media/content/documents/attributemigration.h"

namespace Quelmarsh::QmMedia
{

// Writes a text under an attribute id into a raw value list. The id needs a record
// from the lookup, else nothing changes and the answer is false. A value that is
// not there yet is appended with that record and with the declaration and value
// flags of the template value; without a template nothing is appended (false).
// Raw lists hold UTF-8, so a UTF-16 text is stored converted.
bool setRawValue(RawValueList& values, const char8* attributeId, const String& text,
                 const RecordLookup& lookup, const AttrRaw* templateValue);

// One medium's values as a migration reads and writes them, whatever their form.
class MigrationValues
{
public:
    virtual ~MigrationValues() = default;

    // A copy of the value when it is present: there and not empty.
    virtual bool read(const char8* attributeId, FVariant& value) = 0;
    // The text under the id; false when the write failed.
    virtual bool write(const char8* attributeId, const String& text) = 0;
    virtual bool isAttributeSet() const = 0;

    bool isPresent(const char8* attributeId)
    {
        FVariant ignored;
        return read(attributeId, ignored);
    }
};

// An attribute set; texts are written in their own width with value flags 0.
class AttributeSetValues final : public MigrationValues
{
public:
    explicit AttributeSetValues(IAttributes& attributes) : attributes(attributes) {}

    bool read(const char8* attributeId, FVariant& value) override;
    bool write(const char8* attributeId, const String& text) override;
    bool isAttributeSet() const override { return true; }

private:
    IAttributes& attributes;
};

// A raw value list; new values copy the template value named at construction.
class RawListValues final : public MigrationValues
{
public:
    RawListValues(RawValueList& values, const RecordLookup& lookup, const char8* templateId)
        : values(values), lookup(lookup), templateId(templateId)
    {
    }

    bool read(const char8* attributeId, FVariant& value) override;
    bool write(const char8* attributeId, const String& text) override;
    bool isAttributeSet() const override { return false; }

private:
    RawValueList& values;
    const RecordLookup& lookup;
    const char8* templateId;
};

// A migration written once over MigrationValues; templateId names the raw value whose
// declaration and flags new raw values copy.
class ValuesMigration : public IAttributeMigration
{
public:
    bool migrate(RawValueList& values, const RecordLookup& lookup) final;
    bool migrate(IAttributes& attributes) final;

protected:
    explicit ValuesMigration(const char8* templateId) : templateId(templateId) {}
    virtual bool migrateValues(MigrationValues& values) = 0;

private:
    const char8* templateId;
};

} // namespace Quelmarsh::QmMedia
