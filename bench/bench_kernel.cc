// The host kernel's message path. One run prints, side by side:
//   - a Call/Reply round trip between two module processes through the kernel
//     against a direct SOCK_SEQPACKET socketpair round trip between two
//     processes (median, 99th percentile, ratio; two hops each way make 2x
//     the floor, the goal is at most 3x at the median);
//   - the delivery of a notification naming a 64-byte and a 4 MiB region
//     (goal: within 1.2x, since nothing is copied), with the regions created
//     and attached during the steady state (goal: none).

#include <benchmark/benchmark.h>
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

constexpr uint32_t kRounds = 50;  // batches alternate, so both sides see the same noise

void Append(std::vector<uint32_t>& to, const std::vector<uint32_t>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

void BM_CallRoundTripKernelVsDirect(benchmark::State& state) {
  KernelHost& host = Host();
  DirectEcho echo;
  if (!host.Ready() || !echo.Ready()) return state.SkipWithError("processes did not start");
  (void)host.Batch(kWarmUp, 0, 0, nullptr);
  (void)echo.Batch(kWarmUp);
  std::vector<uint32_t> kernel, direct;
  for (auto _ : state) {
    const uint64_t start = NowNanos();
    for (uint32_t round = 0; round < kRounds && state.error_occurred() == false; ++round) {
      const std::vector<uint32_t> batch = host.Batch(kBatch / kRounds, 0, 0, nullptr);
      if (batch.empty()) return state.SkipWithError("batch failed");
      Append(kernel, batch);
      Append(direct, echo.Batch(kBatch / kRounds));
    }
    state.SetIterationTime(static_cast<double>(NowNanos() - start) / 1e9);
  }
  results["kernel"] = Summarise(kernel);
  results["direct"] = Summarise(direct);
  state.counters["kernel_median_us"] = results["kernel"].medianUs;
  state.counters["direct_median_us"] = results["direct"].medianUs;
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

void PrintRatios() {
  const Figures kernel = results["kernel"], direct = results["direct"];
  const Figures small = results["notify 64"], large = results["notify 4194304"];
  if (direct.medianUs > 0) {
    std::printf(
        "\nCall/Reply round trip, two module processes through the kernel: median %.2f us, "
        "p99 %.2f us\n",
        kernel.medianUs, kernel.p99Us);
    std::printf(
        "direct SOCK_SEQPACKET socketpair round trip, two processes:      median %.2f us, "
        "p99 %.2f us\n",
        direct.medianUs, direct.p99Us);
    std::printf("ratio kernel/direct: median %.2fx (goal <= 3x), p99 %.2fx\n",
                kernel.medianUs / direct.medianUs, kernel.p99Us / direct.p99Us);
  }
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
