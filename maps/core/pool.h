/*
 * pool.h --
 *
 *	The worker pool of a run of marlume-maps: threads started once and
 *	kept until the run ends, which take the pieces of batches of work.
 *	A batch is started and later waited for, so that the thread that
 *	started it (the one reading the source) goes on with its own work
 *	meanwhile; the waiting thread takes pieces of its batch itself
 *	while any are left, so that a batch started from inside a piece
 *	never waits for a free worker.
 */

#ifndef MARLUME_MAPS_POOL_H
#define MARLUME_MAPS_POOL_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace maps {

/*
 * One batch: fn(0) to fn(pieces - 1), each once, in any order and on
 * any thread.  A piece that runs out of memory fails the batch, which
 * its Wait reports by throwing std::bad_alloc.
 */
struct PoolBatch {
    std::function<void(size_t)> fn;
    size_t pieces = 0;
    size_t next = 0;		/* the next piece to hand out */
    size_t done = 0;		/* pieces finished */
    bool outOfMemory = false;
    bool started = false;	/* not waited for yet */
};

class WorkerPool {
public:
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    int Threads() const { return threads_; }
    void Start(PoolBatch *batch, size_t pieces,
	    std::function<void(size_t)> fn);
    void Wait(PoolBatch *batch);
    void Run(size_t pieces, std::function<void(size_t)> fn);
    void For(size_t n, size_t grain,
	    const std::function<void(size_t, size_t)> &fn);

private:
    bool RunPiece(std::unique_lock<std::mutex> *hold, PoolBatch *batch);
    void Work();

    int threads_;
    std::mutex lock_;
    std::condition_variable work_;	/* a piece to take, or stop */
    std::condition_variable finished_;	/* a piece finished */
    std::deque<PoolBatch *> queue_;	/* batches with pieces to hand out */
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

/*
 * A batch that is waited for however the scope that started it ends, so
 * that what its pieces use outlives them.
 */
class PoolBatchGuard {
public:
    explicit PoolBatchGuard(WorkerPool *pool) : pool_(pool) {}
    ~PoolBatchGuard();
    PoolBatchGuard(const PoolBatchGuard &) = delete;
    PoolBatchGuard &operator=(const PoolBatchGuard &) = delete;

    PoolBatch *Batch() { return &batch_; }
    void Start(size_t pieces, std::function<void(size_t)> fn) {
	pool_->Start(&batch_, pieces, std::move(fn));
    }
    void Wait() { pool_->Wait(&batch_); }

private:
    WorkerPool *pool_;
    PoolBatch batch_;
};

} // namespace maps

#endif /* MARLUME_MAPS_POOL_H */
