/*
 * Turns a tree of filters into an SQL condition on the media table. filterToSql starts
 * Translator::node at the root; compounds recurse through it, and a leaf goes through
 * conditionText, which turns the value into text and has operatorText write the comparison. Each
 * piece travels upward with a TextClass that tells the parent whether it needs parentheses. A node
 * that cannot be expressed comes back empty and drops out of its parent; if nothing remains, the
 * caller's string is left untouched.
 */
#include "media/database/filtersql.h"

#include "base/codepage.h"
#include "base/fvariant.h"
#include "base/stringobject.h"
#include "media/database/mediatable.h"
#include "media/database/sqlidentifier.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/model/iattributeaccess.h"
#include "media/model/iattributerecord.h"
#include "media/model/io/ifilter.h"
#include "media/model/rawvaluetext.h"
#include "media/service/varnholdaccess.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

using enum ICondition::Operator;

// How a piece of SQL holds together at its outermost level: kSingle can stand anywhere, while kAnd
// and kOr need parentheses inside a compound of the other kind.
enum class TextClass
{
    kEmpty,
    kSingle,
    kAnd,
    kOr,
};

struct Translation
{
    std::string text;
    TextClass textClass = TextClass::kEmpty;
};

// Values travel as UTF-8: an 8-bit text from a filter or a converter holds UTF-8 bytes.
String wideValueText(const String& text)
{
    if (text.isWideString() || text.isEmpty()) return text;
    String bytes(text);
    return String(bytes.text8(), kCP_Utf8, bytes.length(), false);
}

// Keeps references to the context and the registry, so both must outlive it; filterToSql makes one
// per call.
class Translator
{
public:
    Translator(const FilterSqlContext& context, IAttributeAccess& registry)
        : context(context), registry(registry)
    {
    }

    Translation node(IFilter* filter)
    {
        if (!filter) return {};
        if (ICompoundFilter* compound = filter->getCompound()) return compoundNode(*compound);
        if (ICondition* condition = filter->getCondition()) return conditionNode(*condition);
        return {};
    }

private:
    Translation conditionNode(ICondition& condition)
    {
        std::string text;
        // A wildcard condition tests every column of the table. Columns whose record or value text
        // is missing are passed over, and the rest are joined with OR in parentheses.
        if (condition.isWildcard())
        {
            std::vector<std::string> parts;
            for (const auto& column : context.getTable().getColumns())
                if (auto part = conditionText(column->getName(), condition))
                    parts.push_back(std::move(*part));
            if (!parts.empty()) text = anyOf(parts);
        }
        else if (auto single = conditionText(condition.getAttributeId(), condition))
        {
            text = std::move(*single);
        }
        if (text.empty()) return {};
        // NOT binds looser than = and LIKE but tighter than AND and OR. The text is a lone
        // comparison or already in parentheses, so NOT covers the whole of it.
        if (condition.isNegated()) text.insert(0, "NOT ");
        return {std::move(text), TextClass::kSingle};
    }

    // Joins the children's texts. An AND of a=1 and an OR of b=2 and c=3 gives a=1 AND (b=2 OR
    // c=3), while an AND inside an AND is joined without parentheses.
    Translation compoundNode(ICompoundFilter& compound)
    {
        const int32 kind = compound.getOperator();
        // Only AND and OR have a word to join with; another kind would make no SQL.
        if (kind != ICompoundFilter::kAnd && kind != ICompoundFilter::kOr) return {};
        const TextClass ownClass = kind == ICompoundFilter::kAnd ? TextClass::kAnd : TextClass::kOr;

        std::vector<std::string> parts;
        bool lastWasWhole = false; // single, or put in parentheses
        const int32 count = compound.getCount();
        for (int32 index = 0; index < count; ++index)
        {
            Translation child = node(compound.getChild(index));
            if (child.textClass == TextClass::kEmpty) continue;
            lastWasWhole = child.textClass != ownClass;
            if (child.textClass == TextClass::kSingle || child.textClass == ownClass)
                parts.push_back(std::move(child.text));
            else
                parts.push_back("(" + child.text + ")");
        }
        if (parts.empty()) return {};
        // A lone child that is single or got parentheses counts as single. A lone child of the
        // compound's own kind, such as a=1 AND b=2 in an outer AND, does not: it must keep its
        // class so that an enclosing OR still adds parentheses.
        if (parts.size() == 1 && lastWasWhole) return {std::move(parts.front()), TextClass::kSingle};
        return {join(parts, kind == ICompoundFilter::kAnd ? " AND " : " OR "), ownClass};
    }

