#pragma once

#include "base/fstring.h"

namespace Quelmarsh
{

class ITranslationReceiver;

// One read of translation data. The parsers fill errorText and line.
struct TranslationParseRequest
{
    ITranslationReceiver* receiver = nullptr; // may be null: the data is only checked
    const void* data = nullptr;
    int32 size = 0;
    bool addLanguages = false; // whether the languages found are handed on
    String errorText;          // empty unless the read failed with a text
    int32 line = -1;           // the parser's line when it stopped
};

// Whether data is read as XML: at least 4 bytes that begin with the UTF-8 byte
// order mark, or that hold encoding="utf-8" (any case) within their first 127
// bytes and before any NUL. Everything else is the older tag format.
bool isXmlTranslationData(const void* data, int32 size);

// Reads the data in its format and hands what it finds to the receiver; true when
// the data was read to its end without error. With report set, a failure's text is
// also shown through the alert dialog service.
bool parseTranslationData(TranslationParseRequest& request, bool report);

} // namespace Quelmarsh
