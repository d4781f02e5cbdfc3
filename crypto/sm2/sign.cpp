// SM2 signatures (GB/T 32918.2) over e = SM3(M): the message digest is
// signed as it is, with no user identifier or Z value in front.
//   r = e + x1 mod n, (x1, y1) = k*G;  s = (1 + d)^-1 * (k - r*d) mod n
// Verification: t = r + s, (x1', y1') = s*G + t*P, valid when e + x1' = r.
#include <cstring>

#include "crypto/declassify.h"
#include "crypto/encoding.h"
#include "crypto/sm2/sm2_internal.h"
#include "crypto/sm2/sm2_standard.h"
#include "crypto/sm3.h"
#include "vornaltcore/sm2.h"

namespace vn::crypto::sm2 {

namespace {

constexpr size_t kSignatureArea = 1024;

bool is_zero(const U256 *a) { return (u256_is_zero_mask(a) & 1) != 0; }

// Whether a signing attempt is usable (its values all in range and
// nonzero) is public: the caller sees the attempt fail or succeed.
bool refused(bool v) { return ct_declassify_bool(v); }

}  // namespace

namespace {

// The signature from k*G (p1, with zinv = Z^-1 in Montgomery form) and
// a = (1 + d)^-1: r = e + x1 and s = a (k + r) - r mod n, the same s as
// (1 + d)^-1 (k - r d) with one product fewer.
int finish_signature(const U256 *ev_in, const U256 *kv, const JacobianPoint *p1,
                     const U256 *zinv_in, const U256 *a, unsigned char *sig, size_t *sig_len) {
  U256 ev, zinv, x1, r, w, s;
  int status = -1;
  // x1 = X / Z^2.
  fp_sqr(&zinv, zinv_in);
  fp_mul(&x1, &p1->x, &zinv);
  fp_from_mont(&x1, &x1);
  // Both terms reduced first: e may exceed n, and e + x1 may exceed 2n.
  ord_reduce(&ev, ev_in);
  ord_reduce(&x1, &x1);
  ord_add(&r, &ev, &x1);
  if (refused(is_zero(&r))) goto done;
  ord_add(&w, &r, kv);
  if (refused(is_zero(&w))) goto done;
  ord_mul(&s, a, &w);
  ord_sub(&s, &s, &r);
  if (refused(is_zero(&s))) goto done;
  u256_to_be(sig, &r);
  u256_to_be(sig + 32, &s);
  ct_declassify(sig, 64);  // the signature is public
  *sig_len = 64;
  status = 0;
done:
  wipe_all(zinv, x1, w, s);
  return status;
}

}  // namespace

int sm2_sign_raw(const unsigned char *e, size_t e_len, const unsigned char *k,
                 size_t k_len, const unsigned char *d, size_t d_len,
                 unsigned char *sig, size_t *sig_len) {
  if (e_len != 32 || k_len != 32 || d_len != 32) return -1;
  U256 ev, kv, dv, u, v, zinv;
  JacobianPoint p1;
  int status = -1;
  u256_from_be(&ev, e);
  u256_from_be(&kv, k);
  u256_from_be(&dv, d);
  // Both range checks run whatever the first gives (& on the two results
  // as integers, not &&): no early exit on a secret scalar.
  if (refused((unsigned{scalar_in_range(&dv)} & unsigned{scalar_in_range(&kv)}) == 0)) goto done;
  point_mul_base_jacobian(&p1, &kv);
  {
    const U256 one = {{1, 0, 0, 0}};
    ord_add(&u, &one, &dv);
  }
  // (1 + d)^-1 comes with Z^-1 in one pass. d = n - 1 gives u = 0 and
  // v = 0, which has no inverse: refused (whether the key is usable is
  // public).
  fp_ord_inv2(&zinv, &p1.z, &v, &u);
  if (refused(is_zero(&v))) goto done;
  status = finish_signature(&ev, &kv, &p1, &zinv, &v, sig, sig_len);
done:
  secure_wipe(&kv, sizeof kv);
  secure_wipe(&dv, sizeof dv);
  secure_wipe(&p1, sizeof p1);
  secure_wipe(&u, sizeof u);
  secure_wipe(&v, sizeof v);
  secure_wipe(&zinv, sizeof zinv);
  return status;
}

int sm2_sign_with_inverse(const unsigned char e[32], const unsigned char k[32], const U256 *a,
                          unsigned char sig[64]) {
  U256 ev, kv, zinv;
  JacobianPoint p1;
  size_t sig_len = 0;
  int status = -1;
  u256_from_be(&ev, e);
  u256_from_be(&kv, k);
  if (refused(!scalar_in_range(&kv))) goto done;
  point_mul_base_jacobian(&p1, &kv);
  fp_inv(&zinv, &p1.z);
  status = finish_signature(&ev, &kv, &p1, &zinv, a, sig, &sig_len);
done:
  secure_wipe(&kv, sizeof kv);
  secure_wipe(&p1, sizeof p1);
  secure_wipe(&zinv, sizeof zinv);
  return status;
}

int sm2_verify_point(const unsigned char e[32], const AffinePoint *q, const unsigned char sig[64]) {
  return sm2_verify_with(
      e, sig,
      [](JacobianPoint *r, const U256 *a, const void *key, const U256 *b) {
        point_mul_double_vartime(r, a, static_cast<const AffinePoint *>(key), b);
      },
      q);
}

// The check e + x1' = r (mod n) is made without leaving Jacobian form:
// x1' = X / Z^2 lies in [0, p), so it is c = r - e mod n or, when below p,
// c + n; each candidate is tested as X = candidate * Z^2.
int sm2_verify_with(const unsigned char e[32], const unsigned char sig[64], DoubleMul mul,
                    const void *key) {
  U256 ev, r, s, t, c;
  u256_from_be(&r, sig);
  u256_from_be(&s, sig + 32);
  if (!scalar_in_range(&r) || !scalar_in_range(&s)) return -1;
  ord_add(&t, &r, &s);
  if (is_zero(&t)) return -1;
  u256_from_be(&ev, e);
  ord_reduce(&ev, &ev);
  ord_sub(&c, &r, &ev);
  JacobianPoint sum;
  mul(&sum, &s, key, &t);
  if (is_zero(&sum.z)) return -1;  // no x coordinate at infinity
  U256 z2, cand, cand_x;
  fp_sqr(&z2, &sum.z);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1) {
      // c + n, when it does not exceed the field.
      uint64_t carry = 0;
      for (int i = 0; i < 4; ++i) {
        const u128 v = static_cast<u128>(c.w[i]) + kOrderN.w[i] + carry;
        c.w[i] = static_cast<uint64_t>(v);
        carry = static_cast<uint64_t>(v >> 64);
      }
      if (carry != 0 || !u256_lt_mask(&c, &kFieldP)) break;
    }
    fp_to_mont(&cand, &c);
    fp_mul(&cand_x, &cand, &z2);
    if (std::memcmp(&cand_x, &sum.x, sizeof cand_x) == 0) return 0;
  }
  return -1;
}

