#pragma once

#include "core/alertdialog.h"

namespace Quelmarsh::Obrinet
{

// Every alert of the client module reaches the user through the host: the process's
// host context gives the host classes, which make the host's message dialog. Kinds 0
// and 2 become an alert, kind 1 a question (with the check box when asked for); other
// kinds show nothing and answer 0. An empty text without an attachment, or a host
// without context, host classes or dialog, shows nothing and answers -1. A host answer
// outside 0 to 3 becomes -1.
class PlugDialogImpl final : public Alert::IDialog
{
public:
    Alert::Result show(const Alert::Description& request) override;
};

} // namespace Quelmarsh::Obrinet
