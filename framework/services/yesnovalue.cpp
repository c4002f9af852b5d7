/*
 * Shows a boolean as Yes or No unless an outside text form answers first.
 */
#include "framework/services/yesnovalue.h"

#include "framework/services/valuetexts.h"

namespace Quelmarsh::Binding
{

void YesNoValue::toString(String& text)
{
    if (representationToString(text)) return;
    text.assign(getValue() != 0 ? yesText() : noText());
}

} // namespace Quelmarsh::Binding
