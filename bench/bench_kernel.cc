// The host kernel's message path. One run prints, side by side:
//   - a Call/Reply round trip between two module processes through the kernel
//     against a direct SOCK_SEQPACKET socketpair round trip between two
//     processes, both sides of a pair on the same CPUs:
//       real time, every process sleeping in its receive (the kernel's loop
//       does not poll), the processes free to run on any CPU;
//       the same, all on one CPU;
//       fast mode, all on one CPU, the direct ends waiting with the fast-mode
//       link's policy: yielding the CPU and looking again for up to its spin
//       budget, then sleeping in the receive;
//     and against a bare relay: the caller's packet through a third process
//     to the echo and back over two socketpairs, the four hops of a Call and
//     its Reply with nothing done between them;
//     in rounds that take every case in turn: median, 99th percentile, ratio
//     (four hops against two make 2x the floor; the goal is at most 2.5x at
//     the median, and on one CPU, where the relay alone is above that, at
//     most 1.25x the relay), and the CPU time each side burns per round trip;
//   - the delivery of a notification naming a 64-byte and a 4 MiB region
//     (goal: within 1.2x, since nothing is copied), with the regions created
//     and attached during the steady state (goal: none).

#include <benchmark/benchmark.h>
#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/kernel/console.h"
#include "host/kernel/event_loop.h"
#include "host/kernel/kernel.h"
#include "host/link/packet_ring.h"
#include "kernel/kernel_status.h"

namespace {

constexpr uint32_t kBatch = 20000;
constexpr uint32_t kWarmUp = 2000;
constexpr Selector kBatchEntry = 4, kRegionEntry = 7;

// How long a waiting end of the fast-mode baseline yields the CPU and looks
// again before it sleeps in a blocking receive: the budget of kineta's
// fast-mode lane, so that the baseline waits as the lane does.
constexpr uint64_t kFastSpinBudgetNanos = link_ring::kYieldBudgetNanos;

struct Figures {
  double medianUs = 0;
  double p99Us = 0;
};
std::map<std::string, Figures> results;
std::map<std::string, uint64_t> steadyRegions;  // regions created + attaches during a batch

Figures Summarise(std::vector<uint32_t> nanos) {
  std::sort(nanos.begin(), nanos.end());
  Figures figures;
  figures.medianUs = nanos[nanos.size() / 2] / 1000.0;
  figures.p99Us = nanos[nanos.size() * 99 / 100] / 1000.0;
  return figures;
}

uint64_t NowNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

class QuietObject : public platform::SystemObject {
 public:
  const char* Name() const override { return "OBench"; }
  void Start(platform::KernelPort&, OID self) override { oid = self; }
  void OnMessage(const platform::IncomingMessage&) override {}
  OID oid = kNoObject;
};

// A kernel in this process, with two benchmark modules.
class KernelHost {
 public:
  explicit KernelHost(const platform::KernelSettings& settings) {
    (void)signal(SIGPIPE, SIG_IGN);
    if (!loop_.Open()) return;
    // As the direct baseline's ends do, the loop sleeps in its wait.
    loop_.SetPollBeforeSleep(false);
    console_ = std::make_unique<platform::Console>(loop_);
    kernel_ = std::make_unique<platform::Kernel>(loop_, *console_, settings);
    auto self = std::make_unique<QuietObject>();
    self_ = self.get();
    (void)kernel_->AddSystemObject(std::move(self));
    kernel_->StartSystemObjects();
    caller = StartModule();
    callee = StartModule();
  }
  // Collects its own modules only: a wait for any child would take the other
  // kernel's too.
  ~KernelHost() { kernel_->ReapAllNow(); }

  bool Ready() const { return caller != kNoObject && callee != kNoObject; }

  // A call from the benchmark's object; the reply's bytes.
  std::vector<uint8_t> Call(OID module, Selector selector, const void* message, size_t size) {
    std::vector<uint8_t> reply;
    bool done = false;
    const OStatus sent =
        kernel_->SendForReply(self_->oid, module, selector, message, size,
                              [&](OStatus status, const uint8_t* bytes, size_t length) {
                                if (status == kernel::kOK) reply.assign(bytes, bytes + length);
                                done = true;
                              });
    if (sent == kernel::kOK) RunUntil([&done] { return done; });
    return reply;
  }

