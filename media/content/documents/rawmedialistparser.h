#pragma once

#include "media/content/documents/medialistparsercommon.h"

namespace Quelmarsh::QmMedia
{

// Keeps every medium line as its list of raw values, each holding its column's
// record; texts stay UTF-8 as written, for insertion without building media.
class RawMediaListParser : public MediaListParserCommon
{
public:
    RawMediaListParser(IBStream* stream, IAttributeWriteAccess* access);

    // One value list per medium line; empty when the document failed or held no medium.
    std::shared_ptr<RawMediaList> parse();

protected:
    bool handleMedium(const std::shared_ptr<RawValueList>& values) override;

private:
    std::shared_ptr<RawMediaList> media;
};

} // namespace Quelmarsh::QmMedia
