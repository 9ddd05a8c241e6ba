#include "threads.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <latch>

namespace decodehelper {

namespace {

std::atomic<int> threadsForDecoding{0}; // 0: not chosen, the machine's cores

} // namespace

int decodingThreads()
{
    const int chosen = threadsForDecoding.load();
    return chosen > 0 ? chosen : std::clamp(QThread::idealThreadCount(), 1, 4);
}

void setDecodingThreads(int threads)
{
    threadsForDecoding = std::clamp(threads, 1, 4);
}

void startPoolThreads()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int count = std::max(1, QThread::idealThreadCount());
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(count);
    std::latch running(count);
    std::latch done(count);
    for (int i = 0; i < count; ++i) {
        pool->start([&running, &done] {
            running.arrive_and_wait(); // so that each task holds a thread of its own
            done.count_down();
        });
    }
    done.wait();
}

} // namespace decodehelper