  // Runs `count` timed calls in the caller module; returns their durations
  // and the callee's attach count.
  std::vector<uint32_t> Batch(uint32_t count, RegionID notified, uint32_t notifiedSize,
                              uint32_t* attaches) {
    RegionID timings = 0;
    uint8_t* base = nullptr;
    if (kernel_->NewRegion(self_->oid, count * sizeof(uint32_t), &timings, &base) != 0 ||
        kernel_->AllowAttach(self_->oid, timings) != 0) {
      return {};
    }
    const uint32_t command[5] = {callee, count, timings, notified, notifiedSize};
    const std::vector<uint8_t> reply = Call(caller, kBatchEntry, command, sizeof command);
    std::vector<uint32_t> nanos;
    int32_t words[2] = {-1, 0};
    if (reply.size() >= sizeof words) std::memcpy(words, reply.data(), sizeof words);
    if (words[0] == 0) {
      nanos.resize(count);
      std::memcpy(nanos.data(), base, count * sizeof(uint32_t));
    }
    if (attaches != nullptr) *attaches = static_cast<uint32_t>(words[1]);
    (void)kernel_->DeleteRegion(self_->oid, timings);
    return nanos;
  }

  // A region of `size` bytes made by the caller module, which others may attach.
  RegionID CallerRegion(uint32_t size) {
    const std::vector<uint8_t> reply = Call(caller, kRegionEntry, &size, sizeof size);
    int32_t words[2] = {-1, 0};
    if (reply.size() >= sizeof words) std::memcpy(words, reply.data(), sizeof words);
    return words[0] == 0 ? static_cast<RegionID>(words[1]) : 0;
  }

  size_t RegionCount() const { return kernel_->RegionCount(); }
  std::vector<pid_t> ModulePids() const {
    return {kernel_->ModulePid(caller), kernel_->ModulePid(callee)};
  }

  OID caller = kNoObject;
  OID callee = kNoObject;

 private:
  OID StartModule() {
    std::string error;
    int outcome = 0;
    const OID oid = kernel_->StartModule(
        KINETA_BENCH_MODULE, [&outcome](bool ok) { outcome = ok ? 1 : -1; }, error);
    if (oid == kNoObject) return kNoObject;
    RunUntil([&outcome] { return outcome != 0; });
    return outcome == 1 ? oid : kNoObject;
  }

  // As kineta's own loop runs: events, then whatever they made ready.
  void RunUntil(const std::function<bool()>& done) {
    bool expired = false;
    const auto timer =
        loop_.AddTimer(loop_.WallMicros() + 60000000u, [&expired] { expired = true; });
    kernel_->Dispatch();
    while (!done() && !expired) {
      (void)kernel_->AwaitWork();
      kernel_->Dispatch();
    }
    loop_.CancelTimer(timer);
  }

