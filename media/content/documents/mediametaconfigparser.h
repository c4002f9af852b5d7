#pragma once

#include "framework/streams/fparser.h"
#include "media/content/documents/mediametaconfig.h"

namespace Quelmarsh::QmMedia
{

// Reads the bracketed section lines of the installers' configuration documents:
//   [Name] entry, entry, ...
// where an entry is nothing, name = 'text', a number run or 'text' ('' inside a
// quoted text stands for one quote; a quoted text may run over line ends). Text is
// UTF-8 and kept 8-bit. A document opens with an optional byte-order mark and the
// three header sections DocType, Version and Encoding, in that order, each holding
// one quoted text; judging their texts is the caller's work.
//
// Every failure sets a flag that stays set; the steps then do nothing, and the
// record being filled keeps what it had. Nothing is logged.
class MediaMetaConfigParser : public FParser
{
public:
    // Positioned at the first character; the caller keeps the stream alive.
    explicit MediaMetaConfigParser(IBStream* stream);

    bool isFailed() const { return failed; }

    // The byte-order mark and the three header sections.
    MediaMetaConfigParser& readHeader(MediaMetaConfig::Header& header);
    // Skips line ends, then reads one section line and passes the rest of its line.
    MediaMetaConfigParser& readSection(MediaMetaConfig::Section& section);
    void skipLineEnds();

    // One quoted text after blanks into text; false (only blanks consumed) without an
    // opening quote. Input that ends inside the text gives what was there.
    bool readQuotedText(String& text);
    // name = 'text'; the name trimmed of white space. Both are emptied first.
    bool readNameValue(Core::String& name, String& value);

protected:
    void fail() { failed = true; }
    // An EF first must be followed by BB BF; all three are passed. False otherwise.
    bool readByteOrderMark();
    void skipBlanks() { skipSeparators(); }
    // The text before the terminator; the current character is the one after it.
    bool expect(const char8* terminator, String& text) { return readUntil(terminator, text); }
    // Passes the rest of the line and exactly one line end (LF, CR or CR LF), so that
    // an empty line after it stays visible.
    void skipRestOfLine();
    // A run of digits and '-' (and '.', when allowed) into run.
    void readNumberRun(String& run, bool allowPoint);

private:
    std::unique_ptr<MediaMetaConfig::EntryElement> readEntry();
    bool readHeaderSection(const char8* name, Core::String& text);
    void advance() { accept(getCurrent()); }

    bool failed = false;
};

} // namespace Quelmarsh::QmMedia
