// A program of the build (or any command) run in a process of its own, as a
// user runs it: with arguments, variables of its environment added, a limit
// on the size of the files it writes (ulimit -f) and on its data (ulimit
// -d), and what it writes on standard output and standard error kept.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "process_data.h"

extern char** environ;

class CProgramRun {
 public:
  // command[0] is looked up in PATH unless it holds a '/'. outputs: a folder
  // for the files that keep what the program writes.
  CProgramRun(std::vector<std::string> command, std::string outputs)
      : m_command(std::move(command)), m_outputs(std::move(outputs)) {}
  ~CProgramRun() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  CProgramRun(const CProgramRun&) = delete;
  CProgramRun& operator=(const CProgramRun&) = delete;

  // The variable is set (or replaced) for the program.
  CProgramRun& Set(const std::string& name, const std::string& value) {
    for (auto& variable : m_variables)
      if (variable.first == name) {
        variable.second = value;
        return *this;
      }
    m_variables.emplace_back(name, value);
    return *this;
  }
  // Files that the program writes stop at bytes; a write beyond fails.
  CProgramRun& LimitFileSize(rlim_t bytes) {
    m_fileSizeLimit = bytes;
    return *this;
  }
  // The program's data (its heap and private mappings) stops at bytes, as
  // `ulimit -d` sets it; an allocation beyond fails.
  CProgramRun& LimitData(rlim_t bytes) {
    m_dataLimit = bytes;
    return *this;
  }
  // While the program runs, Wait looks at its data every millisecond or so
  // (VmData: its heap and private writable mappings, what a data limit
  // bounds), from the time it is started; PeakData gives the most it saw.
  CProgramRun& WatchData() {
    m_watchData = true;
    return *this;
  }

  // Starts the program; false when it cannot be started.
  bool Start() {
    static int serial = 0;
    const std::string stem = m_outputs + "/run" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
    m_outPath = stem + ".out";
    m_errPath = stem + ".err";
    // Everything the child needs is made before it is forked: after the
    // fork only system calls are safe.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const auto& [name, value] : m_variables) replaced |= entry.rfind(name + "=", 0) == 0;
      if (!replaced) environment.push_back(entry);
    }
    for (const auto& [name, value] : m_variables) environment.push_back(name + "=" + value);
    std::vector<char*> envp, argv;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    for (std::string& word : m_command) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int out = ::open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0) return false;
    // Closed in the child by its exec (or its end): until then its memory is
    // a copy of the test's.
    int started[2] = {-1, -1};
    if (m_watchData && ::pipe2(started, O_CLOEXEC) != 0) {
      ::close(out);
      ::close(err);
      return false;
    }
    const rlim_t limit = m_fileSizeLimit;
    const rlim_t dataLimit = m_dataLimit;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(out, 1);
      ::dup2(err, 2);
      // The signals that end a program take their usual action, whatever
      // the test's own shell made of them (a background job ignores SIGINT).
      struct sigaction byDefault {};
      byDefault.sa_handler = SIG_DFL;
      for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &byDefault, nullptr);
      if (limit) {
        const rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
      }
      if (dataLimit) {
        const rlimit rl{dataLimit, dataLimit};
        ::setrlimit(RLIMIT_DATA, &rl);
      }
      ::execvpe(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out);
    ::close(err);
    if (m_watchData) {
      ::close(started[1]);
      char byte;
      while (m_pid > 0 && ::read(started[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::close(started[0]);
    }
    return m_pid > 0;
  }

  // Waits for the program's end: its exit status, or 128 plus the signal
  // that ended it (as a shell gives it).
  int Wait() {
    if (m_watchData) WatchDataToTheEnd();
    int status = m_status;
    if (m_pid == 0 || (m_pid > 0 && ::wait4(m_pid, &status, 0, &m_usage) != m_pid)) return -1;
    m_pid = 0;
    m_endedBySignal = WIFSIGNALED(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Whether the signal of Wait's status ended the program (it did not exit
  // with that status itself).
  bool EndedBySignal() const { return m_endedBySignal; }
  // The most memory the ended program held at once (its peak resident
  // size), in bytes.
  std::size_t PeakMemory() const { return static_cast<std::size_t>(m_usage.ru_maxrss) * 1024; }
  // The most data (VmData) that WatchData saw the program hold, in bytes: at
  // most the most it held. Unlike its peak resident size, it leaves out the
  // pages of the files it maps (its libraries'), which a data limit does
  // not count, and what the test held when it started the program.
  std::size_t PeakData() const { return m_peakData; }
  // The processor time the ended program took, in seconds (a busy machine
  // stretches its run, not this).
  double ProcessorSeconds() const {
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(m_usage.ru_utime) + seconds(m_usage.ru_stime);
  }

  // Sends signal to the running program; false when it is not running.
  bool Signal(int signal) { return m_pid > 0 && ::kill(m_pid, signal) == 0; }
  // Whether the running program is stopped (by SIGSTOP); false when it is
  // not running.
  bool Stopped() const {
    if (m_pid <= 0) return false;
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The state follows the name in parentheses, which may hold anything.
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
  }
  // Whether the program has ended, without waiting; Wait then gives how.
  bool Ended() {
    if (m_pid > 0 && ::wait4(m_pid, &m_status, WNOHANG, &m_usage) == m_pid) m_pid = -m_pid;
    return m_pid < 0;
  }

  // Waits until condition() holds, the program has ended or seconds have
  // gone by, looking every few milliseconds; whether condition() held.
  template <class Condition>
  bool AwaitWhileRunning(Condition condition, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      if (condition()) return true;
      if (Ended() || std::chrono::steady_clock::now() > deadline) return condition();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Whether the program ends within seconds; Wait then gives how.
  bool EndsWithin(int seconds) {
    AwaitWhileRunning([] { return false; }, seconds);
    return Ended();
  }

  // Starts the program and waits for its end.
  int Run() { return Start() ? Wait() : -1; }

  std::string Out() const { return Read(m_outPath); }
  std::string Err() const { return Read(m_errPath); }

 private:
  void WatchDataToTheEnd() {
    while (m_pid > 0) {
      m_peakData = std::max<std::size_t>(m_peakData, ProcessData(std::to_string(m_pid)));
      if (Ended()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::vector<std::string> m_command;
  std::string m_outputs;
  std::vector<std::pair<std::string, std::string>> m_variables;
  rlim_t m_fileSizeLimit = 0;
  rlim_t m_dataLimit = 0;
  bool m_watchData = false;
  std::size_t m_peakData = 0;
  pid_t m_pid = 0;  // negated once Ended has seen the end
  int m_status = 0;
  bool m_endedBySignal = false;
  rusage m_usage{};
  std::string m_outPath, m_errPath;
};
