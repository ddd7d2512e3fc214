#include "stream_converter.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "block_reader.h"
#include "ordered_writer.h"
#include "parallel.h"

namespace {

constexpr int kPiecesPerWorker = 4;
// Blocks grow with the workers up to this, so that many threads do not
// take memory by the hundred megabytes (a 32-bit process has little).
// Larger blocks were no faster on 15 cores (8 and 16 MiB measured: the
// same time, two and four times the memory), and a small input already
// meets the steady state.
constexpr std::size_t kMaxBlockBytes = std::size_t{4} << 20;

std::size_t BlockBytes(const StreamOptions& options, WorkerPool* pool) {
    const std::size_t workers = pool == nullptr ? 1 : static_cast<std::size_t>(pool->size());
    const std::size_t wanted = options.bytesPerWorker == 0 ? 1 : options.bytesPerWorker;
    if (wanted >= kMaxBlockBytes / workers) return wanted > kMaxBlockBytes ? wanted : kMaxBlockBytes;
    return wanted * workers;
}
// Below this a block is converted on the calling thread: handing a few
// lines of a live pipe to the workers costs more than converting them.
constexpr std::ptrdiff_t kSmallBlock = 64 * 1024;
// The least of the input's start that a format's Start may see at once.
constexpr std::size_t kStartBytes = 64;
// What the output of one block's pieces may hold at once, unless its
// input is larger: an output many times its input (a CSV header of
// thousands of empty cells pads every row with them) is then converted
// again in parts, each written before the next is made.
constexpr std::size_t kBlockOutputBytes = std::size_t{64} << 20;
// An output up to this many times its input is held whole, whatever the
// above says: the held long lines of GeoJSON convert in one piece.
constexpr std::size_t kOutputPerInputByte = 8;

std::size_t OutputLimit(std::size_t inputBytes, std::size_t least) {
    const std::size_t forInput = inputBytes * kOutputPerInputByte + (std::size_t{64} << 10);
    return forInput > least ? forInput : least;
}

class Converter {
public:
    Converter(ByteSource& source, RecordFormat& format, ByteSink& sink, WorkerPool* pool, const StreamOptions& options)
        : format_(format),
          pool_(pool),
          options_(options),
          maxHeld_(options.maxHeldLine == 0 ? 1 : options.maxHeldLine),
          pieceCount_(pool == nullptr || pool->size() == 1 ? 1 : pool->size() * kPiecesPerWorker),
          // A line of exactly maxHeld_ bytes may wait for the LF of its CR
          // LF; the start of the input (a byte-order mark) is held whole
          // however little of a line is.
          startHeld_(maxHeld_ > kStartBytes ? maxHeld_ : kStartBytes),
          reader_(source, BlockBytes(options, pool), startHeld_ + 1, options.cancelled),
          writer_(sink, pieceCount_),
          reports_(static_cast<std::size_t>(pieceCount_)),
          bounds_(static_cast<std::size_t>(pieceCount_) + 1),
          refusesLongLines_(format.LongLineRule() == RecordFormat::LongLines::Refuse) {
        for (const char* p = format.BlankBytes(); *p != '\0'; ++p) blank_[static_cast<unsigned char>(*p)] = true;
    }

    ConversionOutcome Run();

private:
    bool Start();
    bool ConvertRecords(const char* first, const char* last);
    bool ConvertInParts(const char* first, const char* last);
    bool ConvertLongLine();
    bool End();
    bool Cancelled() { return options_.cancelled && options_.cancelled() && !Fail(ConversionStatus::Cancelled); }
    bool FailTooLong();
    bool FailUnclosedQuote(bool atEnd);
    bool FailFormat() {
        if (outcome_.problem.code == FormatProblem::Code::NoMemoryForHeader) return Fail(ConversionStatus::OutOfMemory);
        return Fail(outcome_.problem.OptionsDoNotFit() ? ConversionStatus::OptionsDoNotFit
                                                       : ConversionStatus::InputUnreadable);
    }
    bool FailRead(int systemError) {
        if (systemError == ECANCELED) return Fail(ConversionStatus::Cancelled);  // the reader asked the check
        return Fail(systemError == ENOMEM ? ConversionStatus::OutOfMemory : ConversionStatus::InputReadFailed,
                    systemError == ENOMEM ? 0 : systemError);
    }
    bool Fail(ConversionStatus status, int systemError = 0) {
        outcome_.status = status;
        outcome_.systemError = systemError;
        return false;
    }
    // True when [from_, span end) is one line longer than maxHeld_: more
    // than maxHeld_ bytes without a line end (a final CR may still be the
    // line end of a line of exactly maxHeld_ bytes).
    bool HoldsLongLine() const {
        const std::size_t bytes = static_cast<std::size_t>(span_.last - from_);
        return bytes > maxHeld_ && !(bytes == maxHeld_ + 1 && span_.last[-1] == '\r');
    }

