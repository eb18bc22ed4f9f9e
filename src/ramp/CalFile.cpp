#include "ramp/CalFile.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvara {

namespace {

// One word of CGATS text; a quoted string is one word, without its quotes.
struct Token {
    std::string_view text;
    bool startsLine = false;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The words of CGATS text in order; '#' comments out the rest of its line.
class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}

    std::optional<Token> Next()
    {
        bool startsLine = at_ == 0;
        while (at_ < text_.size() && (IsSpace(text_[at_]) || text_[at_] == '#')) {
            if (text_[at_] == '#') {
                while (at_ < text_.size() && text_[at_] != '\n') {
                    ++at_;
                }
                continue;
            }
            startsLine = startsLine || text_[at_] == '\n';
            ++at_;
        }
        if (at_ == text_.size()) {
            return std::nullopt;
        }
        if (text_[at_] == '"') {
            const std::size_t start = ++at_;
            while (at_ < text_.size() && text_[at_] != '"' && text_[at_] != '\n') {
                ++at_;
            }
            const Token token{text_.substr(start, at_ - start), startsLine};
            if (at_ < text_.size() && text_[at_] == '"') {
                ++at_;
            }
            return token;
        }
        const std::size_t start = at_;
        while (at_ < text_.size() && !IsSpace(text_[at_]) && text_[at_] != '#') {
            ++at_;
        }
        return Token{text_.substr(start, at_ - start), startsLine};
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

enum Column { kInput, kRed, kGreen, kBlue, kColumns };
constexpr std::array<std::string_view, kColumns> kColumnNames = {"RGB_I", "RGB_R", "RGB_G", "RGB_B"};

// What the header says about the table, as far as it has been read.
struct TableLayout {
    std::optional<std::uint32_t> fields;                  // NUMBER_OF_FIELDS
    std::optional<std::vector<std::string_view>> format;  // the names between BEGIN_DATA_FORMAT and END_DATA_FORMAT
    std::optional<std::uint32_t> sets;                    // NUMBER_OF_SETS
};

Refusal Refuse(std::string reason) { return Refusal{"calibration file" + std::move(reason)}; }

// The count that follows a keyword on its line.
std::optional<std::uint32_t> ReadCount(Tokens& tokens)
{
    const std::optional<Token> token = tokens.Next();
    std::uint32_t count = 0;
    if (!token || token->startsLine) {
        return std::nullopt;
    }
    const char* const end = token->text.data() + token->text.size();
    const std::from_chars_result read = std::from_chars(token->text.data(), end, count);
    if (read.ec != std::errc{} || read.ptr != end) {
        return std::nullopt;
    }
    return count;
}

std::optional<double> ReadNumber(std::string_view text)
{
    double value = 0;
    const char* const end = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), end, value);
    if (read.ec != std::errc{} || read.ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::vector<std::string_view>> ReadFormat(Tokens& tokens)
{
    std::vector<std::string_view> names;
    while (const std::optional<Token> token = tokens.Next()) {
        if (token->text == "END_DATA_FORMAT") {
            return names;
        }
        names.push_back(token->text);
    }
    return std::nullopt;
}

// Where each of the four columns is in a row, or why it cannot be told.
std::optional<Refusal> FindColumns(const std::vector<std::string_view>& format, std::array<std::size_t, kColumns>& at)
{
    for (int column = 0; column < kColumns; ++column) {
        const std::string name(kColumnNames[column]);
        std::size_t found = 0;
        for (std::size_t field = 0; field < format.size(); ++field) {
            if (format[field] == kColumnNames[column]) {
                at[column] = field;
                ++found;
            }
        }
        if (found == 0) {
            return Refuse(" without an " + name + " column");
        }
        if (found > 1) {
            return Refuse(" with more than one " + name + " column");
        }
    }
    return std::nullopt;
}

std::optional<Refusal> CheckLayout(const TableLayout& layout)
{
    if (!layout.fields) {
        return Refuse(" without NUMBER_OF_FIELDS before BEGIN_DATA");
    }
    if (!layout.format) {
        return Refuse(" without BEGIN_DATA_FORMAT before BEGIN_DATA");
    }
    if (!layout.sets) {
        return Refuse(" without NUMBER_OF_SETS before BEGIN_DATA");
    }
    if (*layout.fields != layout.format->size()) {
        return Refuse(": NUMBER_OF_FIELDS is " + std::to_string(*layout.fields) + ", but BEGIN_DATA_FORMAT names " +
                      std::to_string(layout.format->size()) + " fields");
    }
    if (*layout.sets < 2) {
        return Refuse(" with too few rows: NUMBER_OF_SETS " + std::to_string(*layout.sets) +
                      " (at least 2 are needed)");
    }
    return std::nullopt;
}

using ColumnValues = std::array<std::vector<double>, kColumns>;

// The values between BEGIN_DATA and END_DATA, row after row; only the four
// columns are read as numbers.
std::optional<Refusal> ReadValues(Tokens& tokens, const TableLayout& layout,
                                  const std::array<std::size_t, kColumns>& at, ColumnValues& values)
{
    const std::uint64_t needed = std::uint64_t{*layout.fields} * *layout.sets;
    const std::string rows =
        " NUMBER_OF_SETS " + std::to_string(*layout.sets) + " rows of " + std::to_string(*layout.fields) + " fields";
    std::uint64_t count = 0;
    for (;;) {
        const std::optional<Token> token = tokens.Next();
        if (!token) {
            return Refuse(": its data end without END_DATA");
        }
        if (token->text == "END_DATA") {
            break;
        }
        if (count == needed) {
            return Refuse(": its data hold more values than" + rows);
        }
        const std::uint64_t field = count % *layout.fields;
        for (int column = 0; column < kColumns; ++column) {
            if (at[column] != field) {
                continue;
            }
            const std::optional<double> value = ReadNumber(token->text);
            if (!value || *value < 0 || *value > 1) {
                const std::string where = ": " + std::string(kColumnNames[column]) + " in row " +
                                          std::to_string(count / *layout.fields + 1) + " is ";
                return Refuse(where + (value ? NumberText(*value) + ", outside 0 to 1" : "not a number"));
            }
            values[column].push_back(*value);
        }
        ++count;
    }
    if (count != needed) {
        return Refuse(": its data hold fewer values than" + rows);
    }
    return std::nullopt;
}

// The rows are taken as evenly spaced; a quarter of a step leaves room for
// the digits a writer rounds RGB_I to.
std::optional<Refusal> CheckInputSteps(const std::vector<double>& input)
{
    const double step = 1.0 / static_cast<double>(input.size() - 1);
    for (std::size_t row = 0; row < input.size(); ++row) {
        const double expected = static_cast<double>(row) * step;
        if (std::abs(input[row] - expected) > step / 4) {
            return Refuse(": RGB_I in row " + std::to_string(row + 1) + " is " + NumberText(input[row]) + ", not " +
                          NumberText(expected) + " (the rows must step evenly from 0 to 1)");
        }
    }
    return std::nullopt;
}

// Interpolates between the rows in floating point and rounds once at the end,
// as dispwin does when it loads a .cal (measured: the same ramps).
void MapRows(const std::vector<double>& rows, RampPlane& plane)
{
    const std::uint64_t span = kRampEntries - 1;
    for (std::size_t j = 0; j < kRampEntries; ++j) {
        const std::uint64_t position = j * (rows.size() - 1);
        const std::size_t below = position / span;
        const std::uint64_t fraction = position % span;
        const double level =
            fraction == 0 ? rows[below]
                          : rows[below] + (rows[below + 1] - rows[below]) * static_cast<double>(fraction) / span;
        plane[j] = EntryOf(level);
    }
}

CurvesOrRefusal DecodeTable(Tokens& tokens, const TableLayout& layout)
{
    if (std::optional<Refusal> refusal = CheckLayout(layout)) {
        return *refusal;
    }
    std::array<std::size_t, kColumns> at{};
    if (std::optional<Refusal> refusal = FindColumns(*layout.format, at)) {
        return *refusal;
    }
    ColumnValues values;
    if (std::optional<Refusal> refusal = ReadValues(tokens, layout, at, values)) {
        return *refusal;
    }
    if (std::optional<Refusal> refusal = CheckInputSteps(values[kInput])) {
        return *refusal;
    }
    DecodedCurves curves;
    for (int plane = 0; plane < kRampPlanes; ++plane) {
        const std::vector<double>& rows = values[kRed + plane];
        MapRows(rows, PlaneOf(curves.ramp, plane));
        std::vector<std::uint16_t>& curve = curves.curves[plane];
        for (const double row : rows) {
            curve.push_back(EntryOf(row));
        }
    }
    curves.description = "calibration file: " + std::to_string(*layout.sets) + " rows";
    return curves;
}

}  // namespace

// Header lines are a keyword and its value; only those that shape the table
// are read.
CurvesOrRefusal DecodeCalFile(std::string_view text)
{
    Tokens tokens(text);
    const std::optional<Token> first = tokens.Next();
    if (!first || first->text != "CAL") {
        return Refuse(" does not begin with CAL");
    }
    TableLayout layout;
    while (const std::optional<Token> token = tokens.Next()) {
        if (!token->startsLine) {
            continue;
        }
        if (token->text == "NUMBER_OF_FIELDS" || token->text == "NUMBER_OF_SETS") {
            std::optional<std::uint32_t> count = ReadCount(tokens);
            if (!count) {
                return Refuse(": " + std::string(token->text) + " is not a count");
            }
            (token->text == "NUMBER_OF_FIELDS" ? layout.fields : layout.sets) = count;
        } else if (token->text == "BEGIN_DATA_FORMAT") {
            layout.format = ReadFormat(tokens);
            if (!layout.format) {
                return Refuse(": BEGIN_DATA_FORMAT without END_DATA_FORMAT");
            }
        } else if (token->text == "BEGIN_DATA") {
            return DecodeTable(tokens, layout);
        }
    }
    return Refuse(" without BEGIN_DATA");
}

}  // namespace kelvara
