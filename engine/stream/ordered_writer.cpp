#include "ordered_writer.h"

OrderedWriter::OrderedWriter(ByteSink& sink, int piecesPerBatch) : sink_(sink) {
    for (std::vector<TextBuffer>& batch : batches_) batch = std::vector<TextBuffer>(static_cast<std::size_t>(piecesPerBatch));
}

OrderedWriter::~OrderedWriter() { thread_.Wait(); }

std::vector<TextBuffer>& OrderedWriter::NextBatch() {
    // Submit waits for the write before the one it starts, so the batch
    // handed out here, submitted two turns ago, is written by now.
    std::vector<TextBuffer>& batch = batches_[current_];
    for (TextBuffer& buffer : batch) buffer.Clear();
    return batch;
}

void OrderedWriter::Submit() {
    std::vector<TextBuffer>& batch = batches_[current_];
    current_ = 1 - current_;
    // BackgroundJob::Start waits for the job before: the previous batch.
    thread_.Start([this, &batch] {
        if (failed_) return;
        for (TextBuffer& buffer : batch) {
            if (buffer.size == 0) continue;
            int error = 0;
            if (!sink_.Write(buffer.data, buffer.size, error)) {
                systemError_ = error;
                failed_.store(true, std::memory_order_release);
                return;
            }
        }
    });
}

bool OrderedWriter::Finish(int& systemError) {
    thread_.Wait();
    systemError = systemError_;
    return !failed_;
}

bool OrderedWriter::failed() const { return failed_.load(std::memory_order_acquire); }
