// File service requests from two modules, in any order and shape, against a
// real storage folder. Whatever they send, nothing appears outside the folder,
// every request is answered, and no temporary file outlives its handle.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/message_script.h"
#include "host/services/file_service.h"
#include "tests/host/services/fake_port.h"

namespace {

namespace fs = std::filesystem;

constexpr OID kModules[] = {0x100, 0x200};
constexpr uint32_t kBufferSize = 256;

// base/storage is the medium; base/outside must stay as it is.
struct Folders {
  Folders() {
    // In memory where there is a tmpfs: every save flushes its file, which on
    // a disk would make each input take milliseconds.
    const bool inMemory = ::access("/dev/shm", W_OK) == 0;
    std::string pattern =
        inMemory ? "/dev/shm/kineta-fuzz-files-XXXXXX" : "/tmp/kineta-fuzz-files-XXXXXX";
    base = ::mkdtemp(pattern.data());
    fs::create_directories(base / "outside");
    ::atexit([] { fs::remove_all(Get().base); });
  }
  static Folders& Get() {
    static Folders folders;
    return folders;
  }
  fs::path base;
};

void FreshStorage(const fs::path& storage, const fs::path& outside) {
  fs::remove_all(storage);
  fs::create_directories(storage / "KINETA/MW/DATA/P");
  fs::create_directory_symlink(outside, storage / "out");
}

bool HoldsOnlyTheLayout(const fs::path& outside) {
  return fs::is_empty(outside);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Folders& folders = Folders::Get();
  const fs::path storage = folders.base / "storage";
  const fs::path outside = folders.base / "outside";
  FreshStorage(storage, outside);
  {
    services_test::FakePort port(storage.string());
    platform::FileService service;
    service.Start(port, 0x50);
    RegionID buffers[2] = {};
    uint8_t* bases[2] = {};
    for (int i = 0; i < 2; ++i) {
      buffers[i] = port.AddRegion(kModules[i], kBufferSize, true, &bases[i]);
    }
    MessageScript script(data, size);
    FuzzStep step;
    std::vector<platform::CallToken> calls;
    while (script.Next(&step)) {
      const int who = step.sender & 1;
      if ((step.sender & 0x80) != 0) {
        service.OnObjectGone(kModules[who]);
        continue;
      }
      // Bit 4 holds the work off the loop from now on, or runs what was held:
      // requests then meet files with work in flight, and objects end under it.
      if ((step.sender & 0x10) != 0) {
        port.RunHeldWork();
        port.holdOffLoopWork = !port.holdOffLoopWork;
        continue;
      }
      // Bit 6 fills the module's shared buffer instead of sending a request,
      // so writes carry bytes the fuzzer chose.
      if ((step.sender & 0x40) != 0) {
        std::memcpy(bases[who], step.body, step.size);
        continue;
      }
      uint8_t message[256] = {};
      std::memcpy(message, step.body, step.size);
      // Bit 5 names the module's own buffer in an open, so opens succeed often.
      if ((step.sender & 0x20) != 0 && step.size >= 140) {
        std::memcpy(message + 132, &buffers[who], sizeof(RegionID));
      }
      calls.push_back(port.Deliver(service, kModules[who], step.selector % 8, message, step.size));
    }
    port.RunHeldWork();
    for (const platform::CallToken call : calls) {
      if (port.ReplyTo(call).empty()) abort();
    }
    service.OnObjectGone(kModules[0]);
    service.OnObjectGone(kModules[1]);
  }
  if (!HoldsOnlyTheLayout(outside)) abort();
  for (const auto& entry : fs::recursive_directory_iterator(storage)) {
    if (entry.path().filename().string().find(".partial") != std::string::npos) abort();
  }
  return 0;
}
