#include "csv_format.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "csv_columns.h"
#include "csv_rows.h"
#include "utf16_start.h"
#include "double_format.h"
#include "wkt_geometry.h"

using csv::ByteSet;
using csv::RowEnd;
using csv::RowScanner;

namespace {

constexpr std::size_t kByteOrderMarkLength = 3;

bool StartsWith(const char* first, const char* last, const char* bytes, std::size_t count) {
    return static_cast<std::size_t>(last - first) >= count && std::memcmp(first, bytes, count) == 0;
}

// Appends a header cell, quoted when it holds the separator, a quote or a line break.
void AppendCell(std::string& out, const char* text, char separator) {
    const bool quote = std::strchr(text, separator) != nullptr || std::strpbrk(text, "\"\r\n") != nullptr;
    if (quote) out.push_back('"');
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '"') out.push_back('"');
        out.push_back(*p);
    }
    if (quote) out.push_back('"');
}

bool Append(TextBuffer& out, const char* first, std::size_t size) {
    if (!out.Reserve(size)) return false;
    if (size > 0) std::memcpy(out.end(), first, size);
    out.size += size;
    return true;
}

std::ptrdiff_t Failed(FormatProblem& problem, FormatProblem::Code code, std::size_t bytes = 0) {
    problem.code = code;
    problem.bytes = bytes;
    return RecordFormat::kFailed;
}

std::ptrdiff_t OutOfMemory(FormatProblem& problem) { return Failed(problem, FormatProblem::Code::NoMemoryForHeader); }

// The word rd_flag holds for a row whose result does not hold.
enum class RowFlag { None, NoPosition, OutsideArea, OutsideGrid };

constexpr std::size_t kLongestFlag = 13;  // ",outside-area" and the like

char* WriteFlag(RowFlag flag, char separator, char* out) {
    static const char* const kWords[] = {"", "no-position", "outside-area", "outside-grid"};
    *out++ = separator;
    for (const char* p = kWords[static_cast<int>(flag)]; *p != '\0'; ++p) *out++ = *p;
    return out;
}

// A first line none of whose cells is a latitude or longitude name, as a
// line of numbers is.
bool NamesNoCoordinate(const std::vector<std::string>& cells) {
    for (const std::string& cell : cells) {
        if (csv::IsLatitudeName(cell) || csv::IsLongitudeName(cell)) return false;
    }
    return true;
}

// The line, counted from 1 at `rowFirst`, where the quoted cell still open
// at `last` opened.
std::int64_t LineOfOpenQuote(const char* rowFirst, const char* last, char separator) {
    csv::QuotedCells cells(rowFirst, last, separator);
    const char* open = nullptr;
    const char* close = nullptr;
    const char* unclosed = rowFirst;
    while (cells.Next(open, close)) {
        if (close == nullptr) {
            unclosed = open;
            break;
        }
    }
    std::int64_t line = 1;
    for (const char* p = rowFirst; p < unclosed; ++p) {
        if (*p == '\n' || (*p == '\r' && !(p + 1 < unclosed && p[1] == '\n'))) ++line;
    }
    return line;
}

// Whether a WKT column's first rows hold a geometry other than a point:
// then every row gets the geometry in an added WKT cell. Points alone keep
// the two cells they always had.
bool SampleHoldsGeometries(const std::vector<csv::SampleRow>& rows, std::ptrdiff_t column) {
    if (column < 0) return false;
    for (const csv::SampleRow& row : rows) {
        if (static_cast<std::size_t>(column) >= row.size()) continue;
        const auto& cell = row[static_cast<std::size_t>(column)];
        const csv::WktReading reading = csv::ReadWkt(cell.first, cell.second);
        if (reading.status == csv::WktReading::Status::Read && reading.type != csv::WktType::Point) return true;
    }
    return false;
}

// A WKT geometry's positions converted one by one, in the order WKT
// writes them: RD x y, and longitude latitude converting back.
class GeometryPositions final : public csv::WktPositions {
public:
    GeometryPositions(const PointTransform& transform, csv::PositionKind kind, bool swapped, int decimals)
        : transform_(transform),
          kind_(kind),
          swapped_(swapped),
          decimals_(decimals),
          formulas_(kind == csv::PositionKind::Geographic ? transform.options().batch : nullptr) {}

    // The point's result already computed for its rd_x and rd_y: written as it is.
    void Known(double first, double second) {
        known_ = true;
        knownFirst_ = first;
        knownSecond_ = second;
    }

