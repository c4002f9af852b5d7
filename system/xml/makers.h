#pragma once

#include "base/iptr.h"
#include "core/maker.h"
#include "system/xml/iparser.h"
#include "system/xml/iwriter.h"

namespace Quelmarsh::Xml
{

using WriterMaker = Core::IMaker<IPtr<IWriter>>;
using ParserMaker = Core::IMaker<IPtr<IParser>>;

// A fresh writer (parser) from the maker stored in the service locator; the
// pointer owns the only reference.
IPtr<IWriter> makeWriter();
IPtr<IParser> makeParser();

// Stores the built-in makers in the locator slots that are still empty. Runs
// during static initialisation; later calls change nothing unless a slot is empty.
void installDefaultMakers();

} // namespace Quelmarsh::Xml
