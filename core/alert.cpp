/*
 * Turns plain message and button arguments into a Description, passes it to the dialog component
 * and reduces the Result to a button number, a bool or nothing. Each public function goes through
 * describe and ask; the two show overloads also pass through showDescribed, which handles the
 * suppress state.
 */
#include "core/alert.h"

#include "core/alertdialog.h"
#include "core/locatorbindings.h"

namespace Quelmarsh::Alert
{
namespace
{

// Constructing a string from a null pointer is undefined, so null becomes empty, which for a
// button label means no button.
std::u16string textOf(const char16* text)
{
    return text ? std::u16string(text) : std::u16string();
}

Description describe(int32 kind, const char16* message, const char16* button1 = nullptr,
                     const char16* button2 = nullptr, const char16* button3 = nullptr)
{
    Description description;
    description.kind = kind;
    description.message = textOf(message);
    description.button1 = textOf(button1);
    description.button2 = textOf(button2);
    description.button3 = textOf(button3);
    return description;
}

// The result's attachment is released when the result goes.
Result ask(const Description& description)
{
    return Core::getComponent<IDialog>().show(description);
}

// Takes the description by value because it sets the option flag itself. The suppress pointer both
// requests the option and receives its state, whichever button was chosen.
int32 showDescribed(Description description, bool* suppress)
{
    description.withSuppressOption = suppress != nullptr;
    const Result result = ask(description);
    if (suppress) *suppress = result.suppress;
    return result.button;
}

} // namespace

// The result is dropped, so the caller cannot tell whether anything was shown.
void showKind0(const char16* message)
{
    ask(describe(0, message));
}

void showKind0(const char16* message, const char16* button1)
{
    ask(describe(0, message, button1));
}

void showKind2(const char16* message)
{
    ask(describe(2, message));
}

void showKind2(const char16* message, const char16* button1)
{
    ask(describe(2, message, button1));
}

// Answers 0, 2 and -1 all come back as false, so a caller cannot tell the second button from a
// missing dialog.
bool askKind0(const char16* message, const char16* button1, const char16* button2)
{
    return ask(describe(0, message, button1, button2)).button == 1;
}

bool askKind1(const char16* message, const char16* button1, const char16* button2)
{
    return ask(describe(1, message, button1, button2)).button == 1;
}

int32 show(int32 kind, const char16* message, const char16* button1, const char16* button2,
           const char16* button3, bool* suppress)
{
    return showDescribed(describe(kind, message, button1, button2, button3), suppress);
}

int32 show(int32 kind, FUnknown* attachment, const char16* button1, const char16* button2,
           const char16* button3, bool* suppress)
{
    // The null message leaves the text empty; the attachment takes its place.
    Description description = describe(kind, nullptr, button1, button2, button3);
    description.attachment = attachment;
    return showDescribed(std::move(description), suppress);
}

} // namespace Quelmarsh::Alert