int sm2_verify_raw(const unsigned char *e, size_t e_len,
                   const unsigned char *pub, size_t pub_len,
                   const unsigned char *sig, size_t sig_len) {
  if (e_len != 32 || sig_len != 64) return -1;
  AffinePoint q;
  if (!public_key_point(&q, pub, pub_len)) return -1;
  return sm2_verify_point(e, &q, sig);
}

}  // namespace vn::crypto::sm2

using namespace vn::crypto;
using namespace vn::crypto::sm2;

extern "C" {

int32_t vn_sdkcore_sm2_hash(const unsigned char *msg,
                            uint32_t msg_len, char *out,
                            uint32_t *out_len) {
  if (!out || !out_len || (!msg && msg_len > 0)) return VN_SM2_ERR_FAILED;
  unsigned char e[32];
  sm3_digest(msg, msg_len, e, 32);
  return deliver_base64(out, out_len, e, sizeof e);
}

int32_t vn_sdkcore_sm2_sign(const unsigned char *msg,
                            uint32_t msg_len,
                            const char *private_key,
                            uint32_t private_key_len, char *hash,
                            uint32_t *hash_len, char *signature,
                            uint32_t *signature_len) {
  if (!hash || !hash_len || !signature || !signature_len || (!msg && msg_len > 0)) {
    return VN_SM2_ERR_FAILED;
  }
  DecodedText key(private_key, private_key_len);
  if (!key.ok()) return VN_SM2_ERR_FAILED;
  unsigned char e[32];
  sm3_digest(msg, msg_len, e, 32);
  unsigned char k[32];
  if (!random_scalar(k)) std::memset(k, 0, sizeof k);  // refused by the core
  // A failed signature still yields the text of the all-zero area.
  unsigned char area[kSignatureArea];
  std::memset(area, 0, sizeof area);
  size_t area_len = sizeof area;
  const int status = sm2_sign_raw(e, sizeof e, k, sizeof k, key.data, key.len,
                                  area, &area_len);
  secure_wipe(k, sizeof k);
  const int hash_status = deliver_base64(hash, hash_len, e, sizeof e);
  if (hash_status != 0) return hash_status;
  static_assert(4 * ((kSignatureArea + 2) / 3) < UINT32_MAX, "area text fits");
  const uint64_t text_len = 4 * ((static_cast<uint64_t>(area_len) + 2) / 3);
  if (text_len > *signature_len) return VN_SM2_ERR_TOO_SMALL;
  const int sig_status = deliver_base64(signature, signature_len, area, area_len);
  return sig_status != 0 ? sig_status : status;
}

int32_t vn_sdkcore_sm2_verify(const char *hash, uint32_t hash_len,
                              const char *public_key,
                              uint32_t public_key_len,
                              const char *signature,
                              uint32_t signature_len) {
  DecodedText e(hash, hash_len, TextKind::public_value);
  DecodedText pub(public_key, public_key_len, TextKind::public_value);
  DecodedText sig(signature, signature_len, TextKind::public_value);
  if (!e.ok() || !pub.ok() || !sig.ok()) return VN_SM2_ERR_FAILED;
  return sm2_verify_raw(e.data, e.len, pub.data, pub.len, sig.data, sig.len);
}

}  // extern "C"
