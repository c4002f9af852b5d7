#pragma once

#include "base/ftypes.h"
#include "base/funknown.h"

namespace Quelmarsh::Alert
{

// Messages and questions for the user through the dialog service. Texts are
// NUL-terminated UTF-16; a null message counts as empty. Without a dialog nothing
// is shown: show answers -1, the ask functions false, a suppress state false.

void showKind0(const char16* message);
void showKind0(const char16* message, const char16* button1);
void showKind2(const char16* message);
void showKind2(const char16* message, const char16* button1);

// True when the first button was chosen.
bool askKind0(const char16* message, const char16* button1, const char16* button2);
bool askKind1(const char16* message, const char16* button1, const char16* button2);

// Null button texts leave their buttons out; a non-null suppress asks for the
// "stop asking" option and receives its state. Answers the chosen button.
int32 show(int32 kind, const char16* message, const char16* button1, const char16* button2,
           const char16* button3, bool* suppress);
// The same with an object to show in place of a message; the request holds a
// reference on it while the dialog runs.
int32 show(int32 kind, FUnknown* attachment, const char16* button1, const char16* button2,
           const char16* button3, bool* suppress);

} // namespace Quelmarsh::Alert
