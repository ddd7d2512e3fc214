// A small fixed pool of worker threads that run one job at a time, each
// worker on its own share, with the calling thread as worker 0.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    // threads <= 0: one per hardware thread.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int size() const { return static_cast<int>(workers_.size()) + 1; }

    // Runs job(worker) once for every worker 0..size()-1 and returns when all are done.
    void Run(const std::function<void(int worker)>& job);

    // Runs task(i) for every i in [0, count), each worker taking the next
    // task as it becomes free, so that a worker slowed down by other work
    // on its core holds up no one.
    void ForEach(int count, const std::function<void(int task)>& task);

private:
    void WorkerLoop(int worker);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(int)>* job_ = nullptr;
    std::uint64_t generation_ = 0;
    int pending_ = 0;
    bool stopping_ = false;
};

int HardwareThreads();

// One job at a time on a thread of its own, so that reading or writing a
// file goes on while the workers compute. The thread stays for the next
// job (starting one per block costs more than the block, under Wine above
// all). Runs the job at once, inline, when no thread can be had.
class BackgroundJob {
public:
    BackgroundJob() = default;
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Waits for the job before, then hands this one to the thread.
    void Start(std::function<void()> job);
    void Wait();

private:
    void Loop();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool busy_ = false;
    bool stopping_ = false;
    bool threadFailed_ = false;
};
