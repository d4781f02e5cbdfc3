// The package store against its peers, measured side by side in one run:
// pack and extract against tar -cf / tar -xf of the same tree, random 4 KiB
// reads against Python's zipfile on the same files, plus open and stat
// rates of a 100,000-entry package and the peak memory of pack and extract.
//
// Usage: bench_package [scratch dir, default /tmp]. The tree (20,000 small
// files in 200 directories and three 50 MB files) is removed at the end.
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "vornaltcore/crypto.h"
#include "vornaltcore/package.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// FTW_DEPTH visits children before their directory, so each directory is empty by the time remove
// reaches it; FTW_PHYS removes symbolic links themselves instead of following them. A nonzero
// return from remove ends the walk.
void remove_tree(const std::string &path) {
  ::nftw(
      path.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); },
      64, FTW_DEPTH | FTW_PHYS);
}

void write_file(const std::string &path, const std::string &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Runs `work` in a child process; returns its wall time and peak RSS (KiB).
struct Run {
  // Wall time from just before fork to after wait4, so process start and exit are included.
  double seconds;
  // ru_maxrss of the child alone, which Linux reports in KiB.
  long max_rss_kib;
};

Run in_child(const std::function<int()> &work) {
  const auto t0 = Clock::now();
  pid_t pid = ::fork();
  // The child leaves through _exit with work's result as its status, so it never returns into
  // main's code.
  if (pid == 0) ::_exit(work());
  int status = 0;
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  const double s = seconds_since(t0);
  // Any failing child ends the whole program, so a printed result always comes from runs that
  // succeeded.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "child failed (status %d)\n", status);
    std::exit(1);
  }
  return {s, ru.ru_maxrss};
}

int sh(const std::string &cmd) { return std::system(cmd.c_str()) == 0 ? 0 : 1; }

// prepare runs in the parent before in_child starts its clock, so cleanup is never timed. The
// result pairs the fastest time with the largest peak memory of the n runs; 1e9 seconds ensures
// the first run replaces the start value.
Run best_of(int n, const std::function<void()> &prepare, const std::function<int()> &work) {
  Run best{1e9, 0};
  for (int i = 0; i < n; ++i) {
    prepare();
    Run r = in_child(work);
    best.seconds = std::min(best.seconds, r.seconds);
    best.max_rss_kib = std::max(best.max_rss_kib, r.max_rss_kib);
  }
  return best;
}

void make_tree(const std::string &root, std::vector<std::string> &small) {
  // A fixed seed gives the same tree on every run.
  std::mt19937_64 rng(7);
  ::mkdir(root.c_str(), 0777);
  std::string content(8192, '\0');
  for (char &c : content) c = static_cast<char>('a' + rng() % 26);
  for (int d = 0; d < 200; ++d) {
    const std::string dir = root + "/dir" + std::to_string(d);
    ::mkdir(dir.c_str(), 0777);
    for (int f = 0; f < 100; ++f) {
      const std::string rel = "dir" + std::to_string(d) + "/file" + std::to_string(f) + ".txt";
      // Each small file is a slice of the one 8192-byte letter buffer, starting at 0 to 1023 with
      // a requested length of 512 to 7511; substr stops at the buffer's end, so a start of 1000
      // and a length of 7400 give 7192 bytes.
      write_file(root + "/" + rel, content.substr(rng() % 1024, 512 + rng() % 7000));
      small.push_back(rel);
    }
  }
  std::string big(50u << 20, '\0');
  // 50 << 20 = 52428800 bytes, every eighth one random and the rest zero; the same bytes go into
  // all three big files.
  for (std::size_t i = 0; i < big.size(); i += 8) big[i] = static_cast<char>(rng());
  for (int b = 0; b < 3; ++b) write_file(root + "/big" + std::to_string(b) + ".bin", big);
}