    std::optional<std::string> conditionText(const char8* attributeId, ICondition& condition)
    {
        // An id the registry does not know makes no SQL.
        IAttributeRecord* record = attributeId ? registry.lookupAttributeRecord(attributeId) : nullptr;
        if (!record) return std::nullopt;
        std::optional<String> value = valueText(record, attributeId, condition.getValue());
        if (!value) return std::nullopt;

        const bool urlColumn = record->getType() == kAttributeUrl;
        const std::string column = urlColumn ? std::string("url") : quotedIdentifier(attributeId);
        const bool fileName = !urlColumn && std::strcmp(attributeId, "FileName") == 0;
        const bool numeric = isNumericValue(*value, record);
        // Escaping has to come before the value goes between quotes, as operatorText inserts it as
        // it is.
        Sqlite::escapeQuotes(*value);
        const std::string v = value->text8();
        return operatorText(condition.getOperator(), column, v, numeric, fileName, urlColumn);
    }

    // The value's text in UTF-16, before escaping.
    std::optional<String> valueText(IAttributeRecord* record, const char8* attributeId, const FVariant& value)
    {
        String text;
        if (context.getRawValues())
        {
            if (!text.fromVariant(value)) return std::nullopt;
            return wideValueText(text);
        }
        auto* result = new StringObject;
        const bool converted = rawValueText(record, attributeId, value, result);
        if (converted) text = wideValueText(*result);
        result->release();
        if (!converted) return std::nullopt;
        return text;
    }

    static std::optional<std::string> operatorText(int32 code, const std::string& c, const std::string& v,
                                                   bool numeric, bool fileName, bool urlColumn)
    {
        const std::string q = "'" + v + "'";
        // Numbers go in bare so that they compare as numbers; as texts, '10' would sort before
        // '2'.
        const std::string& o = numeric ? v : q;
        switch (code)
        {
        case kEqual:
        case kNotEmpty:
        case kComplex:
        case kRange:
            // A file name also matches with its extension left off: the value Kick finds both Kick
            // and Kick.wav.
            if (fileName) return "(" + c + " LIKE " + q + " OR " + c + " LIKE '" + v + ".%')";
            return c + "=" + o;
        case kGreater:
            return c + ">" + o;
        case kLess:
            return c + "<" + o;
        case kGreaterOrEqual:
            return c + ">=" + o;
        case kLessOrEqual:
            if (numeric) return c + "<=" + v;
            // A text bound includes whatever starts with it: for the value M, Mike sorts after M
            // and is found only by the LIKE.
            return "(" + c + "<=" + q + " OR " + c + " LIKE '" + v + "%')";
        case kContains:
            if (numeric) return c + "=" + v;
            return c + " LIKE '%" + v + "%'";
        // A comparison with NULL is never true in SQL, so rows without a value need the IS NULL
        // test to count as not containing it.
        case kNotContains:
            if (numeric) return "(" + c + " IS NULL OR " + c + "!=" + v + ")";
            return "(" + c + " IS NULL OR " + c + " NOT LIKE '%" + v + "%')";
        case kEmpty:
            return c + " IS NULL";
        case kContainsWord:
            if (numeric) return c + "=" + v;
            return wordText(c, v, fileName || urlColumn, urlColumn);
        case kStartsWith:
            if (numeric) return c + "=" + v;
            return c + " LIKE '" + v + "%'";
        case kEndsWith:
            if (numeric) return c + "=" + v;
            return c + " LIKE '%" + v + "'";
        default:
            return std::nullopt;
        }
    }

