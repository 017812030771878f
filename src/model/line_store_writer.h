#pragma once

#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <memory>

namespace quillon {

// Writes the line stores' windows to their files on a thread of its own, so
// that the kernel's page-cache work of a fast stream is not done on the event
// loop. The windows come from a small pool shared by all stores of the
// program: a fixed cost, however many lines arrive or how often a collection
// is cleared.
class LineStoreWriter {
public:
    static constexpr std::size_t kWindowBytes = 256 * 1024;

    // One window handed over: written in the order handed over.
    struct Job {
        int fd = -1;
        std::uint64_t offset = 0;
        const char* data = nullptr;
        std::size_t size = 0;
        int error = 0;  // errno of a failed write; read after done
        std::atomic<bool> done{false};
    };

    // Lives to the end of the program (never destroyed: stores let go of
    // during exit still wait for their windows).
    static LineStoreWriter& instance();

    // A window of kWindowBytes from the pool.
    char* takeWindow();
    void giveBack(char* window);
    // Hands `job` over; the caller keeps its window unchanged until it is done.
    void post(const std::shared_ptr<Job>& job);
    // Waits until `job` is written (or failed).
    void wait(const Job& job);

    // Bytes of the pool, for the memory figures.
    std::size_t memoryUsage() const;

private:
    LineStoreWriter();
    struct State;
    State& state() const { return *_state; }
    std::unique_ptr<State> _state;
};

}  // namespace quillon
