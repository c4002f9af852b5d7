#include "media/database/qyxsoundurltester.h"

#include "base/fstring.h"
#include "media/database/mediatable.h"
#include "media/database/mediaurl.h"
#include "media/database/mediaurlvolumes.h"
#include "media/database/statementtext.h"
#include "media/model/io/ifilter.h"

#include <cstring>
#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

bool isArchiveUrl(const std::string& text)
{
    return text.starts_with("qyxsound://") || text.starts_with("vexmere://");
}

// The value as UTF-8: 8-bit texts of a filter already are.
std::string valueText(ICondition* condition)
{
    if (const char8* bytes = condition->getValue().getString8()) return bytes;
    String text;
    text.fromVariant(condition->getValue());
    return utf8Text(text);
}

} // namespace

FilterReach QyxSoundUrlTester::test(ICondition* condition)
{
    if (!condition) return kReachSome;
    const char8* attributeId = condition->getAttributeId();
    if (!attributeId || std::strcmp(attributeId, "url") != 0 ||
        condition->getOperator() != ICondition::kStartsWith)
        return kReachSome;

    const std::string value = valueText(condition);
    const bool negated = condition->isNegated();
    // Whether the value, taken as it stands, says "this update".
    const bool concerns = (updateKind & kArchivedContent) != 0 ? hasVolumeFor(value) : !isArchiveUrl(value);
    return concerns != negated ? kReachAll : kReachNone;
}

bool QyxSoundUrlTester::hasVolumeFor(const std::string& value) const
{
    MediaUrlVolumes* volumes = table ? table->getDatabase() : nullptr;
    if (!volumes) return false;
    // An archive's record is keyed by its scheme and id, whatever follows them.
    MediaUrl url(value.c_str(), volumes);
    if (url.findArchiveVolume()) return true;
    return volumes->getVolume(value.c_str(), false) != nullptr;
}

} // namespace Quelmarsh::QmMedia::MediaService
