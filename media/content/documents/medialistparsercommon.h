#pragma once

#include "base/iptr.h"
#include "framework/services/ilogwriter.h"
#include "media/content/documents/attributeresolution.h"
#include "media/content/documents/medialistparserbase.h"

namespace Quelmarsh::QmMedia
{

// A media-list reader that resolves every declared attribute against the registry
// behind a write access: known attributes are looked up, unknown text, integer, bool
// and real attributes are made as user attributes (a key must pass isNewAttributeKey
// for that), and groups are defined on the way. An attribute that does not resolve
// fails the document. Without a write access no attribute resolves, while groups are
// accepted and ignored.
class MediaListParserCommon : public MediaListParserBase
{
public:
    // The access later declarations resolve through (not owned, may be null).
    void setWriteAccess(IAttributeWriteAccess* access) { writeAccess = access; }
    // Receives the two lines of a failed resolution; a reference is held.
    void setLogWriter(ILogWriter* writer) { logWriter = writer; }

    // The record of a declaration, made when needed; null when it cannot be had.
    IPtr<IAttributeRecord> doHandleAttribute(const AttrParam& param);

protected:
    // The access is not owned and may be null.
    MediaListParserCommon(IBStream* stream, IAttributeWriteAccess* access, bool rawText);

    bool handleAttribute(const std::shared_ptr<const AttrParam>& param) override;
    bool handleRegisterAttribute(const std::shared_ptr<const AttrParam>& param) override;
    bool handleGroup(const MediaListGroup& group) override;

    // Adds a prepared user attribute to the registry and every open database and
    // answers its record. The bulk import replaces this step.
    virtual IPtr<IAttributeRecord> registerUserAttribute(IUserAttribute* attribute);

    IAttributeWriteAccess* getWriteAccess() const { return writeAccess; }
    // The n-th record belongs to the n-th column.
    const std::vector<IPtr<IAttributeRecord>>& getColumnRecords() const { return columnRecords; }

private:
    IAttributeWriteAccess* writeAccess;
    std::vector<IPtr<IAttributeRecord>> columnRecords;
    IPtr<ILogWriter> logWriter;
};

} // namespace Quelmarsh::QmMedia
