/*
 * pool.cc --
 *
 *	The worker pool of a run (see pool.h): its threads, the handing out
 *	of the pieces of batches, and the loops built on it.
 */

#include "core/pool.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace maps {

/*
 *----------------------------------------------------------------------
 *
 * WorkerPool::WorkerPool --
 *
 *	Starts `threads` workers (at least one is asked for).  When the
 *	system gives fewer, the pool works with those; with none, every
 *	piece runs on the thread that waits for its batch.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Starts the threads.
 *
 *----------------------------------------------------------------------
 */

WorkerPool::WorkerPool(int threads) : threads_(std::max(threads, 1))
{
    for (int t = 0; t < threads_; t++) {
	try {
	    workers_.emplace_back([this] { Work(); });
	} catch (const std::system_error &) {
	    break; /* fewer threads: the waiting threads run the rest */
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * WorkerPool::~WorkerPool --
 *
 *	Stops the workers once they are idle and joins them.  Every batch
 *	started must have been waited for.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Ends the threads.
 *
 *----------------------------------------------------------------------
 */

WorkerPool::~WorkerPool()
{
    {
	std::lock_guard<std::mutex> hold(lock_);
	stop_ = true;
    }
    work_.notify_all();
    for (std::thread &t : workers_) {
	t.join();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * WorkerPool::Start --
 *
 *	Starts a batch of `pieces` pieces, fn(0) to fn(pieces - 1), and
 *	returns at once.  `batch` must stay until Wait has returned.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Queues the batch for the workers.
 *
 *----------------------------------------------------------------------
 */

void
WorkerPool::Start(PoolBatch *batch, size_t pieces,
	std::function<void(size_t)> fn)
{
    batch->fn = std::move(fn);
    batch->pieces = pieces;
    batch->next = 0;
    batch->done = 0;
    batch->outOfMemory = false;
    batch->started = true;
    if (pieces == 0) {
	return;
    }
    {
	std::lock_guard<std::mutex> hold(lock_);
	queue_.push_back(batch);
    }
    if (pieces == 1) {
	work_.notify_one();
    } else {
	work_.notify_all();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * WorkerPool::RunPiece --
 *
 *	Takes the next piece of `batch`, when one is left, and runs it
 *	with the lock released.
 *
 * Results:
 *	true when a piece was run; false when none was left to take.
 *
 * Side effects:
 *	Runs the piece; takes the batch off the queue with its last piece;
 *	marks the batch failed when the piece ran out of memory; wakes the
 *	threads that wait for a batch.  *hold is locked again on return.
 *
 *----------------------------------------------------------------------
 */

bool
WorkerPool::RunPiece(std::unique_lock<std::mutex> *hold, PoolBatch *batch)
{
    if (batch->next >= batch->pieces) {
	return false;
    }
    size_t piece = batch->next++;
    if (batch->next == batch->pieces) {
	queue_.erase(std::find(queue_.begin(), queue_.end(), batch));
    }
    hold->unlock();
    bool outOfMemory = false;
    try {
	batch->fn(piece);
    } catch (const std::bad_alloc &) {
	outOfMemory = true;
    }
    hold->lock();
    batch->outOfMemory = batch->outOfMemory || outOfMemory;
    if (++batch->done == batch->pieces) {
	finished_.notify_all();
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * WorkerPool::Work --
 *
 *	A worker's loop: runs the pieces of the oldest batch that has
 *	some left, until the pool stops.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Runs pieces.
 *
 *----------------------------------------------------------------------
 */

void
WorkerPool::Work()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
	work_.wait(hold, [this] { return stop_ || !queue_.empty(); });
	if (queue_.empty()) {
	    return; /* stopped */
	}
	RunPiece(&hold, queue_.front());
    }
}

/*
 *----------------------------------------------------------------------
 *
 * WorkerPool::Wait --
 *
 *	Waits until every piece of a started batch has run, running
 *	pieces of it on this thread meanwhile.  A batch never started, or
 *	waited for already, returns at once.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Runs pieces.  Throws std::bad_alloc when a piece ran out of
 *	memory.
 *
 *----------------------------------------------------------------------
 */

void
WorkerPool::Wait(PoolBatch *batch)
{
    if (!batch->started) {
	return;
    }
    std::unique_lock<std::mutex> hold(lock_);
    while (RunPiece(&hold, batch)) {}
    finished_.wait(hold, [batch] { return batch->done == batch->pieces; });
    batch->started = false;
    batch->fn = nullptr;
    if (batch->outOfMemory) {
	throw std::bad_alloc();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * WorkerPool::Run --
 *
 *	Runs fn(0) to fn(pieces - 1) on the workers and this thread and
 *	returns when all have run.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Whatever fn does.  Throws std::bad_alloc when a piece ran out of
 *	memory.
 *
 *----------------------------------------------------------------------
 */

void
WorkerPool::Run(size_t pieces, std::function<void(size_t)> fn)
{
    PoolBatch batch;
    Start(&batch, pieces, std::move(fn));
    Wait(&batch);
}

/*
 *----------------------------------------------------------------------
 *
 * WorkerPool::For --
 *
 *	Runs fn(lo, hi) over [0, n) cut into even pieces of at least
 *	`grain`, at most one a thread (the workers and this one), as Run
 *	does.  A range of one piece runs here.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	As Run.
 *
 *----------------------------------------------------------------------
 */

void
WorkerPool::For(size_t n, size_t grain,
	const std::function<void(size_t, size_t)> &fn)
{
    size_t pieces = std::min<size_t>(threads_ + 1,
	    n / std::max<size_t>(grain, 1));
    if (pieces <= 1) {
	if (n > 0) {
	    fn(0, n);
	}
	return;
    }
    Run(pieces, [&fn, n, pieces](size_t k) {
	fn(n * k / pieces, n * (k + 1) / pieces);
    });
}

/*
 *----------------------------------------------------------------------
 *
 * PoolBatchGuard::~PoolBatchGuard --
 *
 *	Waits for the guarded batch, if it was started and not waited
 *	for; a piece that ran out of memory is not reported again, as the
 *	scope is left on an error already.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Runs pieces of the batch.
 *
 *----------------------------------------------------------------------
 */

PoolBatchGuard::~PoolBatchGuard()
{
    try {
	pool_->Wait(&batch_);
    } catch (const std::bad_alloc &) {
	/* the error that ends the scope counts */
    }
}

} // namespace maps
