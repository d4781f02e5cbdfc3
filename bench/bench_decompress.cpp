// Decompressing a large Zstandard file into a file, side by side with the
// `zstd -d` command on the same file in the same run: the file-to-file path
// (plain and with a progress callback) and a stream fed in 64 KiB pieces. The input (300 MB of varied data,
// compressed with `zstd -3`) is made in a scratch directory under /tmp and
// removed afterwards. After the timings the program prints each way's time
// relative to `zstd -d` and the peak resident memory of each way, measured in
// a child process of its own.
//
// VN_BENCH_DECOMPRESS_MB overrides the size of the plain data in MB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vornaltcore/decompress.h"

namespace {

namespace fs = std::filesystem;

fs::path g_dir;
std::string g_in, g_out;
std::map<std::string, std::vector<double>> g_seconds;

// Text-like records, numbers, incompressible runs and repeats of earlier
// stretches, so the compressed file exercises literals, matches and raw
// blocks alike.
void make_plain(const std::string &path, std::size_t size) {
  static const char *words[] = {"request ", "response ", "status=", "ok ",
                                "error ",   "user_id=", "path=/api/v1/",
                                "latency_ms=", "\n", "{\"key\":", "},"};
  uint64_t x = 0x9e3779b97f4a7c15ull;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  FILE *f = std::fopen(path.c_str(), "wb");
  std::vector<char> buf;
  buf.reserve(1 << 21);
  std::size_t written = 0;
  while (written < size) {
    buf.clear();
    while (buf.size() < (1u << 20)) {
      uint64_t r = next();
      switch (r % 8) {
        case 0:
          for (int i = 0; i < 32; ++i) buf.push_back(static_cast<char>(next()));
          break;
        case 1:
          if (buf.size() > 4096) {
            std::size_t len = 16 + (r >> 8) % 512;
            std::size_t from = (r >> 20) % (buf.size() - len);
            buf.insert(buf.end(), buf.begin() + static_cast<long>(from),
                       buf.begin() + static_cast<long>(from + len));
          }
          break;
        case 2: {
          std::string n = std::to_string((r >> 8) % 1000000);
          buf.insert(buf.end(), n.begin(), n.end());
          break;
        }
        default: {
          const char *w = words[(r >> 8) % (sizeof words / sizeof *words)];
          buf.insert(buf.end(), w, w + std::char_traits<char>::length(w));
        }
      }
    }
    std::size_t n = std::min(buf.size(), size - written);
    std::fwrite(buf.data(), 1, n, f);
    written += n;
  }
  std::fclose(f);
}

bool prepare() {
  char tmpl[] = "/tmp/vn_bench_decompress_XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return false;
  g_dir = tmpl;
  const char *mb_env = std::getenv("VN_BENCH_DECOMPRESS_MB");
  std::size_t mb = mb_env ? std::strtoull(mb_env, nullptr, 10) : 300;
  const std::string plain = (g_dir / "plain").string();
  g_in = (g_dir / "plain.zst").string();
  g_out = (g_dir / "out").string();
  make_plain(plain, mb * 1000 * 1000);
  std::string cmd = "zstd -q -3 '" + plain + "' -o '" + g_in + "'";
  if (std::system(cmd.c_str()) != 0) return false;
  fs::remove(plain);
  std::printf("input: %zu MB plain, %.1f MB compressed with zstd -3\n", mb,
              static_cast<double>(fs::file_size(g_in)) / 1e6);
  return true;
}

int run_cli() {
  std::string cmd = "zstd -q -d -f '" + g_in + "' -o '" + g_out + "'";
  return std::system(cmd.c_str()) == 0 ? 0 : 1;
}

int run_file() {
  return vn_sdkcore_business_decompress_stream(g_in.c_str(), g_out.c_str());
}

// The progress form with a callback as cheap as a caller's can be: the cost
// measured is the library's own.
int run_file_progress() {
  static uint64_t last_done;
  return vn_sdkcore_business_decompress_stream_progress(
      g_in.c_str(), g_out.c_str(),
      [](uint64_t done, uint64_t, void *) { last_done = done; }, nullptr);
}

int run_stream() {
  DecompressStream *s =
      vn_sdkcore_business_decompress_stream_start(g_out.c_str());
  if (s == nullptr) return 1;
  int fd = ::open(g_in.c_str(), O_RDONLY | O_CLOEXEC);
  static uint8_t piece[64 * 1024];
  int status = 0;
  for (ssize_t n; status == 0 && (n = ::read(fd, piece, sizeof piece)) > 0;)
    status = vn_sdkcore_business_decompress_stream_update(
        s, piece, static_cast<uint64_t>(n));
  ::close(fd);
  int end = vn_sdkcore_business_decompress_stream_end(s);
  return status != 0 ? status : end;
}

// Each iteration starts with no output file, as a fresh decompression would.
void timed(benchmark::State &state, const char *name, int (*run)()) {
  for (auto _ : state) {
    fs::remove(g_out);
    auto t0 = std::chrono::steady_clock::now();
    int status = run();
    std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    if (status != 0) state.SkipWithError("decompression failed");
    state.SetIterationTime(dt.count());
    g_seconds[name].push_back(dt.count());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(fs::file_size(g_out)));
}

void BM_zstd_cli(benchmark::State &s) { timed(s, "zstd -d", run_cli); }
void BM_file_to_file(benchmark::State &s) { timed(s, "file path", run_file); }
void BM_file_progress(benchmark::State &s) { timed(s, "file path, progress", run_file_progress); }
void BM_stream_64k(benchmark::State &s) { timed(s, "stream 64 KiB", run_stream); }

BENCHMARK(BM_zstd_cli)->UseManualTime()->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_file_to_file)->UseManualTime()->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_file_progress)->UseManualTime()->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stream_64k)->UseManualTime()->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double fastest(const std::vector<double> &v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// Peak resident memory of one run in a fresh process (this program started
// again to do only that run), in KiB.
long peak_rss_kib(const char *way) {
  fs::remove(g_out);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/proc/self/exe", "bench_decompress", "--vn-child", way,
            g_in.c_str(), g_out.c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
  }
  int wstatus = 0;
  struct rusage ru {};
  ::wait4(pid, &wstatus, 0, &ru);
  return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0 ? ru.ru_maxrss : -1;
}