    char* Position(double a, double b, char* out) const override {
        double first = knownFirst_, second = knownSecond_;
        if (!known_) {
            double inFirst, inSecond;
            csv::WktPosition(kind_, swapped_, a, b, inFirst, inSecond);
            const bool reverse = kind_ == csv::PositionKind::Rd;
            if (!reverse && !csv::PlausiblePosition(kind_, inFirst, inSecond)) return nullptr;
            if (formulas_ != nullptr) {
                formulas_->forwardOne(inFirst, inSecond, first, second);
            } else if (!transform_.Apply(inFirst, inSecond, first, second)) {
                outsideGrid = true;
            }
            if (!(reverse ? transform_.InArea(first, second) : transform_.InArea(inFirst, inSecond))) outsideArea = true;
            if (reverse && !(std::isfinite(first) && std::isfinite(second))) return nullptr;
        }
        const bool reverse = kind_ == csv::PositionKind::Rd;
        out = FormatFixed(reverse ? second : first, decimals_, out);
        *out++ = ' ';
        return FormatFixed(reverse ? first : second, decimals_, out);
    }

    mutable bool outsideArea = false;
    mutable bool outsideGrid = false;

private:
    const PointTransform& transform_;
    csv::PositionKind kind_;
    bool swapped_;
    int decimals_;
    const PointBatch* formulas_;  // the method's own for a finite position (the polynomial's), or none
    bool known_ = false;
    double knownFirst_ = 0, knownSecond_ = 0;
};

}  // namespace

csv::WktReading CsvFormat::AppendGeometry(const char* first, const char* last, const csv::WktPositions& positions,
                                          TextBuffer& out, bool& memory) const {
    memory = true;
    const std::size_t before = out.size;
    if (!out.Reserve(1)) return memory = false, csv::WktReading{};
    *out.end() = separator_;
    ++out.size;
    const std::size_t cell = out.size;
    csv::WktReading reading =
        csv::WriteWkt(first, last, positions, kind_ == csv::PositionKind::Rd ? "SRID=4326" : "SRID=28992", out, memory);
    if (!reading.written) {
        out.size = before;
        return reading;
    }
    // Quoted when it holds the separator (a comma between positions), as any cell would be.
    bool quote = false;
    for (std::size_t i = cell; i < out.size && !quote; ++i) quote = out.data[i] == separator_ || out.data[i] == '"';
    if (quote) {
        if (!out.Reserve(2)) {
            out.size = before;
            return memory = false, csv::WktReading{};
        }
        std::memmove(out.data + cell + 1, out.data + cell, out.size - cell);
        out.data[cell] = '"';
        out.size += 1;
        out.data[out.size++] = '"';
    }
    return reading;
}

CsvFormat::CsvFormat(const CsvOptions& options, const PointTransform& transform)
    : options_(options),
      transform_(transform),
      kind_(transform.options().reverse ? csv::PositionKind::Rd : csv::PositionKind::Geographic),
      decimals_(transform.options().reverse ? 9 : RdDecimals(transform.options().method)) {}

