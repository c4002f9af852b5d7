#include "media/database/databaseprogresshook.h"

#include "framework/services/hostservices.h"
#include "media/service/varnholdaccess.h"

#include <array>
#include <string>

namespace Quelmarsh::QmMedia
{

namespace
{

constexpr const char16* kDetailFormat = u"Transferring database entry %i of %i";

String translated(const char16* text)
{
    String result(text);
    VarnholdAccess access;
    access.translate(text, result);
    return result;
}

// The texts of the stages, then the detail line's pattern; translated once.
const std::array<String, 6>& texts()
{
    static const std::array<String, 6> made = {
        translated(u"Preparing..."),
        translated(u"Preparing for data transfer..."),
        translated(u"Transferring data..."),
        translated(u"Performing rollback..."),
        translated(u"Verifying transfer success..."),
        translated(kDetailFormat),
    };
    return made;
}

// The next "%i" of the text, from the offset on, becomes the number.
void putNumber(std::u16string& text, std::size_t& from, int32 number)
{
    const std::size_t at = text.find(u"%i", from);
    if (at == std::u16string::npos) return;
    const std::string digits = std::to_string(number);
    const std::u16string wide(digits.begin(), digits.end());
    text.replace(at, 2, wide);
    from = at + wide.size();
}

} // namespace

void DataBaseProgressHook::setWindow(IHostProgressDialog* value)
{
    window = value;
}

const String& DataBaseProgressHook::stageText(int32 stage)
{
    static const String none;
    if (stage < kPreparing || stage > kVerifying) return none;
    return texts()[static_cast<std::size_t>(stage)];
}

String DataBaseProgressHook::transferDetail(int32 doneCount, int32 totalCount)
{
    // The numbers go in as text: a translated pattern is never a format, so a
    // translation cannot make it read arguments that are not there.
    String pattern = texts()[5];
    std::u16string text(pattern.text16());
    std::size_t from = 0;
    putNumber(text, from, doneCount);
    putNumber(text, from, totalCount);
    return String(text.c_str());
}

void DataBaseProgressHook::updateWindow()
{
    if (!window) return;
    if (windowCancelled) cancel();
    if (const int32 now = total.load(); now != shownTotal)
    {
        shownTotal = now;
        window->setMaximum(now);
    }
    if (const int32 now = stage.load(); now != shownStage)
    {
        window->nextStage();
        String text = stageText(now);
        window->setText(text.text16());
        shownStage = now;
    }
    const int32 count = done.load();
    if (shownStage == kTransferring)
    {
        String detail = transferDetail(count, shownTotal);
        window->setDetailText(detail.text16());
    }
    window->setPosition(count);
}

} // namespace Quelmarsh::QmMedia
