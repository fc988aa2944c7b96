#include "platform/elements/TextSections.h"

namespace elements::text {

std::vector<std::string_view> OpenSection(LineReader& in, std::string& line, std::string_view keyword)
{
    if (!in.ReadLine(line))
        return {};
    std::vector<std::string_view> fields = SplitTabs(line);
    if (fields.front() != keyword) {
        in.PushBack();
        return {};
    }
    return fields;
}

int IntField(const LineReader& in, const std::vector<std::string_view>& fields, std::size_t index, int lo, int hi,
             const char* what)
{
    int value = 0;
    if (index >= fields.size() || !ParseInt(fields[index], value))
        in.Fail(std::string("missing or bad ") + what);
    if (value < lo || value > hi)
        in.Fail(std::string(what) + " " + std::to_string(value) + " outside " + std::to_string(lo) + ".." +
                std::to_string(hi));
    return value;
}

double NumberField(const LineReader& in, std::string_view field, const char* what)
{
    double value = 0.0;
    if (!ParseDouble(field, value))
        in.Fail(std::string("not a finite number in ") + what + ": \"" + std::string(field.substr(0, 40)) + "\"");
    return value;
}

void ExpectFields(const LineReader& in, const std::vector<std::string_view>& fields, std::size_t count,
                  const char* what)
{
    if (fields.size() != count)
        in.Fail(std::string(what) + ": " + std::to_string(fields.size()) + " fields, " + std::to_string(count) +
                " expected");
}

std::string& NextLine(LineReader& in, std::string& line, const char* what)
{
    if (!in.ReadLine(line))
        throw TextFormatError(in.LineNumber() + 1, std::string("unexpected end of file (") + what + ")");
    return line;
}

void ReadPointLines(LineReader& in, int count, int width, std::vector<double>& xs, std::vector<double>& values)
{
    std::string line;
    xs.assign(static_cast<std::size_t>(count), 0.0);
    values.reserve(values.size() + static_cast<std::size_t>(count) * static_cast<std::size_t>(width));
    for (int i = 0; i < count; ++i) {
        NextLine(in, line, "point line");
        const std::vector<std::string_view> fields = SplitTabs(line);
        ExpectFields(in, fields, static_cast<std::size_t>(width) + 1, "point line");
        xs[static_cast<std::size_t>(i)] = NumberField(in, fields[0], "point frequency");
        for (int k = 0; k < width; ++k)
            values.push_back(NumberField(in, fields[static_cast<std::size_t>(k) + 1], "point value"));
    }
}

}  // namespace elements::text
