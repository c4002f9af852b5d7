/*
 * Gathers the value lists handed to handleMedium and gives them up once the document is read.
 */
#include "media/content/documents/rawmedialistparser.h"

namespace Quelmarsh::QmMedia
{

RawMediaListParser::RawMediaListParser(IBStream* stream, IAttributeWriteAccess* access)
    : MediaListParserCommon(stream, access, true)
{
}

std::shared_ptr<RawMediaList> RawMediaListParser::parse()
{
    if (!parseDocument()) return nullptr;
    // Moving leaves the member null, so the parser keeps no hold on the list.
    return std::move(media);
}

bool RawMediaListParser::handleMedium(const std::shared_ptr<RawValueList>& values)
{
    const auto& records = getColumnRecords();
    // Values beyond the last column record keep the record they had.
    for (size_t column = 0; column < values->size() && column < records.size(); ++column)
        (*values)[column]->record = records[column];
    if (!media) media = std::make_shared<RawMediaList>();
    media->push_back(values);
    return true;
}

} // namespace Quelmarsh::QmMedia
