#pragma once

#include "core/string.h"
#include "core/stringview.h"

namespace Quelmarsh::Xml
{

// Appends text with & < > " ' LF TAB CR written as entities.
void appendEscaped(Core::String& out, Core::StringView text);

// A name XML cannot hold as an element name: one that starts with '-', '.' or a
// digit, or holds a blank or a punctuation character that has a meaning in XML.
bool isRefusedElementName(Core::StringView name);

// A comment XML does not allow: one holding "--" or ending with '-'.
bool isRefusedComment(Core::StringView text);

} // namespace Quelmarsh::Xml
