#pragma once

#include "base/fstring.h"

#include <memory>

namespace Quelmarsh
{

class IBStream;
class IBStreamer;

// A character-level reader of simple text formats over a byte stream: one current
// character (0 once the input is exhausted) and the steps a hand-written reader
// needs. Characters are single bytes; nothing is decoded. The caller keeps the
// source alive while the parser reads.
class FParser
{
public:
    // Reads the first character when there is a source.
    explicit FParser(IBStream* source = nullptr, int16 byteOrder = 0);
    virtual ~FParser();
    FParser(const FParser&) = delete;
    FParser& operator=(const FParser&) = delete;

    // Starts over on another source, from its first byte.
    void setSource(IBStream* source, int16 byteOrder);
    void restart();

    // Consumes the character when it is the current one.
    bool accept(char8 c);
    bool isSeparator(char8 c) const;
    // A letter or digit of the C library's classification, or one of wordChars.
    bool isWordChar(char8 c) const;

    // Appends a run of word characters; false (nothing moved) when the current
    // character is none.
    virtual bool readWord(String& out);
    // Appends up to count characters; answers how many.
    int32 readChars(String& out, int32 count);
    // The text before the terminator into out, the current character then the one
    // after it. Input that ends first gives the whole rest (less a terminator that
    // ends it) and true; nothing left to read, or a zero byte in the input, false.
    bool readUntil(const char8* terminator, String& out);
    // The characters up to the next separator; with skipAfter the separators after
    // it are passed too. True when anything was read.
    bool readToken(String& out, bool skipAfter);
    void skipSeparators();
    // Passes the rest of the line and its end (CR LF, or LF and one more LF, count
    // as one); false when the input ends first.
    bool skipLine();
    // The rest of the line into out (cleared first), passing its end as skipLine
    // does; at the end of input true when anything was read.
    bool readLine(String& out);

    // Splits "key=value" at the first '='; false, with the whole text as key, without one.
    static bool splitKeyValue(const char8* text, String& key, String& value);

    char8 getCurrent() const { return current; }
    String& getSeparators() { return separators; }
    String& getWordChars() { return wordChars; }

private:
    // The next byte into current; false (current 0) when the read fails.
    bool next();

    String separators{" \t"};
    String wordChars;
    std::unique_ptr<IBStreamer> reader;
    char8 current = 0;
};

} // namespace Quelmarsh
