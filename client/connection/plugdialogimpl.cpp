/*
 * Shows an alert request through the host's own message dialog, made anew for each call, and turns
 * the host's choice into a button number.
 */
#include "client/connection/plugdialogimpl.h"

#include "base/iptr.h"
#include "client/facade/processhost.h"
#include "framework/services/hostservices.h"
#include "framework/services/ihostclasses.h"

namespace Quelmarsh::Obrinet
{
namespace
{

// An empty caption leaves its button out.
const char16* caption(const std::u16string& text)
{
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

Alert::Result PlugDialogImpl::show(const Alert::Description& request)
{
    Alert::Result answer;
    // Each early return hands back the untouched default result, so a caller can't tell an empty
    // request from a host without a dialog.
    if (request.message.empty() && !request.attachment) return answer;
    IPtr<IHostClasses> classes = owned(queryInterfaceOf<IHostClasses>(processHostContext()));
    if (!classes) return answer;
    void* made = nullptr;
    if (classes->createInstance(IHostMessageDialog::iid, &made) != kResultOk || !made) return answer;
    // owned takes over the reference that createInstance handed out, so the dialog is released on
    // return.
    IPtr<IHostMessageDialog> dialog = owned(static_cast<IHostMessageDialog*>(made));

    const char16* text = request.message.c_str();
    int32 choice = 0;
    bool checked = false;
    switch (request.kind)
    {
    case 0:
    case 2:
        choice =
            dialog->alert(text, caption(request.button1), caption(request.button2), caption(request.button3));
        break;
    case 1:
        // Without the suppress option the host gets a null pointer instead of a place for the
        // check mark.
        choice = dialog->ask(text, caption(request.button1), caption(request.button2),
                             caption(request.button3), request.withSuppressOption ? &checked : nullptr);
        break;
    default:
        break;
    }
    // The unsigned cast folds both bounds into one test: -1 becomes 4294967295 and fails like 4
    // does, while 0 to 3 pass.
    answer.button = static_cast<uint32>(choice) < 4 ? choice : -1;
    if (request.withSuppressOption) answer.suppress = checked;
    return answer;
}

} // namespace Quelmarsh::Obrinet
