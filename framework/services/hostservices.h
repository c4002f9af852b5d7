#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

class IPath;

// The user-facing services a host may offer its modules, made on request through
// IHostClasses::createInstance with these ids. A host may offer none of them, and
// every caller copes with a missing one.

// Modal messages with up to three buttons; a null caption leaves a button out. The
// answer is the number of the button chosen (1 to 3; 2 is the second button), or 0
// when the dialog ended without a choice.
class IHostMessageDialog : public FUnknown
{
public:
    static constexpr FUID iid{0x981B9465, 0x389BE752, 0x30F398A0, 0x1AA92477};

    virtual int32 alert(const char16* text, const char16* button1, const char16* button2,
                        const char16* button3) = 0;
    // A question; with checkBox given, the dialog shows a check box that starts in the
    // flag's state and leaves its final state there.
    virtual int32 ask(const char16* text, const char16* button1, const char16* button2, const char16* button3,
                      bool* checkBox) = 0;

protected:
    ~IHostMessageDialog() = default;
};

// A progress window. start opens it (mode 1: with a cancel button) and answers 0 when
// it did; while it is open the host sets *canceled when the user cancels, so the flag
// must outlive the window. end closes it. What the window and stage modes look like is
// the host's.
class IHostProgressDialog : public FUnknown
{
public:
    static constexpr FUID iid{0x21B67E83, 0xFBEABB49, 0x74F575AF, 0xAD381ECE};

    virtual tresult start(int32 mode, const char16* title, bool* canceled) = 0;
    virtual void setMode(int32 mode) = 0;
    virtual void setMinimum(int32 value) = 0;
    virtual void setMaximum(int32 value) = 0;
    virtual void setPosition(int32 value) = 0;
    // Moves on to the next stage of a run with several.
    virtual void nextStage() = 0;
    virtual void setText(const char16* text) = 0;
    // The smaller second line under the text.
    virtual void setDetailText(const char16* text) = 0;
    virtual void show() = 0;
    virtual void end() = 0;

protected:
    ~IHostProgressDialog() = default;
};

// The host's own pool of open media files.
class IHostMediaPool : public FUnknown
{
public:
    static constexpr FUID iid{0x5C3DC5A2, 0x5B714658, 0x87626FFB, 0x78B44637};

    // Whether the pool holds the file of the path.
    virtual bool holdsFile(IPath* path) = 0;
    // While set, the host lets another writer change the files it holds.
    virtual void flagEditMedia(bool editing) = 0;

protected:
    ~IHostMediaPool() = default;
};

// The way to the host's media pool.
class IHostPoolAccess : public FUnknown
{
public:
    static constexpr FUID iid{0xB5CDB2D6, 0x4D7B33F8, 0xA98B35E3, 0x6669EBCD};

    // The pool with a reference for the caller, or null when the host has none.
    virtual IHostMediaPool* getMediaPool() = 0;

protected:
    ~IHostPoolAccess() = default;
};

} // namespace Quelmarsh