    RecordFormat& format_;
    WorkerPool* pool_;
    const StreamOptions& options_;
    const std::size_t maxHeld_;
    const int pieceCount_;
    const std::size_t startHeld_;
    BlockReader reader_;
    OrderedWriter writer_;
    std::vector<PieceReport> reports_;
    std::vector<const char*> bounds_;
    const bool refusesLongLines_;
    bool blank_[256] = {};  // the format's BlankBytes
    std::vector<char> heldLine_;
    InputSpan span_;
    const char* from_ = nullptr;  // the first byte not yet converted
    ConversionOutcome outcome_;
};

ConversionOutcome Converter::Run() {
    if (!reader_.ok()) {
        Fail(ConversionStatus::OutOfMemory);
        return outcome_;
    }
    span_ = reader_.Next(nullptr);
    from_ = span_.first;
    if (options_.inspectStart) options_.inspectStart(span_.first, span_.last);
    bool ok = !span_.failed && options_.refuseStart && options_.refuseStart(span_.first, span_.last, outcome_.problem)
                  ? FailFormat()
                  : Start();
    while (ok) {
        if (span_.failed) {
            ok = FailRead(span_.systemError);
            break;
        }
        if (writer_.failed()) break;
        const char* end = span_.atEnd ? span_.last : format_.CompleteRecordsEnd(from_, span_.last);
        if (end != nullptr && end > from_) {
            if (!ConvertRecords(from_, end)) break;
            from_ = end;
            if (options_.progress) options_.progress(reader_.bytesRead());
        }
        if (span_.atEnd) {
            ok = End();
            break;
        }
        if (Cancelled()) break;
        // What is left is the start of a record: keep it for the next
        // block, or, when it is already longer than a line may be held,
        // pass over the rest of its line here.
        if (HoldsLongLine()) {
            ok = ConvertLongLine();
            continue;
        }
        span_ = reader_.Next(from_);
        from_ = span_.first;
        if (reader_.manyBlocks()) writer_.UseThread();
    }
    int writeError = 0;
    if (!writer_.Finish(writeError) && outcome_.status == ConversionStatus::Converted) {
        if (writeError == ENOMEM) Fail(ConversionStatus::OutOfMemory);
        else Fail(ConversionStatus::OutputWriteFailed, writeError);
    }
    outcome_.bytesRead = reader_.bytesRead();
    return outcome_;
}

bool Converter::Start() {
    for (;;) {
        if (span_.failed) return FailRead(span_.systemError);
        const bool noMore = span_.atEnd || static_cast<std::size_t>(span_.last - span_.first) > startHeld_;
        std::vector<TextBuffer>& batch = writer_.NextBatch();
        PieceReport report;
        const std::ptrdiff_t took =
            format_.Start(span_.first, span_.last, noMore, batch[0], report, outcome_.problem, maxHeld_);
        if (took == RecordFormat::kFailed) return FailFormat();
        if (took == RecordFormat::kNeedMoreInput && !noMore) {
            span_ = reader_.Next(span_.first);
            continue;
        }
        if (took < 0) {
            // Asked for more than a line may hold before its first record.
            outcome_.problem.code = FormatProblem::Code::StartTooLong;
            return FailFormat();
        }
        outcome_.report.Append(report);
        if (outcome_.report.unclosedQuote.count > 0) return FailUnclosedQuote(true);
        writer_.Submit();
        from_ = span_.first + took;
        return true;
    }
}

bool Converter::ConvertRecords(const char* first, const char* last) {
    std::vector<TextBuffer>& batch = writer_.NextBatch();
    const int count = pool_ == nullptr || last - first < kSmallBlock ? 1 : pieceCount_;
    bounds_[0] = first;
    bounds_[static_cast<std::size_t>(count)] = last;
    if (count > 1) format_.SplitPieces(first, last, count, bounds_.data());
    std::atomic<bool> memoryShort{false}, overLimit{false};
    const std::size_t least = kBlockOutputBytes / static_cast<std::size_t>(count);
    auto convert = [&](int i) {
        const std::size_t piece = static_cast<std::size_t>(i);
        reports_[piece] = PieceReport{};
        TextBuffer& out = batch[piece];
        out.limit = OutputLimit(static_cast<std::size_t>(bounds_[piece + 1] - bounds_[piece]), least);
        if (!format_.ConvertPiece(bounds_[piece], bounds_[piece + 1], out, reports_[piece]))
            (out.overLimit ? overLimit : memoryShort).store(true, std::memory_order_relaxed);
    };
    if (count == 1) convert(0);
    else pool_->ForEach(count, convert);
    if (memoryShort.load()) return Fail(ConversionStatus::OutOfMemory);
    if (overLimit.load()) return ConvertInParts(first, last);
    for (int i = 0; i < count; ++i) outcome_.report.Append(reports_[static_cast<std::size_t>(i)]);
    // Only the last record of the input can hold a quote that never closes.
    if (outcome_.report.unclosedQuote.count > 0) return FailUnclosedQuote(true);
    if (outcome_.report.tooLong.count > 0) return FailTooLong();
    writer_.Submit();
    return true;
}

// The records of [first, last) whose output outgrew what a block's may
// hold, converted again one part at a time, each part written before the
// next is made: halves, and halves of those, until each part's output
// fits. A single record whose output does not fit is refused.
bool Converter::ConvertInParts(const char* first, const char* last) {
    std::vector<TextBuffer>& batch = writer_.NextBatch();
    TextBuffer& out = batch[0];
    out.limit = OutputLimit(static_cast<std::size_t>(last - first), kBlockOutputBytes);
    PieceReport report;
    if (format_.ConvertPiece(first, last, out, report)) {
        outcome_.report.Append(report);
        if (outcome_.report.unclosedQuote.count > 0) return FailUnclosedQuote(true);
        if (outcome_.report.tooLong.count > 0) return FailTooLong();
        writer_.Submit();
        return !writer_.failed();
    }
    if (!out.overLimit) return Fail(ConversionStatus::OutOfMemory);
    const char* halves[3];
    format_.SplitPieces(first, last, 2, halves);
    if (halves[1] <= first || halves[1] >= last) return Fail(ConversionStatus::OutOfMemory);
    return ConvertInParts(first, halves[1]) && ConvertInParts(halves[1], last);
}

// A quote still open where the input ends, or still open after more than
// a row may hold: the rest of the input would be one cell of it.
bool Converter::FailUnclosedQuote(bool atEnd) {
    outcome_.problem.code = atEnd ? FormatProblem::Code::QuoteNeverClosed : FormatProblem::Code::QuoteNotClosedWithin;
    outcome_.problem.line = outcome_.report.unclosedQuote.firstLine;
    outcome_.problem.bytes = maxHeld_;
    return FailFormat();
}

bool Converter::End() {
    if (writer_.failed()) return false;
    std::vector<TextBuffer>& batch = writer_.NextBatch();
    PieceReport report;
    if (!format_.End(batch[0], report, outcome_.problem)) return FailFormat();
    outcome_.report.Append(report);
    writer_.Submit();
    return true;
}

bool Converter::FailTooLong() {
    format_.LongRecordProblem(outcome_.problem);
    outcome_.problem.line = outcome_.report.tooLong.firstLine;
    outcome_.problem.bytes = maxHeld_;
    return FailFormat();
}

// Keeps the line's first maxHeld_ bytes, passes over the rest up to its
// line end, block by block, noting whether it held any text, and converts
// the line from what was kept.
bool Converter::ConvertLongLine() {
    if (refusesLongLines_) {
        // Whatever follows, the line cannot be kept whole; a quote still
        // open in it is the likelier mistake, and the line it opened at
        // the one to name.
        const std::int64_t quoteLine = format_.OpenQuoteLine(from_, from_ + maxHeld_);
        if (quoteLine > 0) {
            outcome_.report.unclosedQuote.Note(outcome_.report.lines + quoteLine);
            return FailUnclosedQuote(false);
        }
        outcome_.report.tooLong.Note(outcome_.report.lines + 1);
        return FailTooLong();
    }
    heldLine_.assign(from_, from_ + maxHeld_);
    bool restHasText = false;
    bool crAtBlockEnd = false;
    const char* p = from_ + maxHeld_;
    for (;;) {
        while (p < span_.last && *p != '\n' && *p != '\r') {
            if (!blank_[static_cast<unsigned char>(*p)]) restHasText = true;
            ++p;
        }
        if (p < span_.last) {
            if (*p == '\r' && p + 1 == span_.last && !span_.atEnd) crAtBlockEnd = true;
            else if (*p == '\r' && p + 1 < span_.last && p[1] == '\n') ++p;
            ++p;
            break;
        }
        if (span_.atEnd || span_.failed) break;
        if (Cancelled()) return false;
        span_ = reader_.Next(nullptr);
        p = span_.first;
    }
    if (span_.failed) return FailRead(span_.systemError);

    std::vector<TextBuffer>& batch = writer_.NextBatch();
    PieceReport report;
    if (!format_.ConvertLongLine(heldLine_.data(), heldLine_.data() + heldLine_.size(), restHasText, batch[0],
                                 report))
        return Fail(ConversionStatus::OutOfMemory);
    outcome_.report.Append(report);
    if (outcome_.report.tooLong.count > 0) return FailTooLong();
    writer_.Submit();

    from_ = p;
    if (crAtBlockEnd) {
        // The line ended at the last byte of a block with a CR: an LF
        // first in the next block belongs to it.
        span_ = reader_.Next(nullptr);
        from_ = span_.first;
        if (from_ < span_.last && *from_ == '\n') ++from_;
    }
    return true;
}

}  // namespace

ConversionOutcome ConvertStream(ByteSource& source, RecordFormat& format, ByteSink& sink, WorkerPool* pool,
                            const StreamOptions& options) {
    try {
        Converter converter(source, format, sink, pool, options);
        return converter.Run();
    } catch (const std::bad_alloc&) {
        // Thrown on any of the threads (a worker's is thrown again on this one).
        ConversionOutcome outcome;
        outcome.status = ConversionStatus::OutOfMemory;
        return outcome;
    } catch (const std::length_error&) {
        ConversionOutcome outcome;
        outcome.status = ConversionStatus::OutOfMemory;
        return outcome;
    }
}