std::ptrdiff_t CsvFormat::FindColumns(const std::vector<std::string>* header, const std::string& latitudeChoice,
                                      const std::string& longitudeChoice, const char* rowsStart, const char* last,
                                      bool atEnd, FormatProblem& problem) {
    const bool reverse = kind_ == csv::PositionKind::Rd;
    // CheckOptions refuses a WKT column beside the pair; the pair decides.
    const bool pairGiven = !latitudeChoice.empty() || !longitudeChoice.empty();
    const bool wktGiven = !options_.wktColumn.empty() && !pairGiven;
    if (pairGiven || (header == nullptr && !wktGiven)) {
        return csv::ChooseColumns(header, latitudeChoice, longitudeChoice, latitude_, longitude_, problem, reverse)
                   ? 0
                   : kFailed;
    }

    // The first rows, whose cells decide.
    const csv::RowScanner scanner(separator_);
    std::vector<csv::SampleRow> sample;
    const char* row = rowsStart;
    while (sample.size() < static_cast<std::size_t>(kSampleRows)) {
        if (row == last) {
            if (atEnd) break;
            return kNeedMoreInput;
        }
        csv::SampleRow cells;
        const RowEnd end = scanner.Read(row, last, [&](std::ptrdiff_t, const char* a, const char* b) {
            cells.emplace_back(a, b);
        });
        if (end.textEnd == last && !atEnd) {
            if (static_cast<std::size_t>(last - rowsStart) > kSampleBytes) break;
            return kNeedMoreInput;
        }
        if (static_cast<std::size_t>(end.textEnd - rowsStart) > kSampleBytes) break;
        if (!csv::IsBlankRow(row, end.textEnd, separator_)) sample.push_back(std::move(cells));
        if (end.textEnd == last) break;
        row = end.next;
    }

    if (wktGiven) {
        if (!csv::ChooseColumn(header, options_.wktColumn, FormatProblem::Column::Wkt, wkt_, problem)) return kFailed;
        latitude_ = longitude_ = -1;
        wktSwapped_ = csv::WktSwapped(kind_, wkt_, sample);
        geometries_ = SampleHoldsGeometries(sample, wkt_);
        return 0;
    }
    csv::PositionColumns found;
    if (!csv::FindPositionColumns(kind_, *header, sample, separator_, found, problem)) {
        // Nothing to weigh them by: the names alone, worded as they are.
        if (problem.code == FormatProblem::Code::None)
            csv::ChooseColumns(header, "", "", latitude_, longitude_, problem, reverse);
        return kFailed;
    }
    latitude_ = found.first;
    longitude_ = found.second;
    wkt_ = found.wkt;
    wktSwapped_ = found.wktSwapped;
    geometries_ = SampleHoldsGeometries(sample, wkt_);
    return 0;
}

