#pragma once

#include "media/content/documents/medialistparsercommon.h"
#include "media/model/imedium.h"
#include "media/model/itlist.h"
#include "media/model/medialist.h"

namespace Quelmarsh::QmMedia
{

// Makes a medium of every medium line: a proxy medium whose attribute set holds the
// line's values under their records' ids, and whose path comes from the url column
// ("FilePath", with "FileName" beside it; a folder when "MediaType" is "Folder").
class MediaListParser : public MediaListParserCommon
{
public:
    MediaListParser(IBStream* stream, IAttributeWriteAccess* access);
    ~MediaListParser() override;

    // The media, with one reference for the caller; null when the document failed or
    // held no medium.
    ITList<IMedium>* parse();

protected:
    bool handleMedium(const std::shared_ptr<RawValueList>& values) override;

private:
    ListAdapter<IMedium>* media = nullptr;
};

} // namespace Quelmarsh::QmMedia
