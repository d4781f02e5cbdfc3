// Processor features that decide which implementation of a primitive runs.
// Every query reads one snapshot taken at first use, so the answer never
// changes during a run and costs a load after the first call.
//
// x86-64 features come from CPUID, with the operating system's XGETBV
// answer for the wide registers (an AVX instruction faults when the kernel
// does not save the YMM/ZMM state, whatever CPUID says). Arm64 features come
// from the kernel's auxiliary vector. On other processors every query is
// false, so the portable code runs.
#pragma once

namespace vn::crypto {

struct CpuFeatures {
  // x86-64
  bool ssse3 = false;
  bool sse41 = false;
  bool aesni = false;
  bool sha = false;
  bool gfni = false;
  bool avx2 = false;
  bool bmi2 = false;  // BMI1 and BMI2 (ANDN, RORX, MULX ...)
  bool adx = false;   // ADCX and ADOX
  bool avx512f = false;
  bool avx512bw = false;
  bool avx512vl = false;
  bool avx512vbmi = false;
  // Arm64
  bool arm_aes = false;
  bool arm_sha2 = false;
  bool arm_sm3 = false;
  bool arm_sm4 = false;
};

// The snapshot; detected once, on the first call.
const CpuFeatures &cpu_features();

// x86-64 queries, one per instruction group an implementation needs.
inline bool is_ssse3_capable() { return cpu_features().ssse3; }
inline bool is_sse41_capable() { return cpu_features().sse41; }
inline bool is_aesni_capable() { return cpu_features().aesni; }
inline bool is_sha_ni_capable() { return cpu_features().sha; }
inline bool is_gfni_capable() { return cpu_features().gfni; }
inline bool is_avx2_capable() { return cpu_features().avx2; }
inline bool is_bmi2_capable() { return cpu_features().bmi2; }
inline bool is_adx_capable() { return cpu_features().adx; }
// AVX-512 foundation with byte/word (BW) and vector-length (VL) forms.
inline bool is_avx512bw_capable() { return cpu_features().avx512f && cpu_features().avx512bw; }
inline bool is_avx512vl_capable() { return cpu_features().avx512f && cpu_features().avx512vl; }
inline bool is_avx512vbmi_capable() { return is_avx512bw_capable() && cpu_features().avx512vbmi; }

// Arm64 queries (ARMv8 Cryptographic Extension and its SM3/SM4 parts).
inline bool is_armv8_aes_capable() { return cpu_features().arm_aes; }
inline bool is_armv8_sha2_capable() { return cpu_features().arm_sha2; }
inline bool is_armv8_sm3_capable() { return cpu_features().arm_sm3; }
inline bool is_armv8_sm4_capable() { return cpu_features().arm_sm4; }

}  // namespace vn::crypto