std::ptrdiff_t CsvFormat::Start(const char* first, const char* last, bool atEnd, TextBuffer& out,
                                PieceReport& report, FormatProblem& problem, std::size_t maxHeldLine) {
    maxHeldLine_ = maxHeldLine;
    const std::size_t size = static_cast<std::size_t>(last - first);
    if (size < kByteOrderMarkLength && !atEnd) return kNeedMoreInput;

    if (StartsAsUtf16(first, last)) return Failed(problem, FormatProblem::Code::Utf16);
    const bool byteOrderMark = StartsWith(first, last, "\xEF\xBB\xBF", kByteOrderMarkLength);
    const char* text = byteOrderMark ? first + kByteOrderMarkLength : first;
    if (text == last && atEnd) {
        empty_ = true;
        if (byteOrderMark && !Append(out, first, kByteOrderMarkLength)) return OutOfMemory(problem);
        return text - first;
    }

    // The first line: the separator and the header.
    separator_ = options_.separator != 0 ? options_.separator : ',';
    if (options_.separator == 0) {
        // The first row's end as far as the separator is not known yet: a
        // quote opens a cell after any of the three candidates.
        const char* end = text;
        bool cellStart = true;
        for (; end < last && !csv::IsLineBreak(*end); ++end) {
            if (*end == '"' && cellStart) {
                for (++end; end < last; ++end) {
                    if (*end != '"') continue;
                    if (end + 1 < last && end[1] == '"') ++end;
                    else break;
                }
                if (end == last) break;
                cellStart = false;
                continue;
            }
            cellStart = *end == ',' || *end == ';' || *end == '\t';
        }
        if (end == last && !atEnd) {
            if (size > kMaxHeaderBytes) return Failed(problem, FormatProblem::Code::FirstLineTooLong, kMaxHeaderBytes);
            return kNeedMoreInput;
        }
        separator_ = csv::DetectSeparator(text, end);
    }
    const RowScanner scanner(separator_);

    std::vector<std::string> header;
    const char* rowsStart = text;
    RowEnd headerRow{text, text, 0, 0, false};
    if (options_.header) {
        headerRow = scanner.Read(text, last, [&](std::ptrdiff_t, const char* cellFirst, const char* cellLast) {
            header.push_back(csv::CellText(cellFirst, cellLast));
        });
        // Complete once its line break is seen whole (a CR may be the
        // first half of CR LF), or at the end of the input.
        const bool complete = atEnd || (headerRow.textEnd != last &&
                                        !(*headerRow.textEnd == '\r' && headerRow.textEnd + 1 == last));
        if (!complete) {
            if (size > kMaxHeaderBytes) return Failed(problem, FormatProblem::Code::HeaderTooLong, kMaxHeaderBytes);
            return kNeedMoreInput;
        }
        if (headerRow.unclosedQuote) {
            // The whole input is the header: nothing to find columns in.
            report.unclosedQuote.Note(LineOfOpenQuote(text, last, separator_));
            return headerRow.next - first;
        }
        headerCells_ = headerRow.cells;
        rowsStart = headerRow.next;
    } else {
        headerCells_ = 0;
    }
    header_ = options_.header;
    std::string latitudeChoice = options_.latitudeColumn;
    std::string longitudeChoice = options_.longitudeColumn;
    if (header_ && NamesNoCoordinate(header) && latitudeChoice.empty() && longitudeChoice.empty() &&
        !options_.latitudeWithoutNames.empty() && !options_.longitudeWithoutNames.empty()) {
        header_ = false;
        headerCells_ = 0;
        rowsStart = text;
        latitudeChoice = options_.latitudeWithoutNames;
        longitudeChoice = options_.longitudeWithoutNames;
    }

    const std::ptrdiff_t columns =
        FindColumns(header_ ? &header : nullptr, latitudeChoice, longitudeChoice, rowsStart, last, atEnd, problem);
    if (columns != 0) return columns;
    if (transform_.options().heights && kind_ == csv::PositionKind::Geographic && wkt_ >= 0) {
        // Found by what the rows hold: a WKT column has no height cell to read.
        problem.code = FormatProblem::Code::HeightsFromWktPoints;
        problem.candidates[0] = wkt_;
        problem.header = header;
        return kFailed;
    }
    if (transform_.options().heights && kind_ == csv::PositionKind::Geographic && wkt_ < 0 &&
        !csv::ChooseHeightColumn(options_.header ? &header : nullptr, options_.heightColumn, latitude_, longitude_,
                                 height_, problem))
        return kFailed;
    auto nameOf = [&](std::ptrdiff_t column) {
        return header_ && column >= 0 && static_cast<std::size_t>(column) < header.size()
                   ? header[static_cast<std::size_t>(column)]
                   : std::string();
    };
    firstName_ = nameOf(latitude_);
    secondName_ = nameOf(longitude_);
    wktName_ = nameOf(wkt_);

    // The decimal mark, from the first rows that end within the window.
    // WKT writes its numbers with a point.
    if (options_.decimalComma) {
        decimalMark_ = ',';
    } else if (separator_ == ',' || wkt_ >= 0) {
        decimalMark_ = '.';
    } else {
        csv::DecimalMarkVote vote;
        const char* row = rowsStart;
        for (int rows = 0; rows < kDecimalMarkRows; ++rows) {
            if (row == last && atEnd) break;
            const char* cells[4] = {nullptr, nullptr, nullptr, nullptr};
            const RowEnd end = scanner.Read(row, last, [&](std::ptrdiff_t index, const char* a, const char* b) {
                if (index == latitude_) cells[0] = a, cells[1] = b;
                if (index == longitude_) cells[2] = a, cells[3] = b;
            });
            if (end.textEnd == last && !atEnd) {
                // Its end is past what has been read: past the window, or not known yet.
                if (static_cast<std::size_t>(last - rowsStart) > kDecimalMarkBytes) break;
                return kNeedMoreInput;
            }
            if (static_cast<std::size_t>(end.textEnd - rowsStart) > kDecimalMarkBytes) break;
            if (cells[0] != nullptr) vote.Add(cells[0], cells[1]);
            if (cells[2] != nullptr) vote.Add(cells[2], cells[3]);
            if (end.textEnd == last) break;
            row = end.next;
        }
        decimalMark_ = vote.Mark();
    }
    quoteNumbers_ = separator_ == decimalMark_ || separator_ == '-' || (separator_ >= '0' && separator_ <= '9') ||
                    std::strchr("infaINFA", separator_) != nullptr;

    // The output's start: the byte-order mark, the header with the two new cells.
    std::string start;
    if (byteOrderMark) start.append(first, kByteOrderMarkLength);
    if (header_) {
        start.append(text, headerRow.textEnd);
        if (!headerRow.unclosedQuote) {
            const bool reverse = kind_ == csv::PositionKind::Rd;
            start.push_back(separator_);
            AppendCell(start, reverse ? "lat" : "rd_x", separator_);
            start.push_back(separator_);
            AppendCell(start, reverse ? "lon" : "rd_y", separator_);
            if (geometries_) {
                start.push_back(separator_);
                AppendCell(start, reverse ? "wkt" : "rd_wkt", separator_);
            }
            if (height_ >= 0) {
                start.push_back(separator_);
                AppendCell(start, "nap_h", separator_);
            }
            if (options_.flagColumn) {
                start.push_back(separator_);
                AppendCell(start, "rd_flag", separator_);
            }
        }
        start.append(headerRow.textEnd, headerRow.next);
        report.lines += headerRow.lineBreaksInside + (headerRow.textEnd != last ? 1 : 0);
        if (headerRow.textEnd == last && !csv::IsLineBreak(last[-1])) report.lines += 1;  // no line end
    }
    if (!Append(out, start.data(), start.size())) return OutOfMemory(problem);
    return (header_ ? headerRow.next : text) - first;
}

