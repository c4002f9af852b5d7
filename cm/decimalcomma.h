#pragma once

namespace Quelmarsh
{

class String;

// Makes the last comma of the text a point, so that "1,5" and "1.000,5" read as
// decimals; other commas stay.
void decimalCommaToPoint(String& text);

} // namespace Quelmarsh
