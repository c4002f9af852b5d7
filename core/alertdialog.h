#pragma once

#include "base/ftypes.h"
#include "base/funknown.h"
#include "base/iptr.h"

#include <string>

namespace Quelmarsh::Alert
{

// What to put in front of the user. Kind 0 expects no answer, kind 1 is a question
// whose answer is read; the dialog chooses how each kind looks.
struct Description
{
    int32 kind = 0;
    std::u16string message;
    // Labels of up to three buttons; an empty label means no such button.
    std::u16string button1;
    std::u16string button2;
    std::u16string button3;
    // Asks the dialog to offer "stop asking" and to report its state.
    bool withSuppressOption = false;
    IPtr<FUnknown> attachment;
};

struct Result
{
    // 1 to 3 for the chosen button, 0 for an answer naming none, -1 when nothing was shown.
    int32 button = -1;
    IPtr<FUnknown> attachment;
    // The "stop asking" state; meaningful only when the description asked for it.
    bool suppress = false;
};

// The dialog service of the running program.
class IDialog
{
public:
    virtual Result show(const Description& description) = 0;

protected:
    ~IDialog() = default;
};

} // namespace Quelmarsh::Alert