const char* CsvFormat::CompleteRecordsEnd(const char* first, const char* last) const {
    // Line breaks count only outside quoted cells, in the stretches between
    // them. The last one is wanted: the stretches are noted going forward
    // and searched from the last; the ring keeps the latest, and only a
    // block whose last kRing stretches hold no line break is walked again.
    constexpr long kRing = 256;
    const char* stretchFirst[kRing];
    const char* stretchLast[kRing];
    long stretches = 0;
    {
        csv::QuotedCells cells(first, last, separator_);
        const char* from = first;
        for (;;) {
            const char* open = nullptr;
            const char* close = nullptr;
            const bool quoted = cells.Next(open, close);
            stretchFirst[stretches % kRing] = from;
            stretchLast[stretches % kRing] = quoted ? open : last;
            ++stretches;
            if (!quoted || close == nullptr) break;
            from = close;
        }
    }
    const ByteSet lineBreaks('\n', '\r', '\r');
    auto lastEnd = [&](const char* a, const char* b) -> const char* {
        const char* lineBreak = lineBreaks.FindLast(a, b);
        // A CR as the last byte read may be the first half of CR LF.
        if (lineBreak != nullptr && *lineBreak == '\r' && lineBreak + 1 == last) lineBreak = lineBreaks.FindLast(a, lineBreak);
        return lineBreak == nullptr ? nullptr : lineBreak + 1;
    };
    const long oldest = stretches > kRing ? stretches - kRing : 0;
    for (long i = stretches - 1; i >= oldest; --i) {
        const char* end = lastEnd(stretchFirst[i % kRing], stretchLast[i % kRing]);
        if (end != nullptr) return end;
    }
    const char* end = nullptr;
    csv::QuotedCells cells(first, last, separator_);
    const char* from = first;
    for (long i = 0; i < oldest; ++i) {
        const char* open = nullptr;
        const char* close = nullptr;
        cells.Next(open, close);
        const char* found = lastEnd(from, open);
        if (found != nullptr) end = found;
        from = close;
    }
    return end;
}

void CsvFormat::SplitPieces(const char* first, const char* last, int count, const char** bounds) const {
    bounds[0] = first;
    bounds[count] = last;
    if (count <= 1) return;
    csv::QuotedCells cells(first, last, separator_);
    const ByteSet lineBreaks('\n', '\r', '\r');
    const char* open = nullptr;
    const char* close = nullptr;
    bool quoted = cells.Next(open, close);
    const double size = static_cast<double>(last - first);
    const char* previous = first;
    for (int k = 1; k < count; ++k) {
        const char* p = first + static_cast<std::ptrdiff_t>(size * k / count);
        if (p < previous) p = previous;
        const char* bound = last;
        // The first row start after p: the first line break at or after
        // it outside quoted cells.
        for (;;) {
            while (quoted && close != nullptr && close <= p) quoted = cells.Next(open, close);
            if (quoted && open <= p) {
                if (close == nullptr) break;
                p = close;
                continue;
            }
            const char* stretchEnd = quoted ? open : last;
            const char* lineBreak = lineBreaks.FindFirst(p, stretchEnd);
            if (lineBreak < stretchEnd) {
                bound = csv::SkipLineBreak(lineBreak, last);
                break;
            }
            if (!quoted || close == nullptr) break;
            p = close;
        }
        bounds[k] = bound;
        previous = bound;
    }
}

char* CsvFormat::WriteNumber(double value, int decimals, char* out) const {
    *out++ = separator_;
    if (quoteNumbers_) *out++ = '"';
    char* end = FormatFixed(value, decimals, out);
    if (decimalMark_ != '.' && end - out >= decimals + 1 && end[-decimals - 1] == '.') end[-decimals - 1] = decimalMark_;
    out = end;
    if (quoteNumbers_) *out++ = '"';
    return out;
}