    // V as a whole word of the column; names also end a word at their extension, and
    // URLs at a path separator.
    static std::string wordText(const std::string& c, const std::string& v, bool withExtension,
                                bool withSlashes)
    {
        // Blanks mark the word's edges: kick matches "big kick" and "kick 01" but not "kickdrum".
        // The list grows from 4 patterns to 6 for file names and 10 for URLs.
        std::vector<std::string> patterns = {v, "% " + v, v + " %", "% " + v + " %"};
        if (withExtension) patterns.insert(patterns.end(), {v + ".%", "% " + v + ".%"});
        if (withSlashes)
            patterns.insert(patterns.end(),
                            {"%/" + v + "/%", "%/" + v + " %", "% " + v + "/%", "%/" + v + ".%"});
        std::vector<std::string> terms;
        for (const std::string& pattern : patterns)
            terms.push_back(c + " LIKE '" + pattern + "'");
        return anyOf(terms);
    }

    // "(a OR b ...)", appended piece by piece: a text put in front of a temporary
    // ("(" + text) makes the optimiser warn of an overlapping copy (-Wrestrict) that
    // cannot happen.
    static std::string anyOf(const std::vector<std::string>& parts)
    {
        std::string text = "(";
        text += join(parts, " OR ");
        text += ')';
        return text;
    }

    static std::string join(const std::vector<std::string>& parts, const char8* separator)
    {
        std::string joined;
        for (size_t index = 0; index < parts.size(); ++index)
        {
            if (index > 0) joined += separator;
            joined += parts[index];
        }
        return joined;
    }

    const FilterSqlContext& context;
    IAttributeAccess& registry;
};

bool isDigit(char16 c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

bool filterToSql(const FilterSqlContext& context, String& out, IFilter* root, IAttributeAccess& registry)
{
    Translator translator(context, registry);
    const Translation translation = translator.node(root);
    if (translation.textClass == TextClass::kEmpty) return false;
    // An OR gets parentheses because out may already end in an AND, which binds tighter; other
    // text needs just a blank to separate it from what out holds.
    const std::string text =
        translation.textClass == TextClass::kOr ? "(" + translation.text + ")" : " " + translation.text;
    String piece;
    piece.fromUTF8(text.c_str());
    out.append(piece);
    return true;
}

bool filterToSql(const FilterSqlContext& context, String& out, IFilter* root)
{
    // The access object serves as the registry and lives until the translation is done.
    VarnholdAccess access;
    return filterToSql(context, out, root, access);
}

// True when the text can stand unquoted in SQL for this column: a yes/no column takes exactly 0 or
// 1, an integer takes digits with an optional leading minus, a real also one point. For a real,
// -12 and .5 pass; 1e5, +3 and a lone minus do not.
bool isNumericValue(const String& value, IAttributeRecord* record)
{
    if (!record) return false;
    String wide = wideValueText(value);
    const char16* text = wide.isEmpty() ? u"" : wide.text16();
    const int32 type = record->getType();
    if (type == kAttributeYesNo) return (text[0] == u'0' || text[0] == u'1') && text[1] == 0;
    if (type != kAttributeInteger && type != kAttributeReal) return false;

    if (*text == u'-') ++text;
    int32 digits = 0;
    int32 points = 0;
    for (; *text; ++text)
    {
        if (isDigit(*text))
            ++digits;
        else if (*text == u'.' && type == kAttributeReal && points == 0)
            ++points;
        else
            return false;
    }
    return digits > 0;
}

} // namespace Quelmarsh::QmMedia::MediaService
