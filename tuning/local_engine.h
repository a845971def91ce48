#pragma once
// The default engine: this machine's own pool of sessions, each on the CPU
// other processes keep least busy (SessionPool).

#include "tuning/session_engine.h"
#include "tuning/session_pool.h"

namespace tools {

class LocalEngine : public SessionEngine {
 public:
  explicit LocalEngine(SessionPool& pool) : pool_(pool) {}
  std::vector<SessionOutcome> RunAll(const std::vector<SessionJob>& jobs, const Progress& progress,
                                     const Ended& ended) override;

 private:
  SessionPool& pool_;
};

}  // namespace tools
