#pragma once
// Sends a probe::Report to the in-kernel "OProbe" object.

#include <cstdint>

#include "kernel/kernel_calls.h"
#include "tests/host/runtime/probe_protocol.h"

namespace counter {

// `region` and `offset` name the unit the value travelled in.
inline void Report(uint32_t op, uint32_t value, uint64_t region, uint64_t offset,
                   OStatus status = 0) {
  OID probeOid = kNoObject;
  if (kernel::FindObjectByName(probe::kProbeName, &probeOid) != 0) return;
  probe::Report report{};
  report.op = op;
  report.value = value;
  report.address = region;
  report.address2 = offset;
  report.status = status;
  (void)kernel::Send(probeOid, probe::kReportEntry, &report, sizeof report);
}

}  // namespace counter
