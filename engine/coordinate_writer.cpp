#include "coordinate_writer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "number_format.h"
#include "parallel.h"

static_assert(kMaxLineLength == 2 * kMaxFixed6Length + 4 + kMaxIntegerLength + 3, "line bound");

namespace {

constexpr std::int64_t kRecordsPerBatch = 32768;  // per worker; about 1.3 MB of text

struct Batch {
    char* text = nullptr;
    std::size_t length = 0;
};

}  // namespace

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
    std::vector<Batch> batches(static_cast<std::size_t>(workers));
    bool haveMemory = true;
    for (Batch& batch : batches) {
        batch.text = static_cast<char*>(std::malloc(static_cast<std::size_t>(kRecordsPerBatch) * kMaxLineLength));
        haveMemory = haveMemory && batch.text != nullptr;
    }
    WriteOutcome outcome{haveMemory, haveMemory ? 0 : ENOMEM};

    for (std::int64_t next = 0; outcome.written && next < table.count;) {
        const std::int64_t start = next;
        auto format = [&](int worker) {
            Batch& batch = batches[static_cast<std::size_t>(worker)];
            std::int64_t first = start + worker * kRecordsPerBatch;
            std::int64_t last = first + kRecordsPerBatch;
            if (last > table.count) last = table.count;
            char* out = batch.text;
            for (std::int64_t i = first; i < last; ++i) out = FormatRecordLine(table.records[i], out);
            batch.length = static_cast<std::size_t>(out - batch.text);
        };
        if (pool == nullptr || table.count - start <= kRecordsPerBatch) format(0);
        else pool->Run(format);
        for (int worker = 0; worker < workers && outcome.written; ++worker) {
            const Batch& batch = batches[static_cast<std::size_t>(worker)];
            if (start + worker * kRecordsPerBatch >= table.count) break;
            errno = 0;
            if (std::fwrite(batch.text, 1, batch.length, stream) != batch.length)
                outcome = {false, errno};
        }
        next = start + workers * kRecordsPerBatch;
    }
    for (Batch& batch : batches) std::free(batch.text);
    return outcome;
}
