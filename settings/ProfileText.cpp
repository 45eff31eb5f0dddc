#include "ProfileText.h"

#include <algorithm>

namespace profile_text {
namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

enum class LineKind { Other, Section, Key };

struct Line
{
    std::size_t begin = 0; // first byte of the line
    std::size_t end = 0;   // end of its content, before "\r\n" or "\n"
    std::size_t next = 0;  // first byte of the following line
    bool terminated = false; // ends in "\n"
    LineKind kind = LineKind::Other;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key value, trimmed
};

// Walks the lines of a text and classifies each one.
class LineReader
{
public:
    explicit LineReader(std::string_view text) : text_(text)
    {
        if (text_.substr(0, Utf8Bom.size()) == Utf8Bom) pos_ = Utf8Bom.size();
    }

    bool Next(Line& line)
    {
        if (pos_ >= text_.size()) return false;
        line = Line{};
        line.begin = pos_;
        const std::size_t newline = text_.find('\n', pos_);
        line.terminated = newline != std::string_view::npos;
        line.next = line.terminated ? newline + 1 : text_.size();
        line.end = newline == std::string_view::npos ? text_.size() : newline;
        if (line.end > line.begin && text_[line.end - 1] == '\r') --line.end;
        pos_ = line.next;
        Classify(line);
        return true;
    }

    // Moves on to the next line whose first character other than blanks is
    // "[", the only lines that can be section headers; the lines passed over
    // are keys, comments and blank lines.
    void SkipToBracketLine()
    {
        while (pos_ < text_.size()) {
            const std::size_t bracket = text_.find('[', pos_);
            if (bracket == std::string_view::npos) break;
            std::size_t start = bracket;
            while (start > pos_ && IsBlank(text_[start - 1])) --start;
            if (start == pos_ || text_[start - 1] == '\n') {
                pos_ = start;
                return;
            }
            const std::size_t newline = text_.find('\n', bracket);
            if (newline == std::string_view::npos) break;
            pos_ = newline + 1;
        }
        pos_ = text_.size();
    }

private:
    void Classify(Line& line) const
    {
        const std::string_view content = Trimmed(text_.substr(line.begin, line.end - line.begin));
        if (content.empty() || content.front() == ';') return;
        if (content.front() == '[') {
            const std::size_t close = content.rfind(']');
            if (close != std::string_view::npos) {
                line.kind = LineKind::Section;
                line.name = Trimmed(content.substr(1, close - 1));
                return;
            }
        }
        line.kind = LineKind::Key;
        const std::size_t equals = content.find('=');
        line.name = Trimmed(content.substr(0, equals));
        if (equals != std::string_view::npos) line.value = Trimmed(content.substr(equals + 1));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// What a write needs to know about the text.
struct Location
{
    std::optional<Line> section; // the header of the section
    std::optional<Line> key;     // the key's line in that section
    std::optional<Line> lastKey; // the last key line of that section
};

Location Locate(std::string_view text, std::string_view section, std::string_view key)
{
    Location where;
    LineReader reader(text);
    Line line;
    bool inSection = false;
    for (;;) {
        // Until the section is found only section headers matter.
        if (!inSection) reader.SkipToBracketLine();
        if (!reader.Next(line)) break;
        if (line.kind == LineKind::Section) {
            if (inSection) break; // only the first section of the name counts
            inSection = SameName(line.name, section);
            if (inSection) where.section = line;
        } else if (inSection && line.kind == LineKind::Key) {
            where.lastKey = line;
            if (!where.key && SameName(line.name, key)) where.key = line;
        }
    }
    return where;
}

std::string_view LineEnding(std::string_view text)
{
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) return "\r\n";
    return (newline > 0 && text[newline - 1] == '\r') ? "\r\n" : "\n";
}

std::string KeyLine(std::string_view key, std::string_view value)
{
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line.append(key).append("=").append(value);
    return line;
}

// The line ending that completes a last line without one. A text that ends
// in "\r" has half a "\r\n" already: a "\n" completes it, where a whole line
// ending would make the "\r" part of the line's content.
std::string_view EndingAfter(std::string_view text, std::string_view eol)
{
    return (!text.empty() && text.back() == '\r') ? "\n" : eol;
}

// Inserts `newLine` after `line`. A last line without a line ending gets one
// first, and the text keeps ending as it did.
Edit InsertAfter(std::string_view text, const Line& line, std::string_view eol,
                 std::string_view newLine)
{
    std::string added;
    if (line.terminated)
        added.append(newLine).append(eol);
    else
        added.append(EndingAfter(text, eol)).append(newLine);
    return {line.next, line.next, std::move(added)};
}

} // namespace

std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key)
{
    const Location where = Locate(text, section, key);
    if (!where.key) return std::nullopt;
    return where.key->value;
}

std::string_view Unquoted(std::string_view value, std::size_t bufferSize)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    const std::size_t room = bufferSize > 0 ? bufferSize - 1 : 0;
    return value.substr(0, room);
}

Edit SetValue(std::string_view text, std::string_view section, std::string_view key,
              std::string_view value)
{
    const Location where = Locate(text, section, key);
    const std::string_view eol = LineEnding(text);

    if (where.key) {
        // The key keeps its place and the spelling of its name.
        return {where.key->begin, where.key->end, KeyLine(where.key->name, value)};
    }
    if (where.section) {
        const Line& after = where.lastKey ? *where.lastKey : *where.section;
        return InsertAfter(text, after, eol, KeyLine(key, value));
    }

    std::string added;
    if (!text.empty() && text.back() != '\n') added.append(EndingAfter(text, eol));
    added.append("[").append(section).append("]").append(eol);
    added.append(KeyLine(key, value)).append(eol);
    return {text.size(), text.size(), std::move(added)};
}

bool IsWritable(std::string_view section, std::string_view key, std::string_view value)
{
    const auto hasBreak = [](std::string_view s) {
        // The length is given because the set holds a NUL, at which a plain literal would end.
        return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };
    if (hasBreak(section) || hasBreak(key) || hasBreak(value)) return false;
    // A reader ends the name at the first "]": "a]b" would be found again as "a".
    if (Trimmed(section).empty() || section.find(']') != std::string_view::npos) return false;
    const std::string_view name = Trimmed(key);
    // A leading ";" would make the line a comment, a leading "[" a header, and "a=b" would come
    // back as key "a".
    return !name.empty() && name.front() != ';' && name.front() != '['
        && key.find('=') == std::string_view::npos;
}

} // namespace profile_text
