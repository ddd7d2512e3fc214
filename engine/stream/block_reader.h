// The first stage: input bytes in large blocks, read on a thread of its own
// so that reading goes on while the blocks before are converted.
//
// Hand-off rules:
// - Two buffers, each `holdRoom` bytes of room in front of `blockBytes`
//   bytes that the reading thread fills. The converter holds the bytes
//   from the point it asks to keep up to the last byte handed to it; the
//   reading thread writes only behind them, in the same buffer while it
//   has room and then in the other one once the converter has left it.
// - A block is handed over when its buffer is full, at the end of the
//   input, after a read error, or as soon as the converter waits while
//   the source has had a short read (a pipe or a terminal that gave what
//   it had): what has arrived is converted at once, and on a busy pipe the
//   bytes that arrive meanwhile make the next block a large one.
// - The reading thread starts once more than one block comes (a full
//   block, or a second read that brings bytes): until then the converter
//   reads for itself, so that an input that fits in one block, a file or a
//   pipe, is read without a second thread.
// - Bytes kept from one buffer move to the other buffer's front room, so
//   a line cut by the end of a buffer is whole again; at most `holdRoom`
//   bytes can be kept.
// - With a cancellation check, a source that may wait without end (a pipe
//   or a terminal) is read on the reading thread from the start, and the
//   converter's wait for the next block wakes now and then to ask the
//   check: a caller's Ctrl-C ends the conversion while no bytes come. The
//   read that waits is then interrupted (ByteSource::Interrupt), so that
//   the thread ends and can be joined.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "file_access.h"

struct InputSpan {
    const char* first = nullptr;  // the kept bytes, then the new ones
    const char* last = nullptr;
    bool atEnd = false;   // nothing follows `last`
    bool failed = false;  // a read failed after `last`
    int systemError = 0;  // ECANCELED: the cancellation check said stop
};

class BlockReader {
public:
    // false from ok() when the buffers cannot be had.
    // `cancelled`, where given, is asked on the converter's thread only,
    // while it waits for bytes from a source that may wait without end.
    BlockReader(ByteSource& source, std::size_t blockBytes, std::size_t holdRoom,
                std::function<bool()> cancelled = nullptr);
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    bool ok() const { return buffers_[0] != nullptr && buffers_[1] != nullptr; }

    // Waits for new bytes (or the end, or a failure) and returns them behind
    // the bytes kept from `keepFrom` on, a position in the last span handed
    // out (nullptr or the span's last keeps nothing). At most holdRoom
    // bytes may be kept. Called by one thread only.
    InputSpan Next(const char* keepFrom);

    std::uint64_t bytesRead() const { return bytesRead_; }
    // True once more than one block has come: a full one, or a second read with bytes.
    bool manyBlocks() const { return manyBlocks_; }

private:
    void ReadLoop();
    // One step of the reading side, with the lock held (released around the
    // read itself): a read, or the move to the other buffer. false when no
    // step can be made now.
    bool FillStep(std::unique_lock<std::mutex>& lock);
    char* DataStart(int buffer) const { return buffers_[buffer] + holdRoom_; }
    // The converter's wait for the reading thread; false once the
    // cancellation check said stop (the source is interrupted then).
    bool WaitForReader(std::unique_lock<std::mutex>& lock);
    InputSpan CancelledSpan(const char* first, const char* last);

    ByteSource& source_;
    const std::size_t blockBytes_;
    const std::size_t holdRoom_;
    char* buffers_[2] = {nullptr, nullptr};

    std::mutex mutex_;
    std::condition_variable changed_;
    // Shared with the reading thread, under mutex_:
    std::size_t filled_[2] = {0, 0};  // bytes read into each buffer's data area
    bool released_[2] = {false, true}; // the converter holds nothing in it: the reader may start it afresh
    int filling_ = 0;                 // the buffer the reading thread writes
    bool drained_ = false;            // the last read was short: the source had no more at hand
    bool atEnd_ = false;
    bool failed_ = false;
    int systemError_ = 0;
    bool stopping_ = false;

    // The converter's side:
    int current_ = 0;             // the buffer being handed out
    std::size_t handedOut_ = 0;   // bytes of its data area handed out so far
    std::uint64_t bytesRead_ = 0; // bytes handed out in all

    std::function<bool()> cancelled_;
    bool interruptible_ = false;  // the source may wait without end and can be interrupted
    bool wasCancelled_ = false;

    std::thread thread_;
    bool threadFailed_ = false;
    bool manyBlocks_ = false;
};
