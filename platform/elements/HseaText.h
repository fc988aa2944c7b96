#pragma once
// Keywords and limits of the HSEA export text (docs/hsea-text.md), shared by
// the SEA modeller that writes it and the readers that read it.

namespace elements::hsea {

// Header: a first line beginning "#@" makes the first four lines a header;
// otherwise the first line alone is the header and must begin with "#".
inline constexpr const char* kHeaderMark = "#@";
inline constexpr const char* kCommentMark = "#";
inline constexpr int kLongHeaderLines = 4;

// Section keywords (first field of a section's opening line).
inline constexpr const char* kBands = "BANDS";            // BANDS domain first last count
inline constexpr const char* kFrequencies = "FREQ";       // FREQ f0 f1 ... (count values)
inline constexpr const char* kSubsystems = "SUBSYSTEMS";  // SUBSYSTEMS n, then n name lines
inline constexpr const char* kMatrix = "MATRIX";          // MATRIX rows columns points
inline constexpr const char* kVector = "VECTOR";          // VECTOR columns points
inline constexpr const char* kPoint = "POINT";            // POINT index frequency (matrix point)
inline constexpr const char* kClf = "CLF";                // CLF from to points

// Bounds a reader accepts (larger counts are damage, not data).
inline constexpr int kMaxBands = 1024;
inline constexpr int kMaxSubsystems = 100000;
// Largest model a reader takes: subsystems x subsystems x bands values of
// its matrix (1 GiB of doubles; 2000 subsystems at 31 bands).
inline constexpr long long kMaxMatrixValues = 128LL << 20;

}  // namespace elements::hsea

namespace elements {
class LineReader;
// Skips the header lines of an HSEA export (see kHeaderMark). Returns false
// when the first line is missing or begins with neither mark, or when the
// long header is cut short.
bool SkipHseaHeader(LineReader& reader);
}  // namespace elements
