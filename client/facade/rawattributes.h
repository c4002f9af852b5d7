#pragma once

#include "base/iptr.h"
#include "media/model/io/imediumwriteaccessor.h"

#include <string>
#include <vector>

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::QmMedia
{
class IAttributes;
class IVarnholdAttributeRecords;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::Obrinet
{

// The walk over a medium's attributes that packs them for a medium update. Every
// attribute, by index, adds its id to the column text ("Err_Idx_<index>" when it has
// none); it is offered to the packer under that column only when the records know the
// id with a converter and the type allows: text when the value is a text, integer,
// yes/no and real number always, an object when its converter makes a text of it. A
// url is never offered: its path object, the last one met, travels apart, whether the
// url's record has a converter or not.
// The records are asked for every id, so a facade fetches those it has not met yet:
// the server rewrites the whole row from an update, and a value left out would be lost.
class RawAttributesAccessor final : public MediaIO::MediumSerializer::IMediumWriteAccessor
{
public:
    RawAttributesAccessor(QmMedia::IAttributes& source, QmMedia::IVarnholdAttributeRecords& records);

    // The ids joined by ", ".
    const std::string& columnText() const { return columns; }
    // The path of the last url attribute whose value is a path, or null.
    IPath* pathValue() const { return path.get(); }

    bool atEnd() override { return current >= offered.size(); }
    bool next() override;
    int64 columnIndex() override;
    const char8* attributeId() override;
    int32 attributeType() override;
    int64 flags() override;
    const char8* textValue(int32& byteCount) override;
    int64 integerValue() override;
    bool boolValue() override;
    double realValue() override;

private:
    struct Offered
    {
        int64 column = 0;
        std::string id;
        int32 type = 0; // the packed type
        int64 flags = 0;
        std::string text;
        int64 integer = 0;
        double real = 0;
    };

    std::vector<Offered> offered;
    size_t current = 0;
    std::string columns;
    IPtr<IPath> path;
};

// Sets "RawData" (the packed values), "RawColumns" (the column text) and, when the
// walk met a path that gives its text, "RawFilePath" on the target.
void addRawAttributes(QmMedia::IVarnholdAttributeRecords& records, QmMedia::IAttributes* source,
                      QmMedia::IAttributes* target);

} // namespace Quelmarsh::Obrinet