  platform::EventLoop loop_;
  std::unique_ptr<platform::Console> console_;
  std::unique_ptr<platform::Kernel> kernel_;
  QuietObject* self_ = nullptr;
};

// Real time, as `kineta run` without --fast.
KernelHost& RealTimeHost() {
  static KernelHost host(platform::KernelSettings{});
  return host;
}

// Fast mode: at most one module runs at a time, holding the scheduler's baton,
// which a Call hands to the callee and its Reply back. Nothing here waits for
// robot time, so the loop never needs to move it.
KernelHost& FastHost() {
  static KernelHost host([] {
    platform::KernelSettings settings;
    settings.fast = true;
    return settings;
  }());
  return host;
}

// `count` round trips, each timed; none when one fails.
template <typename RoundTrip>
std::vector<uint32_t> TimeRoundTrips(uint32_t count, const RoundTrip& roundTrip) {
  std::vector<uint32_t> nanos(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t start = NowNanos();
    if (!roundTrip()) return {};
    nanos[i] = static_cast<uint32_t>(NowNanos() - start);
  }
  return nanos;
}

// How an end of the direct round trip waits for the next packet.
enum class Waiting {
  kSleep,           // a blocking receive
  kYieldThenSleep,  // the fast-mode link's: yield and look again, then sleep
};

ssize_t Receive(int fd, void* buffer, size_t size, Waiting waiting) {
  if (waiting == Waiting::kYieldThenSleep) {
    const uint64_t start = NowNanos();
    do {
      const ssize_t got = recv(fd, buffer, size, MSG_DONTWAIT);
      if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return got;
      (void)sched_yield();
    } while (NowNanos() - start < kFastSpinBudgetNanos);
  }
  return recv(fd, buffer, size, 0);
}

// The echo process of the direct round trip; both of its ends wait alike.
class DirectEcho {
 public:
  explicit DirectEcho(Waiting waiting) : waiting_(waiting) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ends[0]);
      char buffer[64];
      for (;;) {
        const ssize_t got = Receive(ends[1], buffer, sizeof buffer, waiting_);
        if (got <= 0 || send(ends[1], buffer, static_cast<size_t>(got), 0) != got) _exit(0);
      }
    }
    close(ends[1]);
    fd_ = ends[0];
  }
  ~DirectEcho() {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) (void)waitpid(pid_, nullptr, 0);
  }
  bool Ready() const { return fd_ >= 0; }
  pid_t Pid() const { return pid_; }

  std::vector<uint32_t> Batch(uint32_t count) {
    return TimeRoundTrips(count, [this] {
      const uint32_t message[2] = {1, 2};
      char reply[64];
      (void)!send(fd_, message, sizeof message, 0);
      (void)!Receive(fd_, reply, sizeof reply, waiting_);
      return true;
    });
  }

 private:
  Waiting waiting_;
  int fd_ = -1;
  pid_t pid_ = -1;
};

// The caller's packet through a third process to the echo and back: four
// hops, as a Call and its Reply take through kineta, with nothing done at the
// middle but passing each packet on. No router can do less, so this is the
// floor the kernel's path is held against; every end waits as `waiting` says.
class DirectRelay {
 public:
  explicit DirectRelay(Waiting waiting) : waiting_(waiting) {
    int callerSide[2], echoSide[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, callerSide) != 0) return;
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, echoSide) != 0) {
      close(callerSide[0]);
      close(callerSide[1]);
      return;
    }
    echoPid_ = fork();
    if (echoPid_ == 0) {
      close(callerSide[0]);
      close(callerSide[1]);
      close(echoSide[0]);
      Echo(echoSide[1]);
    }
    relayPid_ = fork();
    if (relayPid_ == 0) {
      close(callerSide[0]);
      close(echoSide[1]);
      Relay(callerSide[1], echoSide[0]);
    }
    close(callerSide[1]);
    close(echoSide[0]);
    close(echoSide[1]);
    fd_ = callerSide[0];
  }
  ~DirectRelay() {
    if (fd_ >= 0) close(fd_);
    if (relayPid_ > 0) (void)waitpid(relayPid_, nullptr, 0);
    if (echoPid_ > 0) (void)waitpid(echoPid_, nullptr, 0);
  }
  bool Ready() const { return fd_ >= 0 && relayPid_ > 0 && echoPid_ > 0; }
  std::vector<pid_t> Pids() const { return {relayPid_, echoPid_}; }

  std::vector<uint32_t> Batch(uint32_t count) {
    return TimeRoundTrips(count, [this] {
      const uint32_t message[2] = {1, 2};
      char reply[64];
      (void)!send(fd_, message, sizeof message, 0);
      (void)!Receive(fd_, reply, sizeof reply, waiting_);
      return true;
    });
  }

 private:
  [[noreturn]] void Echo(int fd) const {
    char buffer[64];
    for (;;) {
      const ssize_t got = Receive(fd, buffer, sizeof buffer, waiting_);
      if (got <= 0 || send(fd, buffer, static_cast<size_t>(got), 0) != got) _exit(0);
    }
  }
  // Closing its socket to the echo, when the caller goes, ends the echo too.
  [[noreturn]] void Relay(int caller, int echo) const {
    char buffer[64];
    for (;;) {
      ssize_t got = Receive(caller, buffer, sizeof buffer, waiting_);
      if (got <= 0 || send(echo, buffer, static_cast<size_t>(got), 0) != got) _exit(0);
      got = Receive(echo, buffer, sizeof buffer, waiting_);
      if (got <= 0 || send(caller, buffer, static_cast<size_t>(got), 0) != got) _exit(0);
    }
  }

  Waiting waiting_;
  int fd_ = -1;
  pid_t relayPid_ = -1;
  pid_t echoPid_ = -1;
};