// A package with `n` entries in one directory, made directly.
std::string make_wide_package(const std::string &path, int n) {
  std::string json = R"({"version":"0.0.1","files":{"d":{"files":{)";
  for (int i = 0; i < n; ++i) {
    if (i != 0) json += ',';
    // Entry i has size 1 and offset i, written as a string, so the entries cover the n bytes of
    // 'x' appended at the end one byte each.
    json += "\"entry" + std::to_string(i) + "\":{\"size\":1,\"offset\":\"" + std::to_string(i) + "\"}";
  }
  json += "}}}}";
  // The output is given twice the JSON size plus 64 bytes; cap goes in as the capacity and comes
  // back as the length written, which the resize keeps.
  std::string enc(json.size() * 2 + 64, '\0');
  uint32_t cap = static_cast<uint32_t>(enc.size());
  vn_sdkcore_encode_sm_content(reinterpret_cast<const unsigned char *>(json.data()),
                               static_cast<uint32_t>(json.size()),
                               reinterpret_cast<unsigned char *>(enc.data()), &cap);
  enc.resize(cap);
  std::string pkg(16, '\0');
  const uint32_t words[4] = {0, cap + 8, 0, cap};
  // Four 32-bit words stored little-endian: byte i takes bits 8 * (i % 4) of word i / 4, so the
  // low byte of cap + 8 lands at pkg[4] and the low byte of cap at pkg[12].
  for (int i = 0; i < 16; ++i) pkg[i] = static_cast<char>(words[i / 4] >> (8 * (i % 4)));
  write_file(path, pkg + enc + std::string(static_cast<std::size_t>(n), 'x'));
  return json;
}

}  // namespace

