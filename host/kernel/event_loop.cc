/*
 * Runs handlers and timers in rounds on one thread. RunOnceWithin first runs the timers already
 * due, arms the timerfd for the next deadline, waits in epoll, calls the handler of each ready
 * descriptor and then runs the timers that came due meanwhile. The timerfd is watched like other
 * descriptors and serves only to end the wait; the tasks themselves come from timers_. Open must
 * succeed before the rest is used, since it creates both descriptors and sets the zero of
 * WallMicros.
 */
#include "host/kernel/event_loop.h"

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

uint64_t MonotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// After an event the loop keeps polling this long before it sleeps: the next
// packet of a call it has just routed (the callee's reply, the caller's next
// request) usually comes within microseconds, and a sleeping loop would add a
// scheduler wake-up to every hop. An idle robot still sleeps: the spin ends
// this long after the last event.
constexpr uint64_t kSpinNanos = 50000;

}  // namespace

EventLoop::~EventLoop() {
  if (timerFd_ >= 0) close(timerFd_);
  if (epollFd_ >= 0) close(epollFd_);
}

bool EventLoop::Open() {
  startNanos_ = MonotonicNanos();
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (epollFd_ < 0 || timerFd_ < 0) return false;
  return Watch(timerFd_, EPOLLIN, [this](uint32_t) {
    uint64_t expirations = 0;
    (void)!read(timerFd_, &expirations, sizeof expirations);
    // The timerfd fires once per setting, so the record is cleared and the next ArmTimer sets it
    // again even for the same deadline.
    armedFor_ = UINT64_MAX;
  });
}

bool EventLoop::Watch(int fd, uint32_t events, Handler handler) {
  epoll_event event{};
  event.events = events;
  event.data.fd = fd;
  if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0) return false;
  handlers_[fd] = std::make_shared<Handler>(std::move(handler));
  return true;
}

void EventLoop::Modify(int fd, uint32_t events) {
  epoll_event event{};
  event.events = events;
  event.data.fd = fd;
  (void)epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd, &event);
}

void EventLoop::Unwatch(int fd) {
  if (handlers_.erase(fd) == 0) return;
  (void)epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
}

uint64_t EventLoop::WallMicros() const {
  return (MonotonicNanos() - startNanos_) / 1000u;
}

TimerQueue::TimerId EventLoop::AddTimer(uint64_t atWallMicros, TimerQueue::Task task) {
  return timers_.Add(atWallMicros, std::move(task));
}

void EventLoop::ArmTimer() {
  if (timers_.Empty()) return;
  const uint64_t due = timers_.NextDue();
  if (due == armedFor_) return;
  // Deadlines count from Open(): with startNanos_ 2000000000, a due of 1500000 gives 3500000000
  // ns, set as 3 s and 500000000 ns.
  const uint64_t nanos = startNanos_ + due * 1000u;
  itimerspec deadline{};
  deadline.it_value.tv_sec = static_cast<time_t>(nanos / 1000000000u);
  deadline.it_value.tv_nsec = static_cast<long>(nanos % 1000000000u);
  // An all-zero time would disarm the timerfd instead of firing it.
  if (deadline.it_value.tv_sec == 0 && deadline.it_value.tv_nsec == 0)
    deadline.it_value.tv_nsec = 1;
  (void)timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &deadline, nullptr);
  armedFor_ = due;
}

void EventLoop::RunDueTimers() {
  for (auto& task : timers_.TakeDue(WallMicros())) task();
}

uint64_t EventLoop::NextTimerMicros() const {
  return timers_.Empty() ? UINT64_MAX : timers_.NextDue();
}

int EventLoop::Wait(epoll_event* events, int capacity, int milliseconds) {
  if (milliseconds != 0 && pollBeforeSleep_) {
    const uint64_t spinUntil = lastEventNanos_ + kSpinNanos;
    // The timerfd is in the epoll set too, so a timer coming due ends the spin as other events do.
    while (MonotonicNanos() < spinUntil) {
      const int count = epoll_wait(epollFd_, events, capacity, 0);
      if (count != 0) return count;
    }
  }
  return epoll_wait(epollFd_, events, capacity, milliseconds);
}

void EventLoop::RunOnceWithin(int milliseconds) {
  RunDueTimers();
  // Armed after the due timers have run, since their tasks may have added an earlier deadline.
  ArmTimer();
  epoll_event events[32];
  const int count = Wait(events, 32, milliseconds);
  if (count > 0) lastEventNanos_ = MonotonicNanos();
  for (int i = 0; i < count; ++i) {
    const auto found = handlers_.find(events[i].data.fd);
    // An earlier handler of this batch may have unwatched this descriptor.
    if (found == handlers_.end()) continue;
    const std::shared_ptr<Handler> handler = found->second;
    (*handler)(events[i].events);
  }
  RunDueTimers();
}

}  // namespace platform
