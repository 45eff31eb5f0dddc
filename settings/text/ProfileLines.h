#pragma once

#include "TextUnits.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The lines of an initialization file as the game reads them, one model for
// reading and for writing, over text of bytes (char) or UTF-16 (char16_t):
// where a section's header and a key's line are, and the edit that sets a
// key. The rules are those of docs/settings-file.md. The text is taken
// exactly as given: a byte-order mark at its start is part of its first line.
template <typename Unit>
class ProfileLines
{
public:
    using Text = std::basic_string_view<Unit>;
    using String = std::basic_string<Unit>;

    using Edit = text_units::Edit<Unit>;

    explicit ProfileLines(Text text) : text_(text) {}

    // The value of `key` in `section`, blanks around it removed, quotes kept.
    std::optional<Text> Value(Text section, Text key) const
    {
        const Location where = Locate(section, key);
        if (!where.key) return std::nullopt;
        return where.key->value;
    }

    // The edit that sets `key` in `section` to `value` and changes nothing
    // else (where the line goes, and the line break it ends with: see
    // docs/settings-file.md). The names must be trimmed and fit for writing.
    Edit SetValue(Text section, Text key, Text value) const
    {
        const Location where = Locate(section, key);
        if (where.key) return Rewrite(*where.key, KeyLine(where.key->name, value));
        if (where.section) {
            const Line& after = where.lastKey ? *where.lastKey : *where.section;
            String added = Completion(after);
            added.append(KeyLine(key, value)).append(Eol());
            return {after.next, after.next, std::move(added)};
        }
        String added;
        if (!text_.empty() && text_.back() != Lf) added = CompletionOfText();
        added.push_back(Unit('['));
        added.append(section).push_back(Unit(']'));
        added.append(Eol()).append(KeyLine(key, value)).append(Eol());
        return {text_.size(), text_.size(), std::move(added)};
    }

private:
    static constexpr Unit Cr = Unit('\r');
    static constexpr Unit Lf = Unit('\n');
    static constexpr Unit CrLf[2] = {Unit('\r'), Unit('\n')};

    enum class Kind { Other, Section, Key };

    struct Line
    {
        std::size_t begin = 0;   // first code unit of the line
        std::size_t end = 0;     // end of its content, before its line break
        std::size_t next = 0;    // first code unit of the following line
        bool terminated = false; // ends in LF
        Kind kind = Kind::Other;
        Text name;  // section or key name, trimmed
        Text value; // key value, trimmed
    };

    // What reading and writing need to know about the text.
    struct Location
    {
        std::optional<Line> section; // the header of the section
        std::optional<Line> key;     // the key's line in that section
        std::optional<Line> lastKey; // the last key line of that section
    };

    Location Locate(Text section, Text key) const
    {
        Location where;
        std::size_t pos = 0;
        Line line;
        bool inSection = false;
        for (;;) {
            // Until the section is found only section headers matter.
            if (!inSection) pos = SkipToBracketLine(pos);
            if (!NextLine(pos, line)) break;
            if (line.kind == Kind::Section) {
                if (inSection) break; // only the first section of the name counts
                inSection = text_units::SameName(line.name, section);
                if (inSection) where.section = line;
            } else if (inSection && line.kind == Kind::Key) {
                where.lastKey = line;
                if (!where.key && text_units::SameName(line.name, key)) where.key = line;
            }
        }
        return where;
    }

    // Reads the line at `pos` and moves `pos` on to the next one.
    bool NextLine(std::size_t& pos, Line& line) const
    {
        if (pos >= text_.size()) return false;
        line = Line{};
        line.begin = pos;
        const std::size_t newline = text_.find(Lf, pos);
        line.terminated = newline != Text::npos;
        line.next = line.terminated ? newline + 1 : text_.size();
        line.end = line.terminated ? newline : text_.size();
        if (line.end > line.begin && text_[line.end - 1] == Cr) --line.end;
        pos = line.next;
        Classify(line);
        return true;
    }

    // The start of the next line at or after `pos` whose first non-blank
    // character is "[", the only lines that can be section headers; the end
    // of the text when there is none.
    std::size_t SkipToBracketLine(std::size_t pos) const
    {
        while (pos < text_.size()) {
            const std::size_t bracket = text_.find(Unit('['), pos);
            if (bracket == Text::npos) break;
            std::size_t start = bracket;
            while (start > pos && text_units::IsBlank(text_[start - 1])) --start;
            if (start == pos || text_[start - 1] == Lf) return start;
            const std::size_t newline = text_.find(Lf, bracket);
            if (newline == Text::npos) break;
            pos = newline + 1;
        }
        return text_.size();
    }

    void Classify(Line& line) const
    {
        const Text content = text_units::Trimmed(text_.substr(line.begin, line.end - line.begin));
        if (content.empty()) return;
        if (content.front() == Unit('[')) {
            line.kind = Kind::Section;
            line.name = text_units::Trimmed(content.substr(1, content.find(Unit(']'), 1) - 1));
            return;
        }
        if (content.front() == Unit(';')) return;
        line.kind = Kind::Key;
        const std::size_t equals = content.find(Unit('='));
        line.name = text_units::Trimmed(content.substr(0, equals));
        if (equals != Text::npos) line.value = text_units::Trimmed(content.substr(equals + 1));
    }

    // The text's own line break: its first one, CRLF when it has none.
    Text Eol() const
    {
        const std::size_t newline = text_.find(Lf);
        if (newline == Text::npos || (newline > 0 && text_[newline - 1] == Cr)) return Text(CrLf, 2);
        return Text(CrLf + 1, 1);
    }

    // What a last line without a line break needs to get one: an LF after a
    // final CR (half a CRLF already), the text's own line break otherwise.
    String CompletionOfText() const
    {
        if (!text_.empty() && text_.back() == Cr) return String(1, Lf);
        return String(Eol());
    }

    String Completion(const Line& line) const { return line.terminated ? String() : CompletionOfText(); }

    // The line's content becomes `newLine`; its line break stays, and a last
    // line without one gets one.
    Edit Rewrite(const Line& line, String newLine) const
    {
        if (line.terminated) return {line.begin, line.end, std::move(newLine)};
        newLine.append(text_.substr(line.end)).append(CompletionOfText());
        return {line.begin, line.next, std::move(newLine)};
    }

    static String KeyLine(Text key, Text value)
    {
        String line;
        line.reserve(key.size() + 1 + value.size());
        line.append(key).push_back(Unit('='));
        line.append(value);
        return line;
    }

    Text text_;
};
