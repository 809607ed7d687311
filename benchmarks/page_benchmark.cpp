// What a whole page costs the lumorix command: a book page, a magazine page and a blank page, each read by a fresh
// process as a user would run it. The time reported is the child's CPU time (user and system), which a busy machine
// disturbs far less than the wall clock; the counter `instructions` is the child's user-space instruction count where
// the kernel lets a process count another's, the figure by which a change is judged.
//
//   page_benchmark [--lumorix=PATH] [--book=TIF] [--magazine=TIF] [--blank=IMAGE] [benchmark options]
//
// The command defaults to the one beside this program or in the folder above, the book and magazine pages to the
// samples, and the blank page to an A4 page of 300 dpi that the benchmark writes itself.
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Pages {
  std::string lumorix;
  std::string book;
  std::string magazine;
  std::string blank;
};

Pages pages;

struct ChildCost {
  double cpuSeconds = 0;
  std::optional<uint64_t> instructions;
  bool succeeded = false;
};

// A counter of the user-space instructions of `pid` and the processes it starts, which begins when it execs.
int OpenInstructionCounter(pid_t pid) {
  perf_event_attr attributes{};
  attributes.size = sizeof(attributes);
  attributes.type = PERF_TYPE_HARDWARE;
  attributes.config = PERF_COUNT_HW_INSTRUCTIONS;
  attributes.disabled = 1;
  attributes.enable_on_exec = 1;
  attributes.inherit = 1;
  attributes.exclude_kernel = 1;
  attributes.exclude_hv = 1;
  return static_cast<int>(syscall(SYS_perf_event_open, &attributes, pid, -1, -1, 0));
}

// Runs the command on the page with its text thrown away. The child waits on a pipe until its counter is open.
ChildCost ReadPage(const std::string& page) {
  int go[2];
  if (pipe(go) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(go[1]);
    char byte = 0;
    if (read(go[0], &byte, 1) != 1) _exit(127);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execl(pages.lumorix.c_str(), pages.lumorix.c_str(), page.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(go[0]);
  if (child < 0) {
    close(go[1]);
    return {};
  }
  const int counter = OpenInstructionCounter(child);
  const char byte = 1;
  const bool released = write(go[1], &byte, 1) == 1;
  close(go[1]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  ChildCost cost;
  cost.succeeded = released && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  cost.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  if (counter >= 0) {
    uint64_t count = 0;
    if (read(counter, &count, sizeof(count)) == sizeof(count)) cost.instructions = count;
    close(counter);
  }
  return cost;
}

void BM_Page(benchmark::State& state, const std::string* page) {
  double instructions = 0;
  bool counted = true;
  for (auto _ : state) {
    const ChildCost cost = ReadPage(*page);
    if (!cost.succeeded) {
      state.SkipWithError(("lumorix failed on " + *page).c_str());
      return;
    }
    state.SetIterationTime(cost.cpuSeconds);
    counted = counted && cost.instructions.has_value();
    if (cost.instructions) instructions += static_cast<double>(*cost.instructions);
  }
  if (counted) state.counters["instructions"] = benchmark::Counter(instructions, benchmark::Counter::kAvgIterations);
  state.SetLabel(fs::path(*page).filename().string());
}

// Writes the blank page once, as a PBM: A4 at 300 dpi.
std::string BlankPage() {
  constexpr int kWidth = 2480;
  constexpr int kHeight = 3508;
  const fs::path path = fs::temp_directory_path() / "lumorix_blank_page.pbm";
  std::ofstream file(path, std::ios::binary);
  file << "P4\n" << kWidth << ' ' << kHeight << '\n';
  const std::vector<char> row((kWidth + 7) / 8, 0);
  for (int y = 0; y < kHeight; ++y) file.write(row.data(), static_cast<std::streamsize>(row.size()));
  return path.string();
}

// Takes the benchmark's own options out of the arguments and fills in the defaults.
void TakeOptions(int& argc, char** argv) {
  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path samples = fs::path(LUMORIX_SOURCE_DIR) / "samples";
  const fs::path beside = self.parent_path() / "lumorix";
  const fs::path command = fs::exists(beside) ? beside : self.parent_path().parent_path() / "lumorix";
  pages = {command.string(), (samples / "letter.tif").string(), (samples / "newsletter.tif").string(), ""};
  int kept = 1;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    const auto value = [&](std::string_view name, std::string& target) {
      if (!argument.starts_with(name)) return false;
      target = argument.substr(name.size());
      return true;
    };
    if (!value("--lumorix=", pages.lumorix) && !value("--book=", pages.book) && !value("--magazine=", pages.magazine) &&
        !value("--blank=", pages.blank)) {
      argv[kept++] = argv[index];
    }
  }
  argc = kept;
  if (pages.blank.empty()) pages.blank = BlankPage();
}

}  // namespace

int main(int argc, char** argv) {
  TakeOptions(argc, argv);
  for (const auto& [name, page] :
       {std::pair("book", &pages.book), {"magazine", &pages.magazine}, {"blank", &pages.blank}}) {
    benchmark::RegisterBenchmark(name, BM_Page, page)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
