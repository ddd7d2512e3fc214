// The last stage: the converted text of each block, piece by piece in the
// input's order, written by a thread of its own while the workers convert
// the next block.
//
// Hand-off rules: two batches of piece buffers take turns. The converter
// takes a batch (waiting until its previous text is written), fills its
// buffers, and submits it; the writing thread writes the buffers in order
// and gives the batch back. After the first failed write nothing more is
// written and failed() says so.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "file_access.h"
#include "parallel.h"
#include "text_buffer.h"

class OrderedWriter {
public:
    OrderedWriter(ByteSink& sink, int piecesPerBatch);
    ~OrderedWriter();  // waits for the writes under way

    // The next batch to fill, emptied; its buffers keep their memory.
    std::vector<TextBuffer>& NextBatch();
    // Hands the batch from NextBatch to the writing thread.
    void Submit();
    // Waits until everything submitted is written; false (with the error)
    // when a write failed.
    bool Finish(int& systemError);

    bool failed() const;

    // Until this is called the batches are written at once, on the calling
    // thread: a conversion that fits in one block needs no second thread.
    void UseThread() { thread_.AllowThread(); }

private:
    ByteSink& sink_;
    std::vector<TextBuffer> batches_[2];
    std::vector<ByteRun> runs_;  // the writing thread's: a batch's buffers to write
    int current_ = 0;
    BackgroundJob thread_;
    std::atomic<bool> failed_{false};  // set by the writing thread
    int systemError_ = 0;              // read once failed_ is seen, or after Wait
};
