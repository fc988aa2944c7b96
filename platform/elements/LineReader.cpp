#include "platform/elements/LineReader.h"

#include <charconv>

#include "platform/elements/HseaText.h"
#include "platform/system/NumberText.h"
#include "platform/system/UserFile.h"

namespace elements {

TextFormatError::TextFormatError(int line, const std::string& what)
    : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line)
{
}

LineReader::LineReader(std::istream& in) : in_(&in) {}

namespace {

// The bytes of a file a user can place, as a stream buffer. A failed read
// throws sys::UserFileError out of the buffer.
class UserFileBuffer : public std::streambuf {
public:
    explicit UserFileBuffer(sys::UserFile file) : file_(std::move(file)) {}

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        const std::size_t got = file_.Read(buffer_, sizeof buffer_);
        if (got == 0)
            return traits_type::eof();
        setg(buffer_, buffer_, buffer_ + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    sys::UserFile file_;
    char buffer_[1 << 16];
};

}  // namespace

LineReader::LineReader(const std::filesystem::path& path)
{
    try {
        file_ = std::make_unique<UserFileBuffer>(sys::UserFile::Open(path.string(), kMaxFileBytes));
        fileStream_ = std::make_unique<std::istream>(file_.get());
        in_ = fileStream_.get();
    } catch (const sys::UserFileError& e) {
        openError_ = e.what();
    }
}

LineReader::~LineReader() = default;

bool LineReader::IsOpen() const { return in_ != nullptr; }

bool LineReader::ReadLine(std::string& line)
{
    if (pushed_) {
        pushed_ = false;
        ++lineNo_;
        line = last_;
        return true;
    }
    if (!IsOpen())
        return false;
    std::streambuf* buf = in_->rdbuf();
    if (!buf)
        return false;
    std::string text;
    bool any = false;
    for (;;) {
        int c;
        try {
            c = buf->sbumpc();
        } catch (const sys::UserFileError& e) {
            throw TextFormatError(lineNo_ + 1, e.what());
        }
        if (c == std::char_traits<char>::eof())
            break;
        any = true;
        if (c == '\n')
            break;
        if (text.size() >= kMaxLineLength)
            throw TextFormatError(lineNo_ + 1, "line longer than " + std::to_string(kMaxLineLength) + " characters");
        text.push_back(static_cast<char>(c));
    }
    if (!any)
        return false;
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    ++lineNo_;
    last_ = text;
    haveLast_ = true;
    line = std::move(text);
    return true;
}

void LineReader::PushBack()
{
    if (pushed_ || !haveLast_)
        throw std::logic_error("LineReader::PushBack: nothing to push back");
    pushed_ = true;
    --lineNo_;
}

bool LineReader::AtEnd()
{
    if (pushed_)
        return false;
    if (!IsOpen() || !in_->rdbuf())
        return true;
    return in_->rdbuf()->sgetc() == std::char_traits<char>::eof();
}

void LineReader::Fail(const std::string& what) const { throw TextFormatError(lineNo_, what); }

std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

namespace {
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}
}  // namespace

namespace {
// The whole field (blanks around it aside) must be the number.
template <class T>
bool ParseWhole(std::string_view field, T& value)
{
    field = TrimBlanks(field);
    if (field.empty())
        return false;
    T v{};
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    if (ec != std::errc() || end != field.data() + field.size())
        return false;
    value = v;
    return true;
}
}  // namespace

bool ParseDouble(std::string_view field, double& value)
{
    // The modeller writes plain numbers: spaces around a field, no '+'.
    constexpr text::NumberForm kFieldForm{.blanks = " ", .plusSign = false};
    const std::optional<double> v = text::ParseNumber(field, kFieldForm);
    if (!v)
        return false;
    value = *v;
    return true;
}

bool ParseInt(std::string_view field, int& value) { return ParseWhole(field, value); }

bool SkipHseaHeader(LineReader& reader)
{
    std::string line;
    if (!reader.ReadLine(line))
        return false;
    if (line.rfind(hsea::kHeaderMark, 0) == 0) {
        for (int i = 1; i < hsea::kLongHeaderLines; ++i) {
            if (!reader.ReadLine(line))
                return false;
        }
        return true;
    }
    return line.rfind(hsea::kCommentMark, 0) == 0;
}

}  // namespace elements
