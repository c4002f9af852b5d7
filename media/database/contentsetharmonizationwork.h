#pragma once

#include "media/database/databasework.h"

namespace Quelmarsh::QmMedia::MediaService
{

// Repairs two columns of the media table. A file-system medium whose content set has
// the id of an archived content set (its last 26 characters, letter case ignored) but
// another text gets the archived set's MediaContentSet and MediaLibraryName. Then
// every medium with a content set but no library name gets the text before the set's
// first "|", without surrounding blanks (the empty text when there is no "|"). Each
// repair counts first and only runs when something needs it; it logs the count and
// whether the repair took. Not reported.
class ContentSetHarmonizationWork : public DataBaseWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(ContentSetHarmonizationWork,
                              "QmMedia::MediaService::ContentSetHarmonizationWork", DataBaseWork)

    ContentSetHarmonizationWork* clone() const override { return new ContentSetHarmonizationWork(*this); }

    void execute(MediaBaseWriter* writer) override;
    int32 queueRank() override { return 10; }
    int32 getChangeKind() override { return kChangeContentMaintenance; }
};

} // namespace Quelmarsh::QmMedia::MediaService
