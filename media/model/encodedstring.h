#pragma once

#include "base/istring.h"
#include "core/referenceimpl.h"
#include "core/string.h"

namespace Quelmarsh::Zentrome
{

// A text in UTF-8 with its own reference count, held by value inside the records
// that travel between server and client. Its IStringResult face lets any operation
// that reports a text through setText write straight into it; the face shares the
// object's count. Copies and moves carry the text only: each object keeps its count;
// takeFrom is the move that carries the count too.
class EncodedString : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    EncodedString() = default;
    explicit EncodedString(Core::String text) : raw(std::move(text)) {}
    EncodedString(const EncodedString& other) : ReferenceImpl(), raw(other.raw) {}
    EncodedString(EncodedString&& other) noexcept : ReferenceImpl(), raw(std::move(other.raw)) {}
    EncodedString& operator=(const EncodedString& other)
    {
        raw = other.raw;
        return *this;
    }
    EncodedString& operator=(EncodedString&& other) noexcept
    {
        raw = std::move(other.raw);
        return *this;
    }

    bool operator==(const EncodedString& other) const { return raw == other.raw; }

    // Takes the source's text and count; the source is left empty and marked as deleted
    // (-1000), and may still be destroyed.
    void takeFrom(EncodedString& source)
    {
        if (&source == this) return;
        raw = std::move(source.raw);
        source.raw.clear();
        takeCountOf(source);
    }

    // Answers the IStringResult and FUnknown ids with the face (reference added), a
    // null result pointer with 2, any other id with -1.
    tresult queryInterface(const FUID& interfaceId, void** object);
    // Replaces the text; null empties it.
    void setText(const char8* text) { raw = text ? text : ""; }
    IStringResult* asStringResult() { return &face; }

    Core::String raw;

private:
    class Face : public IStringResult
    {
    public:
        explicit Face(EncodedString& owner) : owner(owner) {}
        tresult queryInterface(const FUID& interfaceId, void** object) override
        {
            return owner.queryInterface(interfaceId, object);
        }
        uint32 addRef() override { return static_cast<uint32>(owner.addRef()); }
        uint32 release() override { return static_cast<uint32>(owner.release()); }
        void setText(const char8* text) override { owner.setText(text); }

    private:
        EncodedString& owner;
    };

    Face face{*this};
};

} // namespace Quelmarsh::Zentrome
