#include "tuning/local_engine.h"

namespace tools {

std::vector<SessionOutcome> LocalEngine::RunAll(const std::vector<SessionJob>& jobs,
                                                const Progress& progress, const Ended& ended) {
  // The pool counts a session as done when it ends, well or not.
  return pool_.RunAll(
      jobs,
      [&](size_t done, size_t total) {
        if (progress) progress(BatchCounts{done, 0, total - done, 0});
      },
      ended);
}

}  // namespace tools
