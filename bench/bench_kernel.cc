// The host kernel's message path. One run prints, side by side:
//   - a Call/Reply round trip between two module processes through the kernel
//     against a direct SOCK_SEQPACKET socketpair round trip between two
//     processes, with the same waiting policy at both ends (every process
//     sleeps in its receive; the kernel's loop does not poll), once with the
//     processes free to run on any CPU and once all on one CPU, in rounds that
//     take the four cases in turns: median, 99th percentile, ratio (four hops
//     against two make 2x the floor; the goal is at most 2.5x at the median),
//     and the CPU time each side burns per round trip;
//   - the delivery of a notification naming a 64-byte and a 4 MiB region
//     (goal: within 1.2x, since nothing is copied), with the regions created
//     and attached during the steady state (goal: none).

#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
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

#include "kernel/kernel_status.h"
#include "platform/kernel/console.h"
#include "platform/kernel/event_loop.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kBatch = 20000;
constexpr uint32_t kWarmUp = 2000;
constexpr Selector kBatchEntry = 4, kRegionEntry = 7;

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

// The kernel in this process, with two benchmark modules.
class KernelHost {
 public:
  KernelHost() {
    (void)signal(SIGPIPE, SIG_IGN);
    if (!loop_.Open()) return;
    // As the direct baseline's ends do, the loop sleeps in its wait.
    loop_.SetPollBeforeSleep(false);
    console_ = std::make_unique<platform::Console>(loop_);
    kernel_ = std::make_unique<platform::Kernel>(loop_, *console_, platform::KernelSettings{});
    auto self = std::make_unique<QuietObject>();
    self_ = self.get();
    (void)kernel_->AddSystemObject(std::move(self));
    kernel_->StartSystemObjects();
    caller = StartModule();
    callee = StartModule();
  }
  ~KernelHost() {
    kernel_->KillModules();
    for (int tries = 0; tries < 100 && !kernel_->LiveModules().empty(); ++tries) {
      kernel_->ReapChildren();
      usleep(10000);
    }
  }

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
      loop_.RunOnce(true);
      kernel_->Dispatch();
    }
    loop_.CancelTimer(timer);
  }

  platform::EventLoop loop_;
  std::unique_ptr<platform::Console> console_;
  std::unique_ptr<platform::Kernel> kernel_;
  QuietObject* self_ = nullptr;
};

KernelHost& Host() {
  static KernelHost host;
  return host;
}

// The echo process of the direct round trip.
class DirectEcho {
 public:
  DirectEcho() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ends[0]);
      char buffer[64];
      for (;;) {
        const ssize_t got = recv(ends[1], buffer, sizeof buffer, 0);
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
    const uint32_t message[2] = {1, 2};
    char reply[64];
    std::vector<uint32_t> nanos(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t start = NowNanos();
      (void)!send(fd_, message, sizeof message, 0);
      (void)!recv(fd_, reply, sizeof reply, 0);
      nanos[i] = static_cast<uint32_t>(NowNanos() - start);
    }
    return nanos;
  }

 private:
  int fd_ = -1;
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

void BM_CallRoundTripKernelVsDirect(benchmark::State& state) {
  KernelHost& host = Host();
  DirectEcho echo;
  if (!host.Ready() || !echo.Ready()) return state.SkipWithError("processes did not start");
  const std::vector<pid_t> modules = host.ModulePids();
  const std::vector<pid_t> echoPid = {echo.Pid()};
  std::vector<pid_t> everyone = modules;
  everyone.insert(everyone.end(), {0, echo.Pid()});
  const std::vector<Placement> placements = Placements();
  (void)host.Batch(kWarmUp, 0, 0, nullptr);
  (void)echo.Batch(kWarmUp);
  for (auto _ : state) {
    const uint64_t start = NowNanos();
    for (uint32_t round = 0; round < kRounds; ++round) {
      for (const Placement& placement : placements) {
        Place(everyone, placement);
        const std::string name = placement.name;
        const bool ran =
            Measure(sides["kernel " + name], modules,
                    [&] { return host.Batch(kBatch / kRounds, 0, 0, nullptr); }) &&
            Measure(sides["direct " + name], echoPid, [&] { return echo.Batch(kBatch / kRounds); });
        if (!ran) return state.SkipWithError("batch failed");
      }
    }
    state.SetIterationTime(static_cast<double>(NowNanos() - start) / 1e9);
  }
  Place(everyone, placements.front());
  for (const Placement& placement : placements) {
    const std::string name = placement.name;
    results["kernel " + name] = Summarise(sides["kernel " + name].nanos);
    results["direct " + name] = Summarise(sides["direct " + name].nanos);
  }
  state.counters["kernel_median_us"] = results["kernel any CPU"].medianUs;
  state.counters["direct_median_us"] = results["direct any CPU"].medianUs;
}
BENCHMARK(BM_CallRoundTripKernelVsDirect)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_NotifyDeliverySmallVsLarge(benchmark::State& state) {
  KernelHost& host = Host();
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
  state.counters["small_median_us"] = results["notify 64"].medianUs;
  state.counters["large_median_us"] = results["notify 4194304"].medianUs;
  state.counters["steady_regions"] = static_cast<double>(steadyRegions["notify"]);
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

void PrintRoundTrips(const char* placement) {
  const std::string name = placement;
  const Figures kernel = results["kernel " + name], direct = results["direct " + name];
  if (direct.medianUs <= 0) return;
  const Side& kernelSide = sides["kernel " + name];
  const Side& directSide = sides["direct " + name];
  std::printf("\nCall/Reply round trip, every end sleeping, %s:\n", placement);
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
  std::printf("  ratio kernel/direct: median %.2fx (goal <= 2.5x), p99 %.2fx, CPU %.2fx\n",
              kernel.medianUs / direct.medianUs, kernel.p99Us / direct.p99Us,
              CpuMicrosPerTrip(kernelSide, kernelSide.cpuNanos) /
                  CpuMicrosPerTrip(directSide, directSide.cpuNanos));
}

void PrintRatios() {
  PrintRoundTrips("any CPU");
  PrintRoundTrips("one CPU");
  const Figures small = results["notify 64"], large = results["notify 4194304"];
  if (small.medianUs > 0) {
    std::printf("notification naming a 64-byte region: median %.2f us, p99 %.2f us\n",
                small.medianUs, small.p99Us);
    std::printf("notification naming a 4 MiB region:   median %.2f us, p99 %.2f us\n",
                large.medianUs, large.p99Us);
    std::printf(
        "ratio 4 MiB/64 B: median %.2fx (goal <= 1.2x); regions created or attached in "
        "the steady state: %llu\n",
        large.medianUs / small.medianUs, static_cast<unsigned long long>(steadyRegions["notify"]));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  PrintRatios();
  benchmark::Shutdown();
  return 0;
}
