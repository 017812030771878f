/*
 * Queues filled windows and writes them to their files on one background thread, in the order they
 * were posted. A store takes a window, fills it, posts a job that points into it, and gives the
 * window back once the job is done. One mutex guards the queue, the pool and the window count; the
 * writes themselves run without it.
 */
#include "model/line_store_writer.h"

#include "core/thread_name.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace quillon {

namespace {
// Windows kept for reuse; more than this are freed when given back.
constexpr std::size_t kPoolKeep = 16;

int writeAll(int fd, std::uint64_t offset, const char* data, std::size_t size) {
#if defined(__linux__)
    while (size > 0) {
        // A short write goes round again: if 100000 of 262144 bytes are taken, the next call
        // writes the other 162144 from 100000 further on.
        const ssize_t n = ::pwrite(fd, data, size, off_t(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A result of 0 sets no errno, so EIO stands in; returning 0 would report success.
            return n < 0 ? errno : EIO;
        }
        data += n;
        offset += std::uint64_t(n);
        size -= std::size_t(n);
    }
    return 0;
#else
    Q_UNUSED(fd);
    Q_UNUSED(offset);
    Q_UNUSED(data);
    return size == 0 ? 0 : ENOSYS;
#endif
}
}  // namespace

struct LineStoreWriter::State {
    mutable std::mutex mutex;
    std::condition_variable wake;      // the thread: a job or the end
    std::condition_variable finished;  // waiters: a job is done
    std::deque<std::shared_ptr<Job>> jobs;
    std::vector<char*> pool;
    std::size_t windows = 0;  // in the pool or taken
    std::thread thread;
    bool stop = false;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || !jobs.empty(); });
            if (jobs.empty()) {
                return;  // stopping, and nothing is left to write
            }
            std::shared_ptr<Job> job = std::move(jobs.front());
            jobs.pop_front();
            // Unlocked for the write, so that posting and taking windows need not wait for the
            // disk.
            lock.unlock();
            job->error = writeAll(job->fd, job->offset, job->data, job->size);
            lock.lock();
            // Set under the mutex, so a waiter cannot test it, miss the notification and then
            // sleep. The release order makes `error` visible to whoever sees `done`.
            job->done.store(true, std::memory_order_release);
            finished.notify_all();
        }
    }
};

LineStoreWriter& LineStoreWriter::instance() {
    static auto* writer = new LineStoreWriter;
    return *writer;
}

LineStoreWriter::LineStoreWriter() : _state(std::make_unique<State>()) {}

// The bytes are not cleared: a reused window still holds what was last written to it.
char* LineStoreWriter::takeWindow() {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (!s.pool.empty()) {
            char* w = s.pool.back();
            s.pool.pop_back();
            return w;
        }
        ++s.windows;
    }
    return new char[kWindowBytes];
}

// Only for a window whose job is done, since the next taker may overwrite it at once. Null is
// ignored.
void LineStoreWriter::giveBack(char* window) {
    if (!window) {
        return;
    }
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.pool.size() < kPoolKeep) {
            s.pool.push_back(window);
            return;
        }
        --s.windows;
    }
    delete[] window;
}

void LineStoreWriter::post(const std::shared_ptr<Job>& job) {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.jobs.push_back(job);
        // The thread starts with the first job; checking under the mutex keeps two posters from
        // starting two.
        if (!s.thread.joinable()) {
            s.thread = std::thread([&s] {
                nameThisThread("store writer");
                s.run();
            });
        }
    }
    s.wake.notify_one();
}

// The job must have been posted, or this never returns. It reports no result: the caller reads
// `job.error` afterwards.
void LineStoreWriter::wait(const Job& job) {
    if (job.done.load(std::memory_order_acquire)) {
        return;
    }
    State& s = state();
    std::unique_lock lock(s.mutex);
    s.finished.wait(lock, [&job] { return job.done.load(std::memory_order_acquire); });
}

std::size_t LineStoreWriter::memoryUsage() const {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Windows in use count too: two taken and one pooled give 786432 bytes.
    return s.windows * kWindowBytes;
}

}  // namespace quillon