// The same echo over a shared-memory lane of kineta's own kind, its ends
// waiting as the lane's ends do: what the kernel's four hops cost against two
// on the same transport.
class DirectLaneEcho {
 public:
  DirectLaneEcho() {
    void* base = mmap(nullptr, sizeof(link_ring::Layout), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
    lane_ = static_cast<link_ring::Layout*>(base);
    out_ = link_ring::RingProducer(&lane_->toKernel);
    in_ = link_ring::RingConsumer(&lane_->toModule);
    pid_ = fork();
    if (pid_ == 0) {
      link_ring::RingConsumer in(&lane_->toKernel);
      link_ring::RingProducer out(&lane_->toModule);
      uint8_t buffer[64];
      for (;;) {
        size_t size = 0;
        uint32_t flags = 0;
        while (!in.WaitForPacket(UINT64_MAX / 2)) {
        }
        if (in.Pop(buffer, sizeof buffer, &size, &flags) !=
                link_ring::RingConsumer::Result::kPacket ||
            size == 0 || !out.Push(buffer, size, nullptr, 0)) {
          _exit(0);
        }
        out.WakeConsumer();
      }
    }
  }
  ~DirectLaneEcho() {
    if (pid_ > 0) {
      (void)!out_.Push(nullptr, 0, nullptr, 0);  // an empty packet ends the echo
      out_.WakeConsumer();
      (void)waitpid(pid_, nullptr, 0);
    }
    if (lane_ != nullptr) munmap(lane_, sizeof(link_ring::Layout));
  }
  bool Ready() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  std::vector<uint32_t> Batch(uint32_t count) {
    return TimeRoundTrips(count, [this] {
      const uint32_t message[2] = {1, 2};
      uint8_t reply[64];
      size_t size = 0;
      uint32_t flags = 0;
      if (!out_.Push(message, sizeof message, nullptr, 0)) return false;
      out_.WakeConsumer();
      while (!in_.WaitForPacket(UINT64_MAX / 2)) {
      }
      return in_.Pop(reply, sizeof reply, &size, &flags) ==
             link_ring::RingConsumer::Result::kPacket;
    });
  }

 private:
  link_ring::Layout* lane_ = nullptr;
  link_ring::RingProducer out_{nullptr};
  link_ring::RingConsumer in_{nullptr};
  pid_t pid_ = -1;
};

constexpr uint32_t kRounds = 50;  // batches alternate, so all cases see the same noise

void Append(std::vector<uint32_t>& to, const std::vector<uint32_t>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Nanoseconds of CPU time `pid` (0: this process) has used.
uint64_t CpuNanos(pid_t pid) {
  clockid_t clock = CLOCK_PROCESS_CPUTIME_ID;
  if (pid != 0 && clock_getcpuclockid(pid, &clock) != 0) return 0;
  timespec used{};
  clock_gettime(clock, &used);
  return static_cast<uint64_t>(used.tv_sec) * 1000000000u + static_cast<uint64_t>(used.tv_nsec);
}

uint64_t CpuNanos(const std::vector<pid_t>& pids) {
  uint64_t total = 0;
  for (pid_t pid : pids) total += CpuNanos(pid);
  return total;
}

// Where the processes of a case may run: the CPUs this benchmark was given,
// or only the one it started on.
struct Placement {
  const char* name;
  cpu_set_t cpus;
};

std::vector<Placement> Placements() {
  Placement any{"any CPU", {}};
  CPU_ZERO(&any.cpus);
  (void)sched_getaffinity(0, sizeof any.cpus, &any.cpus);
  Placement one{"one CPU", {}};
  CPU_ZERO(&one.cpus);
  CPU_SET(sched_getcpu(), &one.cpus);
  return {any, one};
}

void Place(const std::vector<pid_t>& pids, const Placement& placement) {
  for (pid_t pid : pids) (void)sched_setaffinity(pid, sizeof placement.cpus, &placement.cpus);
}

// One side of a comparison: round-trip times and the CPU time its processes used.
struct Side {
  std::vector<uint32_t> nanos;
  uint64_t cpuNanos = 0;        // every process of the side
  uint64_t initiatorNanos = 0;  // the bench process: kineta's loop, or the direct caller
};
std::map<std::string, Side> sides;

template <typename RunBatch>
bool Measure(Side& side, const std::vector<pid_t>& others, RunBatch runBatch) {
  const uint64_t self = CpuNanos(0), rest = CpuNanos(others);
  const std::vector<uint32_t> batch = runBatch();
  const uint64_t selfUsed = CpuNanos(0) - self;
  side.cpuNanos += selfUsed + (CpuNanos(others) - rest);
  side.initiatorNanos += selfUsed;
  Append(side.nanos, batch);
  return !batch.empty();
}

// One pair of a comparison: the kernel's side and its direct baseline, and
// where their processes run.
struct RoundTripCase {
  std::string name;
  KernelHost* host;
  DirectEcho* echo;
  const Placement* placement;
  DirectRelay* relay;
  DirectLaneEcho* lane = nullptr;  // the same transport as the kernel's, where it has one
};

void BM_CallRoundTripKernelVsDirect(benchmark::State& state) {
  KernelHost& realTime = RealTimeHost();
  KernelHost& fast = FastHost();
  DirectEcho sleeping(Waiting::kSleep);
  DirectEcho yielding(Waiting::kYieldThenSleep);
  DirectRelay sleepingRelay(Waiting::kSleep);
  DirectRelay yieldingRelay(Waiting::kYieldThenSleep);
  DirectLaneEcho lane;
  if (!realTime.Ready() || !fast.Ready() || !sleeping.Ready() || !yielding.Ready() ||
      !sleepingRelay.Ready() || !yieldingRelay.Ready() || !lane.Ready()) {
    return state.SkipWithError("processes did not start");
  }
  const std::vector<Placement> placements = Placements();
  const Placement& anyCpu = placements[0];
  const Placement& oneCpu = placements[1];
  const std::vector<RoundTripCase> cases = {
      {"any CPU", &realTime, &sleeping, &anyCpu, &sleepingRelay},
      {"one CPU", &realTime, &sleeping, &oneCpu, &sleepingRelay},
      {"fast mode, one CPU", &fast, &yielding, &oneCpu, &yieldingRelay, &lane},
  };
  std::vector<pid_t> everyone = {0, sleeping.Pid(), yielding.Pid(), lane.Pid()};
  for (const DirectRelay* relay : {&sleepingRelay, &yieldingRelay}) {
    const std::vector<pid_t> pids = relay->Pids();
    everyone.insert(everyone.end(), pids.begin(), pids.end());
  }
  for (const KernelHost* host : {&realTime, &fast}) {
    const std::vector<pid_t> modules = host->ModulePids();
    everyone.insert(everyone.end(), modules.begin(), modules.end());
  }
  for (const RoundTripCase& pair : cases) {
    Place(everyone, *pair.placement);
    (void)pair.host->Batch(kWarmUp, 0, 0, nullptr);
    (void)pair.echo->Batch(kWarmUp);
    (void)pair.relay->Batch(kWarmUp);
    if (pair.lane != nullptr) (void)pair.lane->Batch(kWarmUp);
  }
  for (auto _ : state) {
    const uint64_t start = NowNanos();
    for (uint32_t round = 0; round < kRounds; ++round) {
      for (const RoundTripCase& pair : cases) {
        Place(everyone, *pair.placement);
        const std::vector<pid_t> echoPid = {pair.echo->Pid()};
        const bool ran =
            Measure(sides["kernel " + pair.name], pair.host->ModulePids(),
                    [&] { return pair.host->Batch(kBatch / kRounds, 0, 0, nullptr); }) &&
            Measure(sides["direct " + pair.name], echoPid,
                    [&] { return pair.echo->Batch(kBatch / kRounds); });
        if (!ran || !Measure(sides["relay " + pair.name], pair.relay->Pids(),
                             [&] { return pair.relay->Batch(kBatch / kRounds); })) {
          return state.SkipWithError("batch failed");
        }
        if (pair.lane != nullptr && !Measure(sides["lane " + pair.name], {pair.lane->Pid()},
                                             [&] { return pair.lane->Batch(kBatch / kRounds); })) {
          return state.SkipWithError("lane batch failed");
        }
      }
    }
    state.SetIterationTime(static_cast<double>(NowNanos() - start) / 1e9);
  }
  Place(everyone, anyCpu);
  for (const RoundTripCase& pair : cases) {
    results["kernel " + pair.name] = Summarise(sides["kernel " + pair.name].nanos);
    results["direct " + pair.name] = Summarise(sides["direct " + pair.name].nanos);
    results["relay " + pair.name] = Summarise(sides["relay " + pair.name].nanos);
    if (pair.lane != nullptr)
      results["lane " + pair.name] = Summarise(sides["lane " + pair.name].nanos);
  }
}
BENCHMARK(BM_CallRoundTripKernelVsDirect)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_NotifyDeliverySmallVsLarge(benchmark::State& state) {
  KernelHost& host = RealTimeHost();
  if (!host.Ready()) return state.SkipWithError("modules did not start");
  constexpr uint32_t kSmall = 64, kLarge = 4u << 20;
  const RegionID small = host.CallerRegion(kSmall), large = host.CallerRegion(kLarge);
  if (small == 0 || large == 0) return state.SkipWithError("no region");
  uint32_t attachesBefore = 0, attachesAfter = 0;
  (void)host.Batch(kWarmUp, small, kSmall, nullptr);  // the first sight attaches
  (void)host.Batch(kWarmUp, large, kLarge, &attachesBefore);
  const size_t regionsBefore = host.RegionCount();
  std::vector<uint32_t> smallNanos, largeNanos;
  for (auto _ : state) {
    const uint64_t start = NowNanos();
    for (uint32_t round = 0; round < kRounds; ++round) {
      const std::vector<uint32_t> a = host.Batch(kBatch / kRounds, small, kSmall, nullptr);
      const std::vector<uint32_t> b = host.Batch(kBatch / kRounds, large, kLarge, &attachesAfter);
      if (a.empty() || b.empty()) return state.SkipWithError("batch failed");
      Append(smallNanos, a);
      Append(largeNanos, b);
    }
    state.SetIterationTime(static_cast<double>(NowNanos() - start) / 1e9);
  }
  results["notify 64"] = Summarise(smallNanos);
  results["notify 4194304"] = Summarise(largeNanos);
  // Each batch makes and deletes its own timings region; anything else is a
  // region created or attached per message.
  steadyRegions["notify"] = (host.RegionCount() - regionsBefore) + (attachesAfter - attachesBefore);
}
BENCHMARK(BM_NotifyDeliverySmallVsLarge)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double CpuMicrosPerTrip(const Side& side, uint64_t nanos) {
  return side.nanos.empty()
             ? 0
             : static_cast<double>(nanos) / 1000.0 / static_cast<double>(side.nanos.size());
}

// What each case's ratios are held to, as printed after them ("" for none).
struct Goals {
  const char* overDirect;
  const char* overRelay;
};

void PrintRoundTrips(const std::string& name, const std::string& heading, const Goals& goals) {
  const Figures kernel = results["kernel " + name], direct = results["direct " + name];
  if (direct.medianUs <= 0) return;
  const Side& kernelSide = sides["kernel " + name];
  const Side& directSide = sides["direct " + name];
  std::printf("\nCall/Reply round trip, %s:\n", heading.c_str());
  std::printf(
      "  two modules through the kernel: median %.2f us, p99 %.2f us; CPU %.2f us per call "
      "(%.2f kineta, %.2f the modules)\n",
      kernel.medianUs, kernel.p99Us, CpuMicrosPerTrip(kernelSide, kernelSide.cpuNanos),
      CpuMicrosPerTrip(kernelSide, kernelSide.initiatorNanos),
      CpuMicrosPerTrip(kernelSide, kernelSide.cpuNanos - kernelSide.initiatorNanos));
  std::printf(
      "  direct socketpair, two processes: median %.2f us, p99 %.2f us; CPU %.2f us per round "
      "trip\n",
      direct.medianUs, direct.p99Us, CpuMicrosPerTrip(directSide, directSide.cpuNanos));
  std::printf("  ratio kernel/direct: median %.2fx%s, p99 %.2fx, CPU %.2fx\n",
              kernel.medianUs / direct.medianUs, goals.overDirect, kernel.p99Us / direct.p99Us,
              CpuMicrosPerTrip(kernelSide, kernelSide.cpuNanos) /
                  CpuMicrosPerTrip(directSide, directSide.cpuNanos));
  const Figures relay = results["relay " + name];
  const Side& relaySide = sides["relay " + name];
  std::printf(
      "  bare 4-hop relay, three processes: median %.2f us, p99 %.2f us; CPU %.2f us per round "
      "trip; %.2fx the direct pair\n",
      relay.medianUs, relay.p99Us, CpuMicrosPerTrip(relaySide, relaySide.cpuNanos),
      relay.medianUs / direct.medianUs);
  std::printf("  ratio kernel/relay: median %.2fx%s, p99 %.2fx, CPU %.2fx\n",
              kernel.medianUs / relay.medianUs, goals.overRelay, kernel.p99Us / relay.p99Us,
              CpuMicrosPerTrip(kernelSide, kernelSide.cpuNanos) /
                  CpuMicrosPerTrip(relaySide, relaySide.cpuNanos));
  const Figures lane = results["lane " + name];
  if (lane.medianUs <= 0) return;
  const Side& laneSide = sides["lane " + name];
  std::printf(
      "  direct shared-memory lane, two processes: median %.2f us, p99 %.2f us; CPU %.2f us per "
      "round trip\n",
      lane.medianUs, lane.p99Us, CpuMicrosPerTrip(laneSide, laneSide.cpuNanos));
  std::printf(
      "  ratio kernel/direct lane: median %.2fx (four hops against two), p99 %.2fx, CPU %.2fx\n",
      kernel.medianUs / lane.medianUs, kernel.p99Us / lane.p99Us,
      CpuMicrosPerTrip(kernelSide, kernelSide.cpuNanos) /
          CpuMicrosPerTrip(laneSide, laneSide.cpuNanos));
}

void PrintRatios() {
  // On one CPU every hop is a switch of processes, so a relay's two extra hops
  // already cost more than the 2.5x a direct pair allows: there the kernel is
  // held to the same quarter over the relay that 2.5x allows over 2x.
  PrintRoundTrips("any CPU", "every end sleeping, any CPU", {" (goal <= 2.5x)", ""});
  PrintRoundTrips("one CPU", "every end sleeping, one CPU", {"", " (goal <= 1.25x)"});
  PrintRoundTrips("fast mode, one CPU",
                  "fast mode, one CPU (the direct ends yield the CPU for up to " +
                      std::to_string(kFastSpinBudgetNanos / 1000) + " us, then sleep)",
                  {" (goal <= 2.5x)", ""});
  const Figures small = results["notify 64"], large = results["notify 4194304"];
  if (small.medianUs > 0) {
    std::printf("\nnotification naming a 64-byte region: median %.2f us, p99 %.2f us\n",
                small.medianUs, small.p99Us);
    std::printf("notification naming a 4 MiB region:   median %.2f us, p99 %.2f us\n",
                large.medianUs, large.p99Us);
    std::printf(
        "ratio 4 MiB/64 B: median %.2fx (goal <= 1.2x); regions created or attached in "
        "the steady state: %llu\n",
        large.medianUs / small.medianUs, static_cast<unsigned long long>(steadyRegions["notify"]));
  }
}

// The machine, then only what went wrong: the library's own table would show
// each case's wall and CPU time for the whole run of interleaved rounds, which
// measure nothing; the figures are the summary printed after.
class SummaryOnlyReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        std::printf("%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryOnlyReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios();
  benchmark::Shutdown();
  return 0;
}