int child(const std::string &way, const char *in, const char *out) {
  g_in = in;
  g_out = out;
  if (way == "file") return run_file();
  if (way == "stream") return run_stream();
  if (way == "zstd") return run_cli();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 5 && std::string(argv[1]) == "--vn-child")
    return child(argv[2], argv[3], argv[4]);
  // Alternate the ways so that the page cache and the disk treat them
  // alike; a flag given on the command line takes precedence.
  std::vector<char *> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (!prepare()) {
    std::fprintf(stderr, "cannot make the input (is zstd installed?)\n");
    fs::remove_all(g_dir);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // The machine may be shared: the fastest run shows each way's own cost,
  // the median how it fares under the same disturbance.
  const auto &peer = g_seconds["zstd -d"];
  std::printf("\nspeed relative to zstd -d (its time / ours; >= 1 is as fast or faster)\n");
  for (const char *name : {"file path", "file path, progress", "stream 64 KiB"}) {
    const auto &ours = g_seconds[name];
    if (ours.empty() || peer.empty()) continue;
    std::printf("  %-19s median %.3fx (%.0f vs %.0f ms), fastest %.3fx (%.0f vs %.0f ms)\n",
                name, median(peer) / median(ours), median(ours) * 1e3,
                median(peer) * 1e3, fastest(peer) / fastest(ours),
                fastest(ours) * 1e3, fastest(peer) * 1e3);
  }
  std::printf("peak RSS of one run in a fresh process\n");
  const struct {
    const char *label, *way;
  } ways[] = {{"(nothing)", "nothing"},
              {"zstd -d", "zstd"},
              {"file path", "file"},
              {"stream 64 KiB", "stream"}};
  for (const auto &w : ways)
    std::printf("  %-14s %ld KiB\n", w.label, peak_rss_kib(w.way));
  fs::remove_all(g_dir);
  return 0;
}
