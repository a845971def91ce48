#pragma once
// The job arrays submitted for a batch folder, one id a line in
// kineta-slurm-jobs.txt, noted as each is submitted. They outlive the kineta
// that follows them (a closed terminal, a login node rebooted), so before a
// folder is resumed or its lines are called failed, Slurm is asked whether
// any of them still has tasks queued or running: a line resubmitted while
// its first task still runs would be run twice, each run clearing the
// other's files.

#include <string>
#include <vector>

namespace tools {

inline constexpr const char* kSlurmJobsFile = "kineta-slurm-jobs.txt";

// Appends `id` to the folder's list; false with a reason when it cannot.
[[nodiscard]] bool NoteSlurmJob(const std::string& folder, const std::string& id,
                                std::string* error);

// One job id (digits) a line; false for anything else.
[[nodiscard]] bool ParseSlurmJobs(const std::string& text, std::vector<std::string>* ids);

// The folder's list; empty when there is none. False with a reason when the
// file is there but cannot be read or is no such list.
[[nodiscard]] bool ReadSlurmJobs(const std::string& folder, std::vector<std::string>* ids,
                                 std::string* error);

// Whether Slurm still has a task of job `id` queued or running; false with
// a reason when squeue cannot say. A job the controller has forgotten is
// no longer queued.
[[nodiscard]] bool SlurmJobQueued(const std::string& id, bool* queued, std::string* error);

// The jobs of `ids` that are still queued; false with a reason when squeue
// cannot say for one of them.
[[nodiscard]] bool QueuedSlurmJobs(const std::vector<std::string>& ids,
                                   std::vector<std::string>* queued, std::string* error);

}  // namespace tools