int main(int argc, char **argv) {
  // The process id in the name keeps runs that share the scratch directory apart.
  const std::string scratch = std::string(argc > 1 ? argv[1] : "/tmp") + "/qarc-bench-" +
                              std::to_string(::getpid());
  ::mkdir(scratch.c_str(), 0777);
  const std::string tree = scratch + "/tree";
  std::vector<std::string> small;
  make_tree(tree, small);
  const std::string pkg = scratch + "/tree.qarc";
  const std::string tarball = scratch + "/tree.tar";
  const std::string out = scratch + "/out";

  // Pack vs tar -cf (warm cache for both; best of 3).
  const Run pack = best_of(3, [&] { ::unlink(pkg.c_str()); },
                           [&] { return vn_sdkcore_business_pack_all(tree.c_str(), pkg.c_str()) == 0 ? 0 : 1; });
  const Run tar_c = best_of(3, [&] { ::unlink(tarball.c_str()); },
                            [&] { return sh("tar -cf " + tarball + " -C " + tree + " ."); });
  // Extract vs tar -xf into a fresh directory each time.
  const Run extract = best_of(3, [&] { remove_tree(out); },
                              [&] { return vn_sdkcore_business_extract_all(pkg.c_str(), out.c_str()) == 0 ? 0 : 1; });
  // tar -xf needs the target directory to exist, so this prepare makes it after clearing it; the
  // extract above is given no directory made in advance.
  const Run tar_x = best_of(3, [&] { remove_tree(out); ::mkdir(out.c_str(), 0777); },
                            [&] { return sh("tar -xf " + tarball + " -C " + out); });
  remove_tree(out);

  // Random 4 KiB reads through one handle vs Python's zipfile, the handle
  // opened by path and by descriptor range.
  const int kReads = 300000;
  std::mt19937_64 rng(1);
  std::vector<const char *> picks(kReads);
  // Paths are drawn before any timing, so random draws are not counted; the pointers stay valid
  // because small is not changed again.
  for (auto &p : picks) p = small[rng() % small.size()].c_str();
  auto reads_per_second = [&](QarcHandle *h) {
    static char buf[4096];
    if (h == nullptr) std::exit(1);
    const auto start = Clock::now();
    for (const char *p : picks) {
      // len is passed by pointer, so it is reset to the buffer size before each read.
      uint32_t len = sizeof buf;
      if (vn_sdkcore_business_read(h, p, buf, &len, 0) != 0) std::exit(1);
    }
    // For example, 300000 reads in 0.5 s give 600000 reads per second.
    const double rate = kReads / seconds_since(start);
    vn_sdkcore_business_close(h);
    return rate;
  };
  const double reads_per_s = reads_per_second(vn_sdkcore_business_open(pkg.c_str()));
  double fd_reads_per_s = 0;
  {
    const int fd = ::open(pkg.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    // The descriptor is closed before any read, so every read below goes through the handle alone.
    QarcHandle *h = vn_sdkcore_business_open_fd(fd, 0, static_cast<uint64_t>(st.st_size));
    ::close(fd);
    fd_reads_per_s = reads_per_second(h);
  }
  auto t0 = Clock::now();
  double zip_per_s = 0;
  {
    std::string here = __FILE__;
    // The script is looked for beside this source file; it gets the tree, a zip path and a count
    // of 100000, and prints one number.
    here = here.substr(0, here.rfind('/'));
    const std::string cmd = "python3 " + here + "/zip_reads.py " + tree + " " +
                            scratch + "/tree.zip 100000";
    FILE *p = ::popen(cmd.c_str(), "r");
    // A failed start or unreadable output leaves 0, and the printed ratios are then 0 as well.
    if (p == nullptr || std::fscanf(p, "%lf", &zip_per_s) != 1) zip_per_s = 0;
    if (p != nullptr) ::pclose(p);
  }

  // Open and random stats of a 100,000-entry package (one directory).
  const std::string wide = scratch + "/wide.qarc";
  const int kWide = 100000;
  make_wide_package(wide, kWide);
  const int kOpens = 5;
  t0 = Clock::now();
  for (int i = 0; i < kOpens; ++i) vn_sdkcore_business_close(vn_sdkcore_business_open(wide.c_str()));
  // Each handle is closed right after opening, so this is the mean time per open over five opens,
  // in ms.
  const double open_ms = seconds_since(t0) / kOpens * 1000;
  QarcHandle *h = vn_sdkcore_business_open(wide.c_str());
  std::vector<std::string> names(1000);
  // The draws continue the sequence used for picks; 1000 names cycled over 2,000,000 stats means
  // each name is looked up 2000 times.
  for (auto &n : names) n = "d/entry" + std::to_string(rng() % kWide);
  const int kStats = 2000000;
  QarcStat st;
  t0 = Clock::now();
  for (int i = 0; i < kStats; ++i) vn_sdkcore_business_file_stat(h, names[i % names.size()].c_str(), &st);
  const double stats_per_s = kStats / seconds_since(t0);
  vn_sdkcore_business_close(h);

  // Everything is removed before printing, so the results need no files.
  remove_tree(scratch);

  std::printf("tree: 20,000 files of 0.5-7.5 KiB in 200 directories + 3 x 50 MB\n");
  // The ratio is tar's time over ours; above 1 means ours was faster.
  std::printf("pack     %.3f s   tar -cf %.3f s   speed ratio %.2fx   peak RSS %ld KiB (tar %ld KiB)\n",
              pack.seconds, tar_c.seconds, tar_c.seconds / pack.seconds, pack.max_rss_kib, tar_c.max_rss_kib);
  std::printf("extract  %.3f s   tar -xf %.3f s   speed ratio %.2fx   peak RSS %ld KiB (tar %ld KiB)\n",
              extract.seconds, tar_x.seconds, tar_x.seconds / extract.seconds, extract.max_rss_kib,
              tar_x.max_rss_kib);
  std::printf("random 4 KiB reads  %.0f /s   python zipfile %.0f /s   ratio %.2fx\n", reads_per_s,
              zip_per_s, zip_per_s > 0 ? reads_per_s / zip_per_s : 0.0);
  std::printf("  fd-opened handle  %.0f /s   ratio %.2fx\n", fd_reads_per_s,
              zip_per_s > 0 ? fd_reads_per_s / zip_per_s : 0.0);
  std::printf("open of a 100,000-entry package  %.1f ms\n", open_ms);
  std::printf("random stats in a 100,000-entry directory  %.0f /s\n", stats_per_s);
  return 0;
}
