#include "block_reader.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

namespace {

// How often a wait for a pipe's next bytes asks the cancellation check: a
// Ctrl-C is seen within this, and an idle wait costs a few wake-ups a second.
constexpr std::chrono::milliseconds kCancelCheck{100};

}  // namespace

BlockReader::BlockReader(ByteSource& source, std::size_t blockBytes, std::size_t holdRoom,
                         std::function<bool()> cancelled)
    : source_(source), blockBytes_(blockBytes == 0 ? 1 : blockBytes), holdRoom_(holdRoom),
      cancelled_(std::move(cancelled)) {
    for (char*& buffer : buffers_) buffer = static_cast<char*>(std::malloc(holdRoom_ + blockBytes_));
    interruptible_ = cancelled_ && source_.WatchForInterrupt();
}

bool BlockReader::WaitForReader(std::unique_lock<std::mutex>& lock) {
    if (!interruptible_) {
        changed_.wait(lock);
        return true;
    }
    if (changed_.wait_for(lock, kCancelCheck) != std::cv_status::timeout) return true;
    lock.unlock();
    const bool stop = cancelled_();
    lock.lock();
    if (!stop) return true;
    wasCancelled_ = true;
    source_.Interrupt();
    return false;
}

InputSpan BlockReader::CancelledSpan(const char* first, const char* last) {
    InputSpan span;
    span.first = first;
    span.last = last;
    span.failed = true;
    span.systemError = ECANCELED;
    return span;
}

BlockReader::~BlockReader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        released_[0] = released_[1] = true;
    }
    changed_.notify_all();
    // A thread blocked in a read of a pipe or terminal ends with that read,
    // or at once where the source can be interrupted.
    if (interruptible_ && thread_.joinable()) source_.Interrupt();
    if (thread_.joinable()) thread_.join();
    for (char* buffer : buffers_) std::free(buffer);
}

bool BlockReader::FillStep(std::unique_lock<std::mutex>& lock) {
    const int b = filling_;
    if (filled_[b] == blockBytes_) {
        const int other = 1 - b;
        if (!released_[other]) return false;
        released_[other] = false;
        filled_[other] = 0;
        filling_ = other;
        return true;
    }
    if (atEnd_ || failed_) return false;
    const std::size_t wanted = blockBytes_ - filled_[b];
    char* into = DataStart(b) + filled_[b];
    lock.unlock();
    int error = 0;
    std::ptrdiff_t got;
    try {
        do {
            error = 0;
            got = source_.Read(into, wanted, error);
        } while (got < 0 && error == EINTR);
    } catch (const std::bad_alloc&) {
        // A source that buffers (a Python file object) may find no memory;
        // on this thread that would end the process.
        got = -1;
        error = ENOMEM;
    }
    lock.lock();
    if (got < 0) {
        failed_ = true;
        systemError_ = error;
    } else if (got == 0) {
        atEnd_ = true;
    } else {
        filled_[b] += static_cast<std::size_t>(got);
        drained_ = static_cast<std::size_t>(got) < wanted;
    }
    return true;
}

void BlockReader::ReadLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopping_ || atEnd_ || failed_) return;
        if (FillStep(lock)) {
            changed_.notify_all();
        } else {
            changed_.wait(lock, [this] { return stopping_ || released_[1 - filling_]; });
        }
    }
}

InputSpan BlockReader::Next(const char* keepFrom) {
    std::unique_lock<std::mutex> lock(mutex_);
    const char* handedEnd = DataStart(current_) + handedOut_;
    if (keepFrom == nullptr) keepFrom = handedEnd;
    assert(static_cast<std::size_t>(handedEnd - keepFrom) <= holdRoom_);
    if (wasCancelled_) return CancelledSpan(keepFrom, handedEnd);

    for (;;) {
        const std::size_t filled = filled_[current_];
        const bool readerHere = filling_ == current_;
        if (filled > handedOut_) {
            // New bytes: take them when the reader has left this buffer or
            // has nothing more at hand for now.
            if (!readerHere || filled == blockBytes_ || atEnd_ || failed_ || drained_) {
                // Bytes after bytes already handed out, read on the thread
                // started early: a pipe that keeps bringing them, as below.
                if (interruptible_ && bytesRead_ > 0) manyBlocks_ = true;
                bytesRead_ += filled - handedOut_;
                handedOut_ = filled;
                InputSpan span;
                span.first = keepFrom;
                span.last = DataStart(current_) + filled;
                // The reader may still add to this buffer: the end and a
                // failure count only once every byte before them is out.
                span.atEnd = readerHere && atEnd_;
                span.failed = readerHere && failed_;
                span.systemError = span.failed ? systemError_ : 0;
                if (filled == blockBytes_) manyBlocks_ = true;
                return span;
            }
        } else if (!readerHere) {
            // This buffer is used up and the next one is being filled: move
            // the kept bytes to its front room and let this one go.
            const int next = 1 - current_;
            const std::size_t kept = static_cast<std::size_t>(handedEnd - keepFrom);
            char* front = DataStart(next) - kept;
            std::memmove(front, keepFrom, kept);
            keepFrom = front;
            handedEnd = DataStart(next);
            released_[current_] = true;
            current_ = next;
            handedOut_ = 0;
            changed_.notify_all();
            continue;
        } else if (atEnd_ || failed_) {
            InputSpan span;
            span.first = keepFrom;
            span.last = handedEnd;
            span.atEnd = atEnd_;
            span.failed = failed_;
            span.systemError = systemError_;
            return span;
        }
        if ((manyBlocks_ || interruptible_) && !thread_.joinable() && !threadFailed_) {
            try {
                thread_ = std::thread(&BlockReader::ReadLoop, this);
            } catch (const std::system_error&) {
                threadFailed_ = true;
            }
        }
        if (!thread_.joinable()) {
            const int filling = filling_;
            const std::size_t before = filled_[filling];
            FillStep(lock);
            // Bytes after bytes already handed out: a pipe that keeps bringing them.
            if (filling_ == filling && filled_[filling] > before && bytesRead_ > 0) manyBlocks_ = true;
        } else if (!WaitForReader(lock)) {
            return CancelledSpan(keepFrom, handedEnd);
        }
    }
}
