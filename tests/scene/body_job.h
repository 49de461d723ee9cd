// A job whose body runs on the job's own thread, for the tests of what a
// stop does to the scene operations that a job runs.
#pragma once

#include <dx_thread.h>

#include <functional>

namespace scene_test {

class CBodyJob : public CDXThread {
 public:
  std::function<void(CDXThread*)> body;
  BOOL InitInstance() override {
    body(this);
    return FALSE;
  }
};

}  // namespace scene_test
