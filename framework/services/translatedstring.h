#pragma once

#include "base/fstring.h"

#include <atomic>

namespace Quelmarsh
{

// A translatable literal of the user interface, keyed by its English text. It asks
// the global translator once and keeps the answer for the life of the process; a
// later load does not change a text already fetched. Filled without a lock, from
// the user-interface thread.
class TranslatedString
{
public:
    // The key is borrowed and must outlive the literal (a string constant). The
    // second text is kept with it and takes part in no lookup.
    explicit TranslatedString(const char16* key, String secondText = String())
        : key(key), secondText(std::move(secondText))
    {
    }
    TranslatedString(const TranslatedString& other)
        : key(other.key), cachedText(other.cachedText.load(std::memory_order_acquire)), secondText(other.secondText)
    {
    }
    TranslatedString& operator=(const TranslatedString&) = delete;

    // The text to show: the translation, the key itself, or the empty text when
    // there is no translator or no text; the pseudo form of the key while the
    // pseudo language is active and the answer would be the key.
    const char16* get() const;

    const char16* getKey() const { return key; }
    const String& getSecondText() const { return secondText; }

private:
    const char16* key;
    mutable std::atomic<const char16*> cachedText = nullptr;
    String secondText;
};

} // namespace Quelmarsh
