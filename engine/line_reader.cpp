#include "line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "number_scan.h"
#include "parallel.h"
#include "rd_transform.h"

namespace {

bool IsBlankByte(char c) { return c == ',' || IsInputSpace(c); }

struct LineBounds {
    const char* textLast;  // where the text ends: the line end or a zero byte
    const char* lineLast;  // where the line end begins (or `last`)
    const char* next;      // the start of the next line
};

// Finds the end of the line that starts at p. Bytes above '\r' are the
// common case; every byte at or below it is looked at once more.
inline LineBounds FindLineEnd(const char* p, const char* last) {
    const char* textLast = nullptr;
    // Eight bytes at a time while none of them is below 14 (a bit trick
    // from "Bit Twiddling Hacks": only bytes under the bound set their flag
    // first, so a hit means a byte-wise look from here).
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    while (last - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (((word - kOnes * 14) & ~word & (kOnes * 0x80)) != 0) break;
        p += 8;
    }
    for (; p < last; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c > '\r') continue;
        if (c == '\n') break;
        if (c == '\r') break;
        if (c == '\0' && textLast == nullptr) textLast = p;
    }
    LineBounds bounds{textLast == nullptr ? p : textLast, p, p};
    if (p < last) {
        bounds.next = p + 1;
        if (*p == '\r' && bounds.next < last && *bounds.next == '\n') ++bounds.next;
    }
    return bounds;
}

// The byte after the first line end at or after p, or `last`.
const char* NextLineStart(const char* p, const char* last) {
    return FindLineEnd(p, last).next;
}

// Where the complete lines of a block end when more input may follow: after
// the last LF, or after the last CR that is not the block's final byte (a
// final CR may be the first half of a CR LF). nullptr when there is none.
const char* CompleteLinesEnd(const char* first, const char* last) {
    for (const char* p = last; p > first;) {
        --p;
        if (*p == '\n') return p + 1;
        if (*p == '\r' && p + 1 < last) return p + 1;
    }
    return nullptr;
}

bool HasByteOrderMark(const char* first, const char* last) {
    return last - first >= 3 && static_cast<unsigned char>(first[0]) == 0xEF &&
           static_cast<unsigned char>(first[1]) == 0xBB && static_cast<unsigned char>(first[2]) == 0xBF;
}

// Grow-only storage that reports failure instead of throwing.
template <typename T>
struct Storage {
    T* data = nullptr;
    std::size_t capacity = 0;

    Storage() = default;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    Storage(Storage&& other) noexcept : data(other.data), capacity(other.capacity) {
        other.data = nullptr;
        other.capacity = 0;
    }
    ~Storage() { std::free(data); }

    // Keeps the contents.
    bool Reserve(std::size_t count) {
        if (count <= capacity) return true;
        void* grown = std::realloc(data, count * sizeof(T));
        if (grown == nullptr) return false;
        data = static_cast<T*>(grown);
        capacity = count;
        return true;
    }
};

struct Piece {
    const char* first;
    const char* last;
    ChunkResult result;
    std::int64_t tableOffset;
};

constexpr std::size_t kBytesPerWorker = std::size_t{2} << 20;
constexpr int kPiecesPerWorker = 4;

}  // namespace

LineKind ParseLine(const char* first, const char* textLast, const char* lineLast, CoordinateRecord& record) {
    // The scanners walk the fields in place: a number never holds a comma,
    // so scanning on to the end of the text stops where the field would.
    // What a field holds after its number is skipped up to the next comma.
    auto nextField = [textLast](const char* p) {
        while (p < textLast && *p != ',') ++p;
        while (p < textLast && *p == ',') ++p;
        return p;
    };
    const char* p = first;
    while (p < textLast && *p == ',') ++p;
    float latitude, longitude;
    if (p < textLast) {
        ScanResult scanned = ScanReal(p, textLast, latitude);
        p = nextField(scanned.ptr);
        if (scanned.converted && p < textLast) {
            scanned = ScanReal(p, textLast, longitude);
            if (scanned.converted) {
                p = nextField(scanned.ptr);
                std::int32_t z = 0;
                if (p == textLast || !ScanInteger(p, textLast, z).converted) z = 0;
                record = {latitude, longitude, z};
                return LineKind::Record;
            }
        }
    }
    return std::all_of(first, lineLast, IsBlankByte) ? LineKind::Blank : LineKind::Skipped;
}

