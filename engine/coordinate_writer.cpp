/*
 * Writes a table of records as text lines, formatting one stretch while the stretch before it is
 * being written. Each round fills one of two sets of buffers, on the pool if there is one and
 * enough records remain, then waits for the background write of the other set before handing over
 * its own. That wait keeps the records in table order and the stream in the hands of one job at a
 * time.
 */
#include "coordinate_writer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "number_format.h"
#include "parallel.h"

namespace {

constexpr std::int64_t kRecordsPerBatch = 8192;  // about 330 KB of text
constexpr int kBatchesPerWorker = 2;

struct Batch {
    char* text = nullptr;
    std::size_t length = 0;
};

}  // namespace

// Returns the end of the line; no terminating null is written, so lines can be appended one after
// another.
char* FormatRecordLine(const CoordinateRecord& record, char* out) {
    out = FormatFixed6(record.x, out);
    *out++ = ',';
    *out++ = ' ';
    out = FormatFixed6(record.y, out);
    *out++ = ',';
    *out++ = ' ';
    out = FormatInteger(record.z, out);
    std::memcpy(out, " \r\n", 3);
    return out + 3;
}

WriteOutcome WriteCoordinateFile(const CoordinateTable& table, std::FILE* stream, WorkerPool* pool) {
    const int workers = pool == nullptr ? 1 : pool->size();
    const int batchCount = workers == 1 ? 1 : workers * kBatchesPerWorker;
    // Two sets of batches: the workers format into one while the other is written.
    std::vector<Batch> sets[2];
    bool haveMemory = true;
    for (std::vector<Batch>& set : sets) {
        set.resize(static_cast<std::size_t>(batchCount));
        for (Batch& batch : set) {
            batch.text = static_cast<char*>(
                std::malloc(static_cast<std::size_t>(kRecordsPerBatch) * kMaxLineLength + kFormatSlack));
            haveMemory = haveMemory && batch.text != nullptr;
        }
    }
    WriteOutcome outcome{haveMemory, haveMemory ? 0 : ENOMEM};
    BackgroundJob writer;
    WriteOutcome written{true, 0};
    int current = 0;

    for (std::int64_t start = 0; outcome.written && start < table.count; start += batchCount * kRecordsPerBatch) {
        std::vector<Batch>& set = sets[current];
        auto format = [&](int index) {
            Batch& batch = set[static_cast<std::size_t>(index)];
            const std::int64_t first = start + index * kRecordsPerBatch;
            // Batches past the end of the table come out empty: with 20000 records the third
            // covers 16384 to 19999 and a fourth gets length 0.
            const std::int64_t last = std::min(first + kRecordsPerBatch, table.count);
            char* out = batch.text;
            for (std::int64_t i = first; i < last; ++i) out = FormatRecordLine(table.records[i], out);
            batch.length = first < last ? static_cast<std::size_t>(out - batch.text) : 0;
        };
        if (pool == nullptr || table.count - start <= kRecordsPerBatch) {
            // Only the first batch is filled here, so the lengths left from an earlier round must
            // be cleared or old text would be written again.
            for (Batch& batch : set) batch.length = 0;
            format(0);
        } else {
            pool->ForEach(batchCount, format);
        }
        writer.Wait();
        // `written` belongs to the background job and is read only after Wait.
        outcome = written;
        if (!outcome.written) break;
        writer.Start([&set, &written, stream] {
            for (const Batch& batch : set) {
                if (batch.length == 0) continue;
                // Cleared so that a short write does not report an older error.
                errno = 0;
                if (std::fwrite(batch.text, 1, batch.length, stream) != batch.length) {
                    written = {false, errno};
                    return;
                }
            }
        });
        current = 1 - current;
    }
    // The last set is still being written when the loop ends, and the buffers may not be freed
    // before that.
    writer.Wait();
    if (outcome.written) outcome = written;
    for (std::vector<Batch>& set : sets)
        for (Batch& batch : set) std::free(batch.text);
    return outcome;
}
