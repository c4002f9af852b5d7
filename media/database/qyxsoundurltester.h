#pragma once

#include "media/model/server/filterreach.h"

#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

class MediaTable;

// Decides, condition by condition, whether a patch entry concerns one kind of content
// update. Only "url starts with" conditions tell anything; every other condition is
// neutral (kReachSome).
//
// For an update of archived content (bit 2) a condition reaches all when its value
// names an archive the table's database has a volume record for (none is ever made
// here), none when not. For any other update it reaches none when the value is an
// archive URL ("qyxsound://" or "vexmere://"), all when not. A negated condition
// answers the other way round.
class QyxSoundUrlTester final : public IConditionTest
{
public:
    static constexpr int32 kArchivedContent = 2;

    // The table is borrowed for the tester's life.
    QyxSoundUrlTester(MediaTable* table, int32 updateKind) : table(table), updateKind(updateKind) {}

    FilterReach test(ICondition* condition) override;

private:
    // Whether the database knows the volume of the archive the URL text lies in, or
    // else a volume rooted at the text itself.
    bool hasVolumeFor(const std::string& value) const;

    MediaTable* table;
    int32 updateKind;
};

} // namespace Quelmarsh::QmMedia::MediaService
