#include "geojson_document.h"

#include "geojson_problems.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "byte_scan.h"
#include "geojson_text.h"
#include "line_ends.h"

namespace {

constexpr std::size_t kReadBytes = std::size_t{1} << 20;
// Output is written in runs of about this size once it may be.
constexpr std::size_t kWriteBytes = std::size_t{1} << 20;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
// The most a run of features read at once holds.
constexpr std::size_t kRunBytes = std::size_t{1} << 20;

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class DocumentStream {
public:
    DocumentStream(std::string& window, ByteSource& input, const PointTransform& transform, ByteSink& output,
                   const GeoJsonDocumentLimits& limits)
        : window_(window), input_(input), transform_(transform), output_(output), limits_(limits),
          parts_(transform), reverse_(transform.options().reverse) {
        lineEnds_.Feed(window_.data(), window_.size());
        outcome_.bytesRead = window_.size();
    }

    ConversionOutcome Run();

private:
    // The byte at `p` of the window, reading more as needed; false at the
    // end of the input or on a read error (outcome_ says which).
    bool Ensure(std::size_t p) {
        while (p >= window_.size()) {
            if (ended_ || failed_) return false;
            const std::size_t had = window_.size();
            window_.resize(had + kReadBytes);
            int error = 0;
            const std::ptrdiff_t got = input_.Read(&window_[had], kReadBytes, error);
            if (got < 0 && error == EINTR) {
                window_.resize(had);
                continue;
            }
            if (got < 0) {
                window_.resize(had);
                failed_ = true;
                outcome_.status = error == ENOMEM ? ConversionStatus::OutOfMemory : ConversionStatus::InputReadFailed;
                outcome_.systemError = error == ENOMEM ? 0 : error;
                return false;
            }
            window_.resize(had + static_cast<std::size_t>(got));
            if (got == 0) ended_ = true;
            lineEnds_.Feed(window_.data() + had, static_cast<std::size_t>(got));
            outcome_.bytesRead += static_cast<std::uint64_t>(got);
        }
        return true;
    }

    // Passes over JSON white space from `p`; false at the input's end.
    bool SkipSpace(std::size_t& p) {
        for (;;) {
            if (!Ensure(p)) return false;
            while (p < window_.size() && IsJsonSpace(window_[p])) ++p;
            if (p < window_.size()) return true;
        }
    }

    // Where the JSON value that starts at `p` ends (one past it): brackets
    // and strings matched, escapes passed over; a number or a literal ends
    // where a delimiter comes. Refuses a value that runs past the part
    // limit from `partStart`. false at the input's end or on a refusal.
    bool SkipValue(std::size_t& p, std::size_t partStart) {
        int depth = 0;
        bool inString = false, escaped = false;
        const char c0 = window_[p];
        const bool scalar = c0 != '{' && c0 != '[' && c0 != '"';
        for (;;) {
            if (!Ensure(p)) return false;
            const char* data = window_.data();
            const std::size_t size = window_.size();
#if defined(__SSE2__)
            // Sixteen bytes at a time, only the marks among them looked at.
            for (; !scalar && p + 16 <= size; p += 16) {
                unsigned bits = JsonMarkBits(data + p);
                if (escaped) bits &= ~1u, escaped = false;
                while (bits != 0) {
                    const unsigned i = static_cast<unsigned>(__builtin_ctz(bits));
                    bits &= bits - 1;
                    const char c = data[p + i];
                    if (inString) {
                        if (c == '\\') {
                            if (i == 15) escaped = true;
                            else bits &= ~(1u << (i + 1));
                        } else if (c == '"') {
                            inString = false;
                            if (depth == 0) {
                                p += i + 1;
                                return true;
                            }
                        }
                    } else if (c == '"') {
                        inString = true;
                    } else if (c == '{' || c == '[') {
                        ++depth;
                    } else if (c == '}' || c == ']') {
                        if (--depth <= 0) {
                            p += i + 1;
                            return true;
                        }
                    }
                }
            }
#endif
            for (; p < size; ++p) {
                const char c = data[p];
                if (scalar) {
                    if (c == ',' || c == ']' || c == '}' || IsJsonSpace(c)) return true;
                } else if (inString) {
                    if (escaped) escaped = false;
                    else if (c == '\\') escaped = true;
                    else if (c == '"') {
                        inString = false;
                        if (depth == 0) {
                            ++p;
                            return true;
                        }
                    }
                } else if (c == '"') {
                    inString = true;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    if (--depth <= 0) {
                        ++p;
                        return true;
                    }
                }
            }
            if (p - partStart > limits_.partBytes) return TooLong(partStart);
        }
    }

    // Where a run of features from `start` may be cut: after the last line
    // end within kRunBytes (no string holds one), 0 for none.
    std::size_t RunEnd(std::size_t start) {
        if (erased_ + start < noRunUntil_ || failed_) return 0;
        const std::size_t bytes = kRunBytes;
        Ensure(start + bytes);
        if (failed_) return 0;
        const std::size_t end = std::min(window_.size(), start + bytes);
        if (end <= start) return 0;
        const std::size_t lineEnd = window_.rfind('\n', end - 1);
        return lineEnd == std::string::npos || lineEnd < start ? 0 : lineEnd + 1;
    }

    std::int64_t LineAt(std::size_t p) {
        if (p > counted_) {
            line_ += static_cast<std::int64_t>(CountNewlines(window_.data() + counted_, p - counted_));
            counted_ = p;
        }
        return line_;
    }

    bool TooLong(std::size_t partStart) {
        SetGeoJsonProblem(outcome_.problem, GeoJsonProblem::PartTooLong);
        outcome_.problem.line = LineAt(partStart);
        outcome_.problem.bytes = limits_.partBytes;
        return Unreadable();
    }
    bool Unreadable() {
        refused_ = true;
        outcome_.status = ConversionStatus::InputUnreadable;
        return false;
    }
    // The input ended, failed, or was refused while a part was read.
    bool Stopped(std::size_t from) {
        if (failed_ || refused_) return false;
        return NotJson(from, window_.size());
    }
    // A document that is no JSON text: the reader's own words for [from, to)
    // read as the text, or, where that reads (it was cut off), its end.
    bool NotJson(std::size_t from, std::size_t to) {
        std::string ignored;
        PieceReport report;
        FormatProblem problem;
        if (!ConvertGeoJsonText(window_.data() + from, window_.data() + to, transform_, GeoJsonTextOptions{false},
                                LineAt(from), ignored, report, problem))
            outcome_.problem = problem;
        else {
            SetGeoJsonProblem(outcome_.problem, GeoJsonProblem::InvalidJson);
            outcome_.problem.line = LineAt(to);
            outcome_.problem.choice = "The document ends early";
        }
        return Unreadable();
    }

    bool Write(const std::string& text) {
        int error = 0;
        if (text.empty() || output_.Write(text.data(), text.size(), error)) return true;
        outcome_.status = ConversionStatus::OutputWriteFailed;
        outcome_.systemError = error;
        return false;
    }
    bool WriteHeld() {
        const bool ok = Write(held_);
        held_.clear();
        return ok;
    }

    // The top up to the features array: [textStart_, p) ends with its "[".
    bool Head(std::size_t& p, bool& features);
    bool Features(std::size_t& p);
    bool Tail(std::size_t p);
    // Writes the top (with `editCrs`: its crs member made RD's, or dropped
    // in reverse, or RD's added when it has none and converting forward),
    // then what is held.
    bool WriteHead(bool editCrs);
    bool Whole();

    std::string& window_;
    ByteSource& input_;
    const PointTransform& transform_;
    ByteSink& output_;
    const GeoJsonDocumentLimits& limits_;
    GeoJsonParts parts_;
    const bool reverse_;
    LineEnds lineEnds_;
    ConversionOutcome outcome_;
    bool ended_ = false, failed_ = false, refused_ = false;
    std::size_t textStart_ = 0;  // after a byte-order mark
    bool compact_ = false;
    // Lines counted up to `counted_`, a place in the window.
    std::size_t counted_ = 0;
    std::int64_t line_ = 1;
    std::string head_;  // the top, up to the features array's "["
    std::vector<GeoJsonEdit> headEdits_;
    std::size_t headCrsFrom_ = 0, headCrsTo_ = 0;
    bool headWritten_ = false;
    std::string held_;  // output not yet written
    std::uint64_t erased_ = 0;       // bytes of the input taken out of the window before it
    std::uint64_t noRunUntil_ = 0;   // after a run that could not be read, features alone until here
};

bool DocumentStream::Head(std::size_t& p, bool& features) {
    features = false;
    if (!SkipSpace(p)) return Stopped(textStart_);
    if (window_[p] != '{') return NotJson(textStart_, p + 1);
    ++p;
    for (;;) {
        if (!SkipSpace(p)) return Stopped(textStart_);
        if (window_[p] == '}') return true;  // no features array
        if (window_[p] != '"') return NotJson(textStart_, p + 1);
        const std::size_t keyStart = p;
        if (!SkipValue(p, textStart_)) return Stopped(textStart_);
        const bool isFeatures = window_.compare(keyStart, p - keyStart, "\"features\"") == 0;
        if (!SkipSpace(p)) return Stopped(textStart_);
        if (window_[p] != ':') return NotJson(textStart_, p + 1);
        ++p;
        if (!SkipSpace(p)) return Stopped(textStart_);
        if (isFeatures && window_[p] == '[') {
            ++p;
            features = true;
            return true;
        }
        if (!SkipValue(p, textStart_)) return Stopped(textStart_);
        if (p - textStart_ > limits_.partBytes) return TooLong(textStart_);
        if (!SkipSpace(p)) return Stopped(textStart_);
        if (window_[p] == '}') return true;
        if (window_[p] != ',') return NotJson(textStart_, p + 1);
        ++p;
    }
}

bool DocumentStream::WriteHead(bool editCrs) {
    std::vector<GeoJsonEdit> edits = headEdits_;
    const bool hasCrs = headCrsTo_ > headCrsFrom_;
    if (editCrs && (hasCrs || !reverse_))
        edits.push_back(
            CrsEdit(head_.data(), head_.size(), headCrsFrom_, headCrsTo_, reverse_, compact_, RdNapCrs(transform_)));
    std::string text(window_.data(), textStart_);  // a byte-order mark
    ApplyGeoJsonEdits(head_.data(), head_.size(), edits, text);
    headWritten_ = true;
    std::string().swap(head_);
    return Write(text) && WriteHeld();
}

bool DocumentStream::Features(std::size_t& p) {
    bool first = true;
    for (;;) {
        // What went before is converted: the window keeps only what follows.
        if (p > kReadBytes && p > window_.size() / 2) {
            LineAt(p);
            window_.erase(0, p);
            erased_ += p;
            counted_ -= p;
            p = 0;
        }
        std::size_t q = p;
        if (!SkipSpace(q)) return Stopped(p);
        if (window_[q] == ']' && first) {
            held_.append(window_, p, q - p);
            p = q;
            return true;
        }
        const std::size_t start = q;
        // A value must come: "[1,]" and "[,1]" are no JSON.
        if (window_[q] == ']' || window_[q] == ',' || window_[q] == '}') return NotJson(start, q + 1);
        // A run of features read at once where it can be, else the next
        // feature found and read alone (which also says what is wrong with it).
        const std::size_t run = RunEnd(start);
        std::size_t taken = 0;
        if (run > start) {
            held_.append(window_, p, start - p);
            std::size_t heldAtComma = 0;
            taken = parts_.Features(window_.data() + start, window_.data() + run, LineAt(start), held_,
                                    outcome_.report, heldAtComma);
            if (taken == 0) {
                held_.resize(held_.size() - (start - p));
                noRunUntil_ = erased_ + start + kRunBytes;
            }
            // The top is written where it would be feature by feature: after
            // the comma that takes the output held past its bound.
            if (!headWritten_ && heldAtComma > limits_.heldOutputBytes && !WriteHead(true)) return false;
        }
        if (taken > 0) {
            q = start + taken;
        } else {
            if (!SkipValue(q, start)) return Stopped(start);
            if (q - start > limits_.partBytes) return TooLong(start);
            held_.append(window_, p, start - p);
            if (!parts_.Feature(window_.data() + start, window_.data() + q, LineAt(start), held_, outcome_.report,
                                outcome_.problem))
                return Unreadable();
        }
        p = q;
        first = false;
        q = p;
        if (!SkipSpace(q)) return Stopped(p);
        held_.append(window_, p, q - p);
        p = q;
        if (window_[p] == ']') return true;
        if (window_[p] != ',') {
            SetGeoJsonProblem(outcome_.problem, GeoJsonProblem::InvalidJson);
            outcome_.problem.line = LineAt(p);
            outcome_.problem.choice = "a feature is followed by neither a comma nor the end of the features";
            return Unreadable();
        }
        held_.push_back(',');
        ++p;
        if (!headWritten_ && held_.size() > limits_.heldOutputBytes && !WriteHead(true)) return false;
        if (headWritten_ && held_.size() >= kWriteBytes && !WriteHeld()) return false;
    }
}

bool DocumentStream::Tail(std::size_t p) {
    // The end, from the "]" that closes the features array, is read whole.
    while (!ended_) {
        if (window_.size() - p > limits_.partBytes) return TooLong(p);
        if (!Ensure(window_.size()) && !ended_) return false;
    }
    if (window_.size() - p > limits_.partBytes) return TooLong(p);
    std::vector<GeoJsonEdit> edits;
    std::size_t crsFrom = 0, crsTo = 0;
    const char* first = window_.data() + p;
    const std::size_t size = window_.size() - p;
    if (!parts_.Top(first, first + size, false, LineAt(p), edits, crsFrom, crsTo, outcome_.report, outcome_.problem))
        return Unreadable();
    if (crsTo > crsFrom) {
        // A crs member after the features: as in the whole document it is
        // the one made RD's (or dropped), unless RD's was written at the top
        // already, when it goes.
        edits.push_back(CrsEdit(first, size, crsFrom, crsTo, reverse_ || headWritten_, compact_, RdNapCrs(transform_)));
        if (!headWritten_ && !WriteHead(false)) return false;
    } else if (!headWritten_ && !WriteHead(true)) {
        return false;
    }
    std::string text;
    ApplyGeoJsonEdits(first, size, edits, text);
    return WriteHeld() && Write(text);
}

// A document of another shape, read whole up to the part limit.
bool DocumentStream::Whole() {
    while (!ended_) {
        if (window_.size() - textStart_ > limits_.partBytes) return TooLong(textStart_);
        if (!Ensure(window_.size()) && !ended_) return false;
    }
    if (window_.size() - textStart_ > limits_.partBytes) return TooLong(textStart_);
    std::string text(window_.data(), textStart_);
    if (!parts_.Document(window_.data() + textStart_, window_.data() + window_.size(), text, outcome_.report,
                         outcome_.problem))
        return Unreadable();
    std::string().swap(window_);
    return Write(text);
}

ConversionOutcome DocumentStream::Run() {
    Ensure(textStart_ + 3 + 200);  // what the spacing is judged by (a shorter input is all there)
    if (failed_) return outcome_;
    if (window_.compare(0, 3, kByteOrderMark) == 0) textStart_ = 3;
    compact_ = CompactGeoJson(window_.data() + textStart_, window_.size() - textStart_);
    counted_ = textStart_;
    std::size_t p = textStart_;
    bool features = false;
    bool ok = Head(p, features);
    if (ok && !features) {
        ok = Whole();
    } else if (ok) {
        head_.assign(window_, textStart_, p - textStart_);
        ok = parts_.Top(head_.data(), head_.data() + head_.size(), true, 1, headEdits_, headCrsFrom_, headCrsTo_,
                        outcome_.report, outcome_.problem) ||
             Unreadable();
        ok = ok && Features(p) && Tail(p);
    }
    if (ok) outcome_.report.lines = lineEnds_.Lines();
    return outcome_;
}

}  // namespace

ConversionOutcome ConvertGeoJsonDocument(std::string& window, ByteSource& input, const PointTransform& transform,
                                         ByteSink& output, const GeoJsonDocumentLimits& limits) {
    try {
        DocumentStream stream(window, input, transform, output, limits);
        return stream.Run();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    ConversionOutcome outcome;
    outcome.status = ConversionStatus::OutOfMemory;
    return outcome;
}