ChunkResult ParseLines(const char* first, const char* last, CoordinateRecord* out) {
    ChunkResult result;
    const char* p = first;
    while (p < last) {
        const LineBounds line = FindLineEnd(p, last);
        const LineKind kind = ParseLine(p, line.textLast, line.lineLast, out[result.records]);
        if (kind == LineKind::Record) {
            ++result.records;
        } else if (kind == LineKind::Skipped) {
            if (result.skipped++ == 0) result.firstSkipped = result.lines;
        }
        ++result.lines;
        p = line.next;
    }
    return result;
}

namespace {

// One block of the stream: up to `wanted` bytes. A short read is the end of
// the input or, when the stream says so, a read error.
struct BlockRead {
    std::size_t got = 0;
    bool atEnd = false;
    bool failed = false;
    int systemError = 0;
};

BlockRead ReadBlock(std::FILE* stream, char* into, std::size_t wanted) {
    BlockRead read;
    errno = 0;
    read.got = std::fread(into, 1, wanted, stream);
    if (read.got < wanted) {
        read.atEnd = true;
        if (std::ferror(stream)) {
            read.failed = true;
            read.systemError = errno;
        }
    }
    return read;
}

}  // namespace

ReadOutcome ReadCoordinateFile(std::FILE* stream, CoordinateTable& table, WorkerPool* pool,
                               const ReadProgress& progress) {
    recordsRead = 0;
    table.count = 0;
    ReadOutcome outcome;

    const int workers = pool == nullptr ? 1 : pool->size();
    const int pieceCount = workers == 1 ? 1 : workers * kPiecesPerWorker;
    // Two buffers: the workers parse one while the next block is read into the other.
    Storage<char> buffers[2];
    std::vector<Piece> pieces(static_cast<std::size_t>(pieceCount));
    std::vector<Storage<CoordinateRecord>> scratch(static_cast<std::size_t>(pieceCount));
    const std::size_t blockSize = kBytesPerWorker * static_cast<std::size_t>(workers);
    if (!buffers[0].Reserve(blockSize) || !buffers[1].Reserve(blockSize)) {
        outcome.status = ReadStatus::OutOfMemory;
        return outcome;
    }

    int current = 0;
    std::size_t filled = 0;  // bytes in buffers[current]
    BlockRead read = ReadBlock(stream, buffers[current].data, buffers[current].capacity);
    BackgroundJob reader;
    bool atStart = true;
    for (;;) {
        if (read.failed) {
            outcome.status = ReadStatus::ReadFailed;
            outcome.systemError = read.systemError;
            break;
        }
        filled += read.got;
        outcome.bytes += read.got;
        Storage<char>& buffer = buffers[current];
        const char* first = buffer.data;
        const char* last = buffer.data + filled;
        if (atStart) {
            if (HasByteOrderMark(first, last)) first += 3;
            atStart = false;
        }
        const bool atEnd = read.atEnd;
        const char* complete = atEnd ? last : CompleteLinesEnd(first, last);
        if (complete == nullptr) {
            // One line fills the whole buffer: make room for more of it.
            const std::size_t offset = static_cast<std::size_t>(first - buffer.data);
            if (!buffer.Reserve(buffer.capacity * 2)) {
                outcome.status = ReadStatus::OutOfMemory;
                break;
            }
            std::memmove(buffer.data, buffer.data + offset, filled - offset);
            filled -= offset;
            read = ReadBlock(stream, buffer.data + filled, buffer.capacity - filled);
            continue;
        }

        // Carry the unfinished last line over to the other buffer and start
        // reading the next block behind it.
        Storage<char>& next = buffers[1 - current];
        const std::size_t rest = static_cast<std::size_t>(last - complete);
        if (!atEnd) {
            if (!next.Reserve(rest + blockSize)) {
                outcome.status = ReadStatus::OutOfMemory;
                break;
            }
            std::memcpy(next.data, complete, rest);
            reader.Start([&read, &next, rest, stream] {
                read = ReadBlock(stream, next.data + rest, next.capacity - rest);
            });
        }

        // Several pieces per worker, each ending at a line end.
        const char* pieceFirst = first;
        for (int w = 0; w < pieceCount; ++w) {
            const char* target = first + (complete - first) * (w + 1) / pieceCount;
            const char* pieceLast = w + 1 == pieceCount ? complete
                                    : target <= pieceFirst ? pieceFirst
                                                           : std::min(NextLineStart(target - 1, complete), complete);
            pieces[static_cast<std::size_t>(w)] = {pieceFirst, pieceLast, {}, 0};
            pieceFirst = pieceLast;
        }
        bool memoryShort = false;
        for (int w = 0; w < pieceCount; ++w) {
            const Piece& piece = pieces[static_cast<std::size_t>(w)];
            if (!scratch[static_cast<std::size_t>(w)].Reserve(
                    static_cast<std::size_t>(MaxRecordsIn(piece.last - piece.first))))
                memoryShort = true;
        }
        if (!memoryShort) {
            // Each worker reads its piece and transforms the records while
            // they are still in its cache; a record's result depends on that
            // record alone, so the order of the work does not matter.
            auto parsePiece = [&](int w) {
                Piece& piece = pieces[static_cast<std::size_t>(w)];
                CoordinateRecord* records = scratch[static_cast<std::size_t>(w)].data;
                piece.result = ParseLines(piece.first, piece.last, records);
                TransformToRd(records, piece.result.records);
            };
            if (pool == nullptr) parsePiece(0);
            else pool->ForEach(pieceCount, parsePiece);
        }

        // Grow the table once for the whole block, then let every worker
        // copy its records to their place.
        std::int64_t blockRecords = 0;
        for (int w = 0; w < pieceCount && !memoryShort; ++w) {
            Piece& piece = pieces[static_cast<std::size_t>(w)];
            piece.tableOffset = table.count + blockRecords;
            blockRecords += piece.result.records;
        }
        const std::int64_t needed = table.count + blockRecords;
        if (!memoryShort && needed > table.capacity) {
            const std::int64_t grown = std::max<std::int64_t>(needed, table.capacity + table.capacity / 2 + 65536);
            if (AllocateRecords(table, grown) == nullptr && AllocateRecords(table, needed) == nullptr)
                memoryShort = true;
        }
        if (!memoryShort) {
            auto copyPiece = [&](int w) {
                const Piece& piece = pieces[static_cast<std::size_t>(w)];
                if (piece.result.records > 0)
                    std::memcpy(table.records + piece.tableOffset, scratch[static_cast<std::size_t>(w)].data,
                                static_cast<std::size_t>(piece.result.records) * sizeof(CoordinateRecord));
            };
            if (pool == nullptr) copyPiece(0);
            else pool->ForEach(pieceCount, copyPiece);
            table.count = needed;
            recordsRead = needed;
            for (int w = 0; w < pieceCount; ++w) {
                const ChunkResult& result = pieces[static_cast<std::size_t>(w)].result;
                if (result.skipped > 0 && outcome.skipped == 0)
                    outcome.firstSkippedLine = outcome.lines + result.firstSkipped + 1;
                outcome.skipped += result.skipped;
                outcome.lines += result.lines;
            }
        }
        reader.Wait();
        if (memoryShort) {
            outcome.status = ReadStatus::OutOfMemory;
            break;
        }
        if (progress) progress(outcome.bytes - rest);
        if (atEnd) break;
        current = 1 - current;
        filled = rest;
    }
    reader.Wait();

    if (outcome.status != ReadStatus::Read) {
        table.count = 0;
        recordsRead = 0;
    }
    return outcome;
}