char* CsvFormat::WriteCoordinates(double x, double y, char* out) const {
    if (decimals_ != 3) return WriteNumber(y, decimals_, WriteNumber(x, decimals_, out));
    // separator [quote] x [quote] separator [quote] y [quote]
    const unsigned char separator = static_cast<unsigned char>(separator_);
    *out++ = separator_;
    if (quoteNumbers_) *out++ = '"';
    const std::uint64_t between = quoteNumbers_ ? '"' | (std::uint64_t{separator} << 8) | ('"' << 16) : separator;
    out = FormatFixedPair(x, y, 3, decimalMark_, between, quoteNumbers_ ? 3 : 1, out);
    if (quoteNumbers_) *out++ = '"';
    return out;
}

char* CsvFormat::WriteWithHeight(double latitude, double longitude, const char* heightFirst, const char* heightLast,
                                 std::int64_t rowLine, PieceReport& piece, char* out) const {
    double h = std::numeric_limits<double>::quiet_NaN();
    const bool hasHeight =
        heightFirst != nullptr && csv::CellNumber(heightFirst, heightLast, decimalMark_, h) && std::isfinite(h);
    double x, y, napHeight;
    if (!transform_.Apply(latitude, longitude, h, x, y, napHeight)) piece.outsideGrid.Note(rowLine);
    out = WriteCoordinates(x, y, out);
    // No height to write is an empty cell, as for a row without a position.
    if (!hasHeight) {
        piece.noHeight.Note(rowLine);
    } else if (napHeight != napHeight) {
        piece.outsideGeoid.Note(rowLine);
    } else {
        return WriteNumber(napHeight, 4, out);
    }
    *out++ = separator_;
    return out;
}

