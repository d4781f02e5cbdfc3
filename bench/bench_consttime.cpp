// Timing leak tests: Welch's t-test between a fixed-input class and a
// random-input class of the same secret-handling operation, the classes
// interleaved at random, each sample one operation timed with the cycle
// counter. |t| above 10 is a leak beyond doubt; below 4.5 nothing was
// seen at this sample count. Samples above the 95th percentile of a warm-up
// run are dropped (interrupts, migrations), as in the usual method.
//
//   taskset -c 1 bench_consttime [samples] [case-substring]
//
// The default is 1e6 samples per case (2e5 for the SM2 cases, which take
// about 100 times longer each).
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "crypto/aes/aes.h"
#include "crypto/base64/base64.h"
#include "crypto/encoding.h"
#include "crypto/sm2/sm2_internal.h"
#include "crypto/sm4/sm4.h"

using namespace vn::crypto;
using namespace vn::crypto::sm2;

namespace {

// Reads a tick count for one sample. Only the difference between two readings around the operation
// is used, so the unit only has to be the same in both classes.
inline uint64_t ticks() {
#if defined(__x86_64__)
  uint32_t lo, hi;
  // The fences around rdtsc stop the timed operation's instructions from moving past either
  // reading.
  __asm__ __volatile__("lfence\n\trdtsc\n\tlfence" : "=a"(lo), "=d"(hi) : : "memory");
  return uint64_t{hi} << 32 | lo;
#elif defined(__aarch64__)
  uint64_t v;
  // isb waits for earlier instructions to finish before the virtual counter is read. This counter
  // runs at the system counter's fixed frequency, not once per core cycle.
  __asm__ __volatile__("isb\n\tmrs %0, cntvct_el0" : "=r"(v) : : "memory");
  return v;
#else
  // On other targets the steady clock's raw count is used, and its resolution limits how small a
  // difference can show.
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

// Deterministic generator: each call adds a fixed increment to s and mixes the sum with xor-shifts
// and multiplications. A given seed therefore gives the same class choices and inputs on every
// run.
struct Rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  void fill(unsigned char *p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(next());
  }
};

// Both classes do the same work before each sample: random bytes are
// drawn, and either they or the fixed bytes are copied into place.
void choose(unsigned char *dst, size_t n, bool fixed, const unsigned char *fixed_bytes, Rng &rng) {
  unsigned char fresh[128];
  rng.fill(fresh, n);
  // mask is 0xff when fixed is true and 0 when it is false, because 0 - 1 wraps to all ones and 0
  // - 0 stays 0.
  const auto mask = static_cast<unsigned char>(0 - static_cast<unsigned>(fixed));
  for (size_t i = 0; i < n; ++i) {
    // Bitwise select with no branch on the class: mask 0xff takes each byte from fixed_bytes and
    // mask 0 keeps fresh. The same instructions run in both classes. n must not exceed 128, the
    // size of fresh and of the fixed tables.
    fresh[i] = static_cast<unsigned char>((fresh[i] & ~mask) | (fixed_bytes[i] & mask));
  }
  std::memcpy(dst, fresh, n);
}

// Only the first 16 bytes are 0x5a and the rest are zero, so a fixed input longer than 16 bytes
// ends in zeros.
const unsigned char kFixed[128] = {0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a,
                                   0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a};
const unsigned char kZeros[128] = {};

// One case: `prepare` writes the input of a sample of the given class into
// the case's buffer (untimed), `run` is the timed operation.
struct Case {
  std::string name;
  std::function<void(bool fixed, Rng &rng)> prepare;
  std::function<void()> run;
  // Set on the SM2 cases. main gives them a fifth of the samples when no count is given.
  bool slow = false;
  std::function<void()> setup = [] {};  // once before the samples: the path
};

// Keeps a running mean and sum of squared deviations, updated one value at a time (Welford's
// method), so a million samples need no storage.
struct Stats {
  double n = 0, mean = 0, m2 = 0;
  void add(double x) {
    n += 1;
    const double d = x - mean;
    mean += d / n;
    m2 += d * (x - mean);
  }
  // Sample variance divides by n - 1. A class with at most one sample reports 0.
  double var() const { return n > 1 ? m2 / (n - 1) : 0; }
};

// Returns Welch's t for the fixed class minus the random class, positive when the fixed class is
// slower, and writes both class means.
double measure(const Case &c, long samples, double *fixed_mean, double *random_mean) {
  // Fixed seed, so repeated runs of a case see the same class sequence and the same random inputs.
  Rng rng{0x1234};
  // Selects the implementation path before any timing, so warm-up and samples run the same code.
  c.setup();
  // Warm-up and the cut-off.
  std::vector<uint64_t> warm;
  // 2000 warm-up samples, with classes drawn as in the real run, warm the caches and set the
  // cut-off. They are not counted.
  for (int i = 0; i < 2000; ++i) {
    c.prepare(rng.next() & 1, rng);
    const uint64_t t0 = ticks();
    c.run();
    warm.push_back(ticks() - t0);
  }
  std::sort(warm.begin(), warm.end());
  // 95th percentile: for 2000 sorted timings the index is 2000 * 95 / 100 = 1900.
  const uint64_t cut = warm[warm.size() * 95 / 100];
  Stats cls[2];
  for (long i = 0; i < samples; ++i) {
    // The class is drawn anew for each sample, so slow drift in machine state falls on both
    // classes alike.
    const bool fixed = (rng.next() & 1) != 0;
    c.prepare(fixed, rng);
    const uint64_t t0 = ticks();
    c.run();
    const uint64_t dt = ticks() - t0;
    // A bool indexes the array: cls[1] collects fixed samples and cls[0] random ones. Samples
    // above the cut are dropped, not clamped.
    if (dt <= cut) cls[fixed].add(static_cast<double>(dt));
  }
  *fixed_mean = cls[1].mean;
  *random_mean = cls[0].mean;
  // Example: means 1010 and 1000, both variances 2500, 500000 samples per class give 10 /
  // sqrt(0.005 + 0.005) = 100.
  return (cls[1].mean - cls[0].mean) / std::sqrt(cls[1].var() / cls[1].n + cls[0].var() / cls[0].n);
}

// Buffers written by prepare and read by run. measure runs one case at a time, so they hold one
// case's data at once.
unsigned char g_key[16], g_in[16 * 8], g_out[16 * 8 + 64], g_text[64];
uint32_t g_rk[32];
unsigned char g_d[32], g_pub[64];
char g_b64[64];
AesSchedule g_aes;

// Builds one group of cases for each SM4 implementation path the dispatcher lists, up to 8.
void sm4_cases(std::vector<Case> &cases) {
  const char *names[8];
  const int n = sm4_dispatch.names(names, 8);
  for (int i = 0; i < n && i < 8; ++i) {
    const std::string path = names[i];
    // Captured by value because this lambda becomes the case's setup and must switch SM4 to this
    // path long after the loop ends.
    auto select = [path] { sm4_dispatch.use(path.c_str()); };
    auto key_only = [](bool fixed, Rng &rng) { choose(g_key, 16, fixed, kFixed, rng); };
    auto key_and_text = [](bool fixed, Rng &rng) {
      choose(g_key, 16, fixed, kFixed, rng);
      // 128 input bytes, all zero in the fixed class, filled as two 64-byte halves.
      choose(g_in, 64, fixed, kZeros, rng);
      choose(g_in + 64, 64, fixed, kZeros, rng);
    };
    cases.push_back({"sm4 key schedule [" + path + "]", key_only,
                     [] { sm4_expand(g_key, g_rk, false); }, false, select});
    // 1, 2 and 8 blocks; 8 blocks use the whole 128-byte g_in.
    for (size_t blocks : {1, 2, 8}) {
      cases.push_back({"sm4 encrypt " + std::to_string(blocks) + " block(s) with key [" + path + "]",
                       key_and_text,
                       [blocks] { sm4_encrypt_with_key(g_key, g_in, g_out, blocks); }, false,
                       select});
    }
    cases.push_back({"sm4 decrypt 1 block with key [" + path + "]", key_and_text,
                     [] {
                       // The decrypt case times key expansion together with one block, so both the
                       // schedule and the cipher see the key.
                       sm4_expand(g_key, g_rk, true);
                       sm4_crypt(g_rk, g_in, g_out, 1);
                     },
                     false, select});
  }
}

// One case per AES path. The schedule is rebuilt each sample, so the key reaches the timed code.
void aes_cases(std::vector<Case> &cases) {
  const char *names[8];
  const int n = aes_dispatch.names(names, 8);
  for (int i = 0; i < n && i < 8; ++i) {
    const std::string path = names[i];
    cases.push_back({"aes key schedule + 1 block [" + path + "]",
                     [](bool fixed, Rng &rng) {
                       choose(g_key, 16, fixed, kFixed, rng);
                       choose(g_in, 16, fixed, kZeros, rng);
                     },
                     [] {
                       aes128_expand(g_key, &g_aes, false);
                       aes128_encrypt(&g_aes, g_in, g_out, 1);
                     },
                     false, [path] { aes_dispatch.use(path.c_str()); }});
  }
}

void base64_cases(std::vector<Case> &cases) {
  const char *names[8];
  const int n = base64_dispatch.names(names, 8);
  for (int i = 0; i < n && i < 8; ++i) {
    const std::string path = names[i];
    cases.push_back({"base64 encode 32 bytes [" + path + "]",
                     [](bool fixed, Rng &rng) { choose(g_d, 32, fixed, kZeros, rng); },
                     [] { base64_encode_into(g_d, 32, reinterpret_cast<unsigned char *>(g_b64)); },
                     false, [path] { base64_dispatch.use(path.c_str()); }});
  }
  // Only three initializers are given here, so slow stays false and setup is the no-op default.
  cases.push_back({"base64 private key to text",
                   [](bool fixed, Rng &rng) { choose(g_d, 32, fixed, kZeros, rng); },
                   [] {
                     uint32_t len = sizeof g_b64;
                     deliver_base64(g_b64, &len, g_d, 32, true);
                   }});
  // prepare encodes the chosen 32 bytes into g_b64 untimed, so only decoding is timed.
  cases.push_back({"base64 private key text to bytes",
                   [](bool fixed, Rng &rng) {
                     unsigned char d[32];
                     choose(d, 32, fixed, kZeros, rng);
                     uint32_t len = sizeof g_b64;
                     deliver_base64(g_b64, &len, d, 32);
                   },
                   [] {
                     // 32 bytes give 44 base64 characters: ceil(32 / 3) = 11 groups of 4.
                     DecodedText t(g_b64, 44);
                     g_out[0] = t.data[0];
                   }});
}

// Runs the SM2 cases on the portable field code, plus the currently selected field code if it
// differs.
void sm2_cases(std::vector<Case> &cases) {
  std::vector<std::string> fields{"portable"};
  if (std::string(field_dispatch.current_name()) != "portable") {
    fields.push_back(field_dispatch.current_name());
  }
  for (const std::string &field : fields) {
    auto select = [field] { field_dispatch.use(field.c_str()); };
    // The degenerate class: d below 2^8, against d drawn from all of [1, n).
    cases.push_back({"sm2 public key, d < 2^8 vs random d [" + field + "]",
                     [](bool fixed, Rng &rng) {
                       // One random low byte (nonzero) in both classes.
                       unsigned char small[32] = {};
                       // OR with 1 makes the low byte odd and so nonzero, which means d is never
                       // zero in the fixed class.
                       small[31] = static_cast<unsigned char>(rng.next() | 1);
                       choose(g_d, 32, fixed, small, rng);
                       g_d[0] &= 0x7f;
                       // Both classes share this low byte, so they differ only in the upper 31
                       // bytes: zeros against random. A fixed d lies in 1..255.
                       g_d[31] = small[31];
                     },
                     [] {
                       uint32_t len = 0;
                       sm2_public_from_private(g_d, 32, g_pub, &len);
                     },
                     true, select});
    cases.push_back({"sm2 sign, fixed d vs random d [" + field + "]",
                     [](bool fixed, Rng &rng) {
                       // Only the first seven bytes are given; the remaining 25 are zero.
                       static const unsigned char d[32] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
                       choose(g_d, 32, fixed, d, rng);
                       g_d[0] &= 0x7f;
                       // k is random in both classes, so only d separates them.
                       rng.fill(g_text, 32);  // k, random in both classes
                       g_text[0] &= 0x7f;
                       // The first byte is kept in 1..127: top bit clear and k nonzero.
                       g_text[0] |= 1;
                     },
                     [] {
                       // A digest of byte 1 followed by 31 zeros, the same in every sample.
                       const unsigned char e[32] = {1};
                       size_t len = 0;
                       sm2_sign_raw(e, 32, g_text, 32, g_d, 32, g_out, &len);
                     },
                     true, select});
  }
  // The inverses on their own: x = 1, whose GCD is over after a step,
  // against random x. They run the same code on every field variant.
  for (const bool order : {false, true}) {
    cases.push_back({std::string("sm2 inverse mod ") + (order ? "n" : "p") + ", x = 1 vs random x",
                     [](bool fixed, Rng &rng) {
                       // Big-endian 1, as read by u256_from_be: only the last byte is set.
                       static const unsigned char one[32] = {
                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
                       choose(g_d, 32, fixed, one, rng);
                       g_d[0] &= 0x7f;
                     },
                     [order] {
                       U256 x, r;
                       u256_from_be(&x, g_d);
                       if (order) {
                         ord_inv(&r, &x);
                       } else {
                         fp_inv(&r, &x);
                       }
                       // Keeps the low byte of the inverse observable.
                       g_out[0] = static_cast<unsigned char>(r.w[0]);
                     }});
  }
}

}  // namespace

// Returns the first SM4 path the dispatcher lists; both control cases select it in setup.
const char *sm4_impl_name_first() {
  const char *names[8];
  sm4_dispatch.names(names, 8);
  return names[0];
}

// Calibration: the same operation with random inputs in both classes. Its
// |t| shows the noise floor of this machine at this sample count.
void control_cases(std::vector<Case> &cases) {
  // prepare ignores the class and always draws a random key and input. Both classes share one
  // distribution, so |t| shows only noise.
  cases.push_back({"control: sm4 2 blocks, random vs random",
                   [](bool, Rng &rng) {
                     choose(g_key, 16, false, kFixed, rng);
                     choose(g_in, 32, false, kZeros, rng);
                   },
                   [] { sm4_encrypt_with_key(g_key, g_in, g_out, 2); }, false,
                   [] { sm4_dispatch.use(sm4_impl_name_first()); }});
  // The fixed bytes are neither zero nor repeated. This shows whether a fixed input alone, apart
  // from zeros, moves t.
  cases.push_back({"control: sm4 2 blocks, random-looking fixed vs random",
                   [](bool fixed, Rng &rng) {
                     static const unsigned char key[16] = {0x3c, 0x91, 0x07, 0xe4, 0x5d, 0xa8, 0x26, 0xbf,
                                                           0x70, 0x13, 0xc9, 0x6e, 0x82, 0xf5, 0x4a, 0x1d};
                     static const unsigned char text[32] = {0xd2, 0x39, 0x8e, 0x61, 0x17, 0xac, 0xf0, 0x45,
                                                            0x9b, 0x2e, 0x73, 0xc6, 0x58, 0x0d, 0xe1, 0xb4,
                                                            0x6a, 0x97, 0x2c, 0xf3, 0x48, 0xbd, 0x05, 0x7e,
                                                            0xc1, 0x16, 0x8f, 0x5b, 0xe8, 0x33, 0xa0, 0x64};
                     choose(g_key, 16, fixed, key, rng);
                     choose(g_in, 32, fixed, text, rng);
                   },
                   [] { sm4_encrypt_with_key(g_key, g_in, g_out, 2); }, false,
                   [] { sm4_dispatch.use(sm4_impl_name_first()); }});
}

int main(int argc, char **argv) {
  const long samples = argc > 1 ? std::atol(argv[1]) : 1000000;
  // An empty filter matches every name, since searching for an empty string returns 0.
  const char *filter = argc > 2 ? argv[2] : "";
  std::vector<Case> cases;
  control_cases(cases);
  sm4_cases(cases);
  aes_cases(cases);
  base64_cases(cases);
  sm2_cases(cases);
  cpu_set_t set;
  // Warns when the process may run on more than one CPU, where moves between cores add noise.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1) {
    std::fprintf(stderr, "note: not pinned to one core (use taskset -c N)\n");
  }
  std::printf("%-62s %10s %12s %12s %8s\n", "case", "samples", "fixed", "random", "|t|");
  for (const Case &c : cases) {
    if (c.name.find(filter) == std::string::npos) continue;
    // Slow cases get samples / 5 only when no arguments are given: 1000000 / 5 = 200000. An
    // explicit count applies to every case.
    const long n = c.slow && argc <= 1 ? samples / 5 : samples;
    double fm = 0, rm = 0;
    const double t = measure(c, n, &fm, &rm);
    // Prints |t|, dropping the sign.
    std::printf("%-62s %10ld %12.1f %12.1f %8.2f\n", c.name.c_str(), n, fm, rm, std::fabs(t));
    std::fflush(stdout);
  }
  return 0;
}
