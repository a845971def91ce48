/*
 * Turns analysed runs into a gnuplot script and feeds it to a gnuplot child process through a
 * pipe. RenderPlot drives it all: it checks the output suffix, has BuildPlotScript assemble the
 * text, then spawns, writes, waits and looks for the output file. Series is called once per panel
 * and reads the same data files with different columns. gnuplot opens those files itself, so only
 * their quoted paths travel through the pipe.
 */
#include "tools/step_plot.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace tools {
namespace {

// Picked by run index modulo the list length, so the ninth run gets the first colour again. Both
// panels use the same index, which keeps a run's colour the same in each.
const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                "#ff7f0e", "#17becf", "#8c564b", "#e377c2"};

// gnuplot single-quoted string: only the quote itself needs doubling.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char ch : text) {
    // Adds one quote here and the character itself below, so it's becomes 'it''s'.
    if (ch == '\'') out += '\'';
    // A line break would end the gnuplot command in the middle of the string.
    if (ch == '\n' || ch == '\r') {
      out += ' ';
      continue;
    }
    out += ch;
  }
  return out + "'";
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LegendFor(const AnalyzedRun& run) {
  std::string text = BaseName(run.file);
  if (!run.run.empty()) text += " (" + run.run + ")";
  const StepMetrics& m = run.metrics;
  char buffer[96];
  if (m.verdict == StepVerdict::kSettled) {
    // For example, 4.26 and 312.4 give ": OS 4.3 %, settles in 312 ms".
    std::snprintf(buffer, sizeof buffer, ": OS %.1f %%, settles in %.0f ms", m.overshootPct,
                  m.settlingMs);
  } else if (m.verdict == StepVerdict::kNotSettled) {
    std::snprintf(buffer, sizeof buffer, ": OS %.1f %%, not settled", m.overshootPct);
  } else {
    std::snprintf(buffer, sizeof buffer, ": %s", VerdictText(m.verdict));
  }
  return text + buffer;
}

std::string Series(const std::vector<AnalyzedRun>& runs, bool angles) {
  std::string plot = "plot ";
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::string colour = kColours[i % std::size(kColours)];
    const std::string file = Quote(runs[i].file);
    // Backslash and line feed continue the same plot command on the next script line.
    if (i > 0) plot += ", \\\n     ";
    if (angles) {
      // $0 is gnuplot's record number from 0, and frames are 8 ms apart, so record 125 is drawn at
      // 1000 ms.
      plot += file + " using ($0*8):1 with lines lw 2 lc rgb '" + colour + "' title " +
              Quote(LegendFor(runs[i]));
      // The dashed reference is drawn for each run but named in the legend only for the first.
      plot += ", \\\n     " + file + " using ($0*8):2 with lines lw 1 dt 2 lc rgb '" + colour +
              "' " + (i == 0 ? "title 'reference (dashed)'" : "notitle");
    } else {
      // Scales full-scale PWM to percent: 32767 / 327.67 = 100.
      plot += file + " using ($0*8):($3/327.67) with lines lw 1.5 lc rgb '" + colour + "' notitle";
    }
  }
  return plot + "\n";
}

}  // namespace

bool PlotFormatFor(const std::string& output, PlotFormat* format) {
  auto endsWith = [&](const char* suffix) {
    const size_t n = std::strlen(suffix);
    // The strict comparison refuses a bare ".png" with no name before it. Case counts, so "a.PNG"
    // is refused too.
    return output.size() > n && output.compare(output.size() - n, n, suffix) == 0;
  };
  if (endsWith(".png")) {
    *format = PlotFormat::kPng;
    return true;
  }
  if (endsWith(".svg")) {
    *format = PlotFormat::kSvg;
    return true;
  }
  return false;
}

std::string BuildPlotScript(const std::vector<AnalyzedRun>& runs, const std::string& output,
                            PlotFormat format) {
  std::string s;
  // With noenhanced, an underscore in a file name is printed as it is instead of starting a
  // subscript.
  s += format == PlotFormat::kPng
           ? "set terminal pngcairo size 1200,820 noenhanced font 'Sans,10'\n"
           : "set terminal svg size 1200,820 dynamic noenhanced font 'Sans,10'\n";
  s += "set output " + Quote(output) + "\n";
  s += "set datafile separator '\\t'\n";
  // Fixed margins line up the time axes of the two panels, whatever the width of their tick
  // labels.
  s += "set grid\nset lmargin 12\nset rmargin 4\nset autoscale xfix\n";
  s += "set multiplot layout 2,1 title 'Step response' noenhanced\n";
  // Overrides the even split of the layout: the upper panel covers 0.34 to 0.98 of the height, the
  // lower one 0 to 0.34.
  s += "set size 1,0.64\nset origin 0,0.34\n";
  s += "set ylabel 'angle [deg]'\nset format x ''\nset key bottom right box opaque\n";
  s += Series(runs, true);
  s += "set size 1,0.34\nset origin 0,0\n";
  // Settings carry over between panels, so the tick labels blanked for the upper one must be
  // turned on again.
  s += "set ylabel 'PWM duty [%]'\nset xlabel 'time [ms]'\nset format x '%g'\n";
  s += "set yrange [-105:105]\nunset key\n";
  s += Series(runs, false);
  // The final "set output" closes the file, so the picture is complete before gnuplot exits.
  s += "unset multiplot\nset output\n";
  return s;
}

bool RenderPlot(const std::vector<AnalyzedRun>& runs, const std::string& output,
                std::string* error) {
  PlotFormat format;
  if (!PlotFormatFor(output, &format)) {
    *error = "the output must end in .png or .svg";
    return false;
  }
  const std::string script = BuildPlotScript(runs, output, format);
  int pipeFds[2];
  // Without close-on-exec gnuplot would inherit the write end as well and never see the end of its
  // own input. The dup2 below gives it a descriptor 0 without that flag.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  char name[] = "gnuplot";
  char* argv[] = {name, nullptr};
  pid_t pid = 0;
  // Returns an error number instead of setting errno, and 0 on success.
  const int spawned = posix_spawnp(&pid, "gnuplot", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's read end gone, writing to a gnuplot that has exited fails instead of filling
  // the pipe and blocking.
  close(pipeFds[0]);
  if (spawned != 0) {
    close(pipeFds[1]);
    *error = "cannot run gnuplot (install the Debian package gnuplot-nox)";
    return false;
  }
  size_t written = 0;
  while (written < script.size()) {
    const ssize_t n = write(pipeFds[1], script.data() + written, script.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // This is gnuplot's end of input. It must come before waitpid, or each process would wait for
  // the other.
  close(pipeFds[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "gnuplot failed";
    return false;
  }
  if (access(output.c_str(), F_OK) != 0) {
    *error = "gnuplot wrote no " + output;
    return false;
  }
  return true;
}

}  // namespace tools