bool CsvFormat::ConvertPiece(const char* first, const char* last, TextBuffer& out, PieceReport& report) const {
    const RowScanner scanner(separator_);
    const bool reverse = kind_ == csv::PositionKind::Rd;
    // By a method with formulas for many at once (the polynomial), a finite
    // position needs nothing of Apply but its forward formula.
    const PointBatch* const formulas = reverse ? nullptr : transform_.options().batch;
    const std::ptrdiff_t latitudeColumn = latitude_;
    const std::ptrdiff_t longitudeColumn = longitude_;
    const std::ptrdiff_t wktColumn = wkt_;
    const std::ptrdiff_t heightColumn = reverse ? -1 : height_;
    const std::size_t flagLength = options_.flagColumn ? kLongestFlag : 0;
    const bool plainRows = TakesPlainRows();
    PieceReport piece;
    std::int64_t lines = 0;
    const char* p = first;
    while (p < last) {
        if (plainRows) {
            if (!ConvertPlainRows(p, first, last, out, lines, piece)) return false;
            if (p == last) break;
        }
        const char* latitudeFirst = nullptr;
        const char* latitudeLast = nullptr;
        const char* longitudeFirst = nullptr;
        const char* longitudeLast = nullptr;
        const char* heightFirst = nullptr;
        const char* heightLast = nullptr;
        RowEnd row;
        const char* cells[4];
        if (heightColumn < 0 && wktColumn < 0 &&
            scanner.ReadUnquoted(p, last, latitudeColumn, longitudeColumn, cells, row)) {
            latitudeFirst = cells[0], latitudeLast = cells[1], longitudeFirst = cells[2], longitudeLast = cells[3];
        } else {
            row = scanner.Read(p, last, [&](std::ptrdiff_t index, const char* a, const char* b) {
                if (index == latitudeColumn || index == wktColumn) latitudeFirst = a, latitudeLast = b;
                if (index == longitudeColumn || index == wktColumn) longitudeFirst = a, longitudeLast = b;
                if (index == heightColumn) heightFirst = a, heightLast = b;
            });
        }
        const std::int64_t rowLine = lines + 1;
        lines += row.lineBreaksInside + (row.textEnd != last ? 1 : 0);
        const std::size_t textLength = static_cast<std::size_t>(row.textEnd - p);
        const std::size_t breakLength = static_cast<std::size_t>(row.next - row.textEnd);

        // A quote still open at the end of the input (only the last row
        // can hold one) would make the rest of the input one cell, rows
        // lost in it: that ends the conversion, however long the rest.
        if (row.unclosedQuote) {
            piece.unclosedQuote.Note(rowLine - 1 + LineOfOpenQuote(p, last, separator_));
            break;
        }
        // A row longer than the converter holds of one line ends the
        // conversion, wherever it lies, so the outcome never depends on
        // where the blocks end.
        if (textLength > maxHeldLine_) {
            piece.tooLong.Note(rowLine);
            break;
        }
        if (textLength == 0) {  // a blank line stays blank
            if (!Append(out, row.textEnd, breakLength)) return false;
            p = row.next;
            continue;
        }
        const std::size_t padding =
            headerCells_ > row.cells ? static_cast<std::size_t>(headerCells_ - row.cells) : 0;
        if (!out.Reserve(textLength + padding + 3 * (kMaxFixedDoubleLength + 3) + kFixedDoubleSlack + flagLength +
                         breakLength))
            return false;
        char* o = out.end();
        std::memcpy(o, p, textLength);
        o += textLength;
        if (padding > 0) {
            std::memset(o, separator_, padding);
            o += padding;
        }
        // The position: latitude and longitude (RD x and y in reverse).
        double inFirst = 0, inSecond = 0;
        bool position;
        csv::WktReading wkt;
        RowFlag flag = RowFlag::None;
        bool geometryWritten = false;  // a line, polygon or collection: rd_x and rd_y empty, rd_wkt written
        if (wktColumn >= 0) {
            if (latitudeFirst == nullptr) {
            } else if (!geometries_) {
                wkt = csv::ReadWkt(latitudeFirst, latitudeLast);
            } else if (!csv::ReadWktPoint(latitudeFirst, latitudeLast, wkt)) {
                // Anything but a plain point is read as it is written, once.
                *o++ = separator_;
                *o++ = separator_;
                const std::size_t before = static_cast<std::size_t>(o - out.data);
                out.size = before;
                GeometryPositions positions(transform_, kind_, wktSwapped_, decimals_);
                bool memory = true;
                wkt = AppendGeometry(latitudeFirst, latitudeLast, positions, out, memory);
                if (!memory) return false;
                if (wkt.written && wkt.type != csv::WktType::Point && wkt.positions > 0) {
                    geometryWritten = true;
                    if (positions.outsideGrid) piece.outsideGrid.Note(rowLine), flag = RowFlag::OutsideGrid;
                    if (positions.outsideArea) piece.outsideArea.Note(rowLine), flag = RowFlag::OutsideArea;
                    if (!out.Reserve(flagLength + breakLength)) return false;
                } else {
                    // A point goes the points' way below; the rest, EMPTY included,
                    // has no position. The room reserved for the row is still there.
                    out.size = before - 2;
                }
                o = out.end();
            }
            position = !geometryWritten && wkt.status == csv::WktReading::Status::Read &&
                       wkt.type == csv::WktType::Point && wkt.positions == 1;
            if (position) csv::WktPosition(kind_, wktSwapped_, wkt.a, wkt.b, inFirst, inSecond);
        } else {
            position = latitudeFirst != nullptr && longitudeFirst != nullptr &&
                       (csv::PlainCellNumbers(latitudeFirst, latitudeLast, longitudeFirst, longitudeLast, first, last,
                                              decimalMark_, inFirst, inSecond) ||
                        (csv::CellNumber(latitudeFirst, latitudeLast, decimalMark_, inFirst) &&
                         csv::CellNumber(longitudeFirst, longitudeLast, decimalMark_, inSecond)));
        }
        // A latitude beyond the poles (51985 for 51.985) is no position;
        // RD coordinates are any finite numbers.
        if (position) {
            position = reverse ? std::isfinite(inFirst) && std::isfinite(inSecond)
                               : csv::PlausiblePosition(csv::PositionKind::Geographic, inFirst, inSecond);
        }
        if (geometryWritten) {
            ++piece.records;
        } else if (position && heightColumn >= 0) {
            const std::int64_t outsideGrid = piece.outsideGrid.count;
            o = WriteWithHeight(inFirst, inSecond, heightFirst, heightLast, rowLine, piece, o);
            if (piece.outsideGrid.count != outsideGrid) flag = RowFlag::OutsideGrid;
            if (!transform_.InArea(inFirst, inSecond)) piece.outsideArea.Note(rowLine), flag = RowFlag::OutsideArea;
            ++piece.records;
        } else if (position) {
            double outFirst = 0, outSecond = 0;
            if (formulas != nullptr) {
                formulas->forwardOne(inFirst, inSecond, outFirst, outSecond);
            } else if (!transform_.Apply(inFirst, inSecond, outFirst, outSecond)) {
                piece.outsideGrid.Note(rowLine);
                flag = RowFlag::OutsideGrid;
            }
            const bool inArea = reverse ? transform_.InArea(outFirst, outSecond) : transform_.InArea(inFirst, inSecond);
            if (!inArea) piece.outsideArea.Note(rowLine), flag = RowFlag::OutsideArea;
            // Far outside, the polynomial's inverse has no answer.
            const bool converted = !reverse || (std::isfinite(outFirst) && std::isfinite(outSecond));
            if (!converted) {
                *o++ = separator_;
                *o++ = separator_;
            } else {
                o = WriteCoordinates(outFirst, outSecond, o);
                ++piece.records;
            }
            if (geometries_) {
                // The point again in rd_wkt, from the same numbers.
                out.size = static_cast<std::size_t>(o - out.data);
                GeometryPositions known(transform_, kind_, wktSwapped_, decimals_);
                known.Known(outFirst, outSecond);
                bool memory = true;
                if (!converted || !AppendGeometry(latitudeFirst, latitudeLast, known, out, memory).written) {
                    if (!memory || !out.Reserve(1)) return false;
                    out.data[out.size++] = separator_;
                }
                if (!out.Reserve(flagLength + breakLength)) return false;
                o = out.end();
            }
        } else {
            flag = RowFlag::NoPosition;
            if (!csv::IsBlankRow(p, row.textEnd, separator_)) piece.skipped.Note(rowLine);
            // Why a WKT cell holds no position, when it is not plain text.
            if (wkt.status == csv::WktReading::Status::Malformed) {
                piece.wktMalformed.Note(rowLine);
            } else if (wkt.status == csv::WktReading::Status::Unread) {
                piece.wktUnread.Note(rowLine);
                piece.wktUnreadTypes |= std::uint32_t{1} << static_cast<int>(wkt.unread);
            } else if (wkt.status == csv::WktReading::Status::Read && wkt.type != csv::WktType::Point &&
                       wkt.positions > 0 && !geometries_) {
                piece.wktWithoutColumn.Note(rowLine);
            }
            *o++ = separator_;
            *o++ = separator_;
            if (heightColumn >= 0) *o++ = separator_;
            if (geometries_) *o++ = separator_;
        }
        if (flagLength > 0) o = WriteFlag(flag, separator_, o);
        std::memcpy(o, row.textEnd, breakLength);
        o += breakLength;
        out.size = static_cast<std::size_t>(o - out.data);
        p = row.next;
    }
    if (last > first && !csv::IsLineBreak(last[-1])) ++lines;  // a last line without a line end
    piece.lines = lines;
    report.Append(piece);
    return true;
}

