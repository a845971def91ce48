#pragma once
// How a test started from the page is run. The real engine (SweepEngine) runs
// `kineta sweep` itself, so a page's test goes through exactly the path of a
// sweep case typed on the command line; tests of the page's own logic put a
// stand-in in its place.

#include <string>

#include "web/run_request.h"

namespace web {

class TestEngine {
 public:
  virtual ~TestEngine() = default;
  // One step test; its data file becomes the storage folder's run `name`,
  // journalled as a session's save is. False with a one-line reason.
  virtual bool RunStep(const StepTest& step, const std::string& name, std::string* error) = 0;
  // A grid of step tests, kept as the folder `name` of the results folder, as
  // `kineta sweep --keep` keeps one.
  virtual bool RunGrid(const GridTest& grid, const std::string& name, std::string* error) = 0;
  // From another thread, as kineta ends: ends the test that runs now, soon,
  // and starts no more.
  virtual void Interrupt() {}
};

}  // namespace web