std::string CsvFormat::Understood() const {
    auto column = [](const char* what, std::ptrdiff_t index, const std::string& name) {
        std::string text = std::string(what) + " from column " + std::to_string(index + 1);
        if (!name.empty()) text += " " + csv::ShownCell(name);
        return text;
    };
    // Columns of an input without text would be only the defaults.
    if (empty_) return "the input is empty";
    const bool reverse = kind_ == csv::PositionKind::Rd;
    std::string text;
    if (wkt_ >= 0) {
        text = column(geometries_ ? "geometries" : "points", wkt_, wktName_) +
               (reverse ? (wktSwapped_ ? " (WKT, y first)" : " (WKT)")
                        : (wktSwapped_ ? " (WKT, latitude first)" : " (WKT, longitude first)"));
        if (geometries_) text += reverse ? ", written whole in wkt" : ", written whole in rd_wkt";
    } else {
        text = column(reverse ? "x" : "latitude", latitude_, firstName_) + ", " +
               column(reverse ? "y" : "longitude", longitude_, secondName_);
    }
    text += "; separator ";
    text += separator_ == '\t' ? std::string("tab") : "\"" + std::string(1, separator_) + "\"";
    text += decimalMark_ == ',' ? ", decimal comma" : ", decimal point";
    return text;
}

std::int64_t CsvFormat::OpenQuoteLine(const char* first, const char* last) const {
    if (!RowScanner(separator_).Read(first, last, [](std::ptrdiff_t, const char*, const char*) {}).unclosedQuote)
        return 0;
    return LineOfOpenQuote(first, last, separator_);
}
