// Throughput of the library's algorithms against libcrypto built by the same
// compiler, as ratios taken in one run (ours / libcrypto; above 1 is faster).
// Each side runs several rounds in turn and keeps its best.

#include <windows.h>

#include <openssl/aes.h>
#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/rc4.h>
#include <openssl/ripemd.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/timing.h"
#include "crypto/cipher.h"
#include "crypto/hash_service.h"
#include "crypto/sm2_api.h"
#include "platform/library_core.h"

namespace {

// 4 MiB is 4,194,304 bytes, a multiple of both 8 and 16, so the block ciphers get whole blocks and
// the DES loops below end exactly at the buffer's end. It also fits the uint32_t and int casts.
constexpr size_t kBulk = 4 << 20;
constexpr int kRounds = 9;

// Best time of each side over alternating rounds; the ratio of speeds.
double Ratio(const std::function<void()>& ours, const std::function<void()>& theirs) {
    // Larger than any real time, so the first round replaces both.
    double bestOurs = 1e30, bestTheirs = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        // Taking turns lets a slow spell of the machine fall on both sides, and the minimum drops
        // the rounds it disturbed.
        bestOurs = std::min(bestOurs, Seconds(ours));
        bestTheirs = std::min(bestTheirs, Seconds(theirs));
    }
    // Speed is the inverse of time, so theirs goes on top: 2 ms for ours and 3 ms for theirs give
    // 1.5.
    return bestTheirs / bestOurs;
}

int g_failures = 0;

// Compares the unrounded ratio, so 0.896 against 0.9 prints as 0.90 and is still marked BELOW. A
// shortfall only adds to g_failures; the run goes on, and main turns the count into the exit code.
void Report(const char* name, double ratio, double needed) {
    const bool ok = ratio >= needed;
    if (!ok) ++g_failures;
    std::printf("%-28s %6.2f x  (at least %.1f)%s\n", name, ratio, needed, ok ? "" : "  BELOW");
}

// The output has 64 bytes to spare for a cipher that writes more than it reads. Both sides write
// to this one buffer, and its contents are not compared.
std::vector<uint8_t> g_in(kBulk, 0x5A), g_out(kBulk + 64);
// Each cipher takes the leading bytes it needs: 8 for DES, 16 for RC4 and AES-128, 24 for 3DES.
// The bytes differ, so the three DES keys cut from it do too.
uint8_t kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

void Hashes() {
    struct Case {
        const char* name;
        HashAlgId id;
        std::function<void()> theirs;
    };
    // Large enough for the longest digest here, SHA-512's 64 bytes. The lambdas hold it by
    // reference, so they must not outlive this call.
    uint8_t digest[64];
    const Case cases[] = {
        {"MD5", HASH_ALG_MD5, [&] { MD5(g_in.data(), kBulk, digest); }},
        {"SHA-1", HASH_ALG_SHA1, [&] { SHA1(g_in.data(), kBulk, digest); }},
        {"SHA-256", HASH_ALG_SHA256, [&] { SHA256(g_in.data(), kBulk, digest); }},
        {"SHA-512", HASH_ALG_SHA512, [&] { SHA512(g_in.data(), kBulk, digest); }},
        {"RIPEMD-160", HASH_ALG_RIPEMD160, [&] { RIPEMD160(g_in.data(), kBulk, digest); }},
    };
    for (const Case& c : cases) {
        const double r =
            Ratio([&] { SoftHashData(c.id, g_in.data(), static_cast<uint32_t>(kBulk), digest); }, c.theirs);
        Report(c.name, r, 0.9);
    }
    // SM3 goes through EVP_Digest, which also reports a length, so it stands outside the table and
    // has a bar of its own.
    unsigned int n = 0;
    const double sm3 =
        Ratio([&] { SoftHashData(HASH_ALG_SM3, g_in.data(), static_cast<uint32_t>(kBulk), digest); },
              [&] { EVP_Digest(g_in.data(), kBulk, digest, &n, EVP_sm3(), nullptr); });
    Report("SM3", sm3, 1.0);
}

// Creates and keys a new context on each call, so libcrypto's setup is part of the measured time.
// ECB needs no IV, hence the null.
void EvpCipher(const EVP_CIPHER* cipher) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, cipher, nullptr, kKey, nullptr);
    // With padding off and whole blocks as input, EVP_EncryptUpdate writes all the output and no
    // final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0;
    EVP_EncryptUpdate(ctx, g_out.data(), &n, g_in.data(), static_cast<int>(kBulk));
    EVP_CIPHER_CTX_free(ctx);
}

void Ciphers() {
    uint32_t len = static_cast<uint32_t>(g_out.size());
    // Builds the timed call for one algorithm. The id is captured by value because the parameter
    // is gone once the closure is returned; len is captured by reference and lives until Ciphers
    // ends.
    auto ours = [&](CipherAlgId id) {
        return [&len, id] {
            // The call receives len by address, so the full capacity is set again before every
            // round.
            len = static_cast<uint32_t>(g_out.size());
            SoftEncryptEcb(id, kKey, g_in.data(), static_cast<uint32_t>(kBulk), g_out.data(), &len);
        };
    };
    Report("SM4 ECB", Ratio(ours(CIPHER_SM4), [] { EvpCipher(EVP_sm4_ecb()); }), 1.0);

    Report("RC4",
           Ratio([] { SoftRc4Crypt(kKey, 16, g_in.data(), static_cast<uint32_t>(kBulk), g_out.data()); },
                 [] {
                     RC4_KEY key;
                     // RC4's state advances as it encrypts, so it is keyed afresh in each round,
                     // inside the timed part.
                     RC4_set_key(&key, 16, kKey);
                     RC4(&key, kBulk, g_in.data(), g_out.data());
                 }),
           0.6);

    DES_key_schedule k1, k2, k3;
    // The unchecked form is needed because kKey ignores DES parity: its third byte, 3, has two
    // bits set, and a checked call would refuse it. The schedules are made once, outside the timed
    // loops.
    DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(kKey), &k1);
    DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(kKey + 8), &k2);
    DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(kKey + 16), &k3);
    Report("DES ECB",
           Ratio(ours(CIPHER_DES),
                 [&] {
                     // DES_ecb_encrypt handles one 8-byte block per call, so one round makes
                     // 524,288 calls.
                     for (size_t i = 0; i < kBulk; i += 8) {
                         DES_ecb_encrypt(
                             reinterpret_cast<const_DES_cblock*>(const_cast<uint8_t*>(g_in.data() + i)),
                             reinterpret_cast<DES_cblock*>(g_out.data() + i), &k1, DES_ENCRYPT);
                     }
                 }),
           0.6);
    Report("3DES ECB",
           Ratio(ours(CIPHER_3DES_3KEY),
                 [&] {
                     for (size_t i = 0; i < kBulk; i += 8) {
                         DES_ecb3_encrypt(
                             reinterpret_cast<const_DES_cblock*>(const_cast<uint8_t*>(g_in.data() + i)),
                             reinterpret_cast<DES_cblock*>(g_out.data() + i), &k1, &k2, &k3, DES_ENCRYPT);
                     }
                 }),
           0.6);

    AES_KEY aes;
    AES_set_encrypt_key(kKey, 128, &aes);
    Report("AES-128 CBC",
           Ratio(
               [&] {
                   len = static_cast<uint32_t>(g_out.size());
                   uint8_t iv[16] = {};
                   SoftEncryptCbc(CIPHER_AES_128, kKey, iv, g_in.data(), static_cast<uint32_t>(kBulk),
                                  g_out.data(), &len);
               },
               [&] {
                   // AES_cbc_encrypt overwrites the IV with the last ciphertext block, so each
                   // round starts from a new zero one.
                   uint8_t iv[16] = {};
                   AES_cbc_encrypt(g_in.data(), g_out.data(), kBulk, &aes, iv, AES_ENCRYPT);
               }),
           0.9);
}

// Each side signs and verifies with its own key pair; signatures are never exchanged between them.
// Both work on the same 32-byte digest.
void Sm2() {
    uint8_t d[32], x[32], y[32], digest[32] = {7}, r[32], s[32];
    SoftSm2GenerateKeyPair(d, x, y);
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    // Initialised once, then reused by every signature, so context setup stays out of the timing.
    EVP_PKEY_sign_init(ctx);
    unsigned char sig[128];
    size_t sigLen = sizeof sig;
    EVP_PKEY_sign(ctx, sig, &sigLen, digest, 32);
    EVP_PKEY_CTX* vctx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_verify_init(vctx);
    constexpr int kOps = 50;
    Report("SM2 sign",
           Ratio(
               [&] {
                   for (int i = 0; i < kOps; ++i)
                       SoftSm2SignDigest(d, digest, r, s);
               },
               [&] {
                   for (int i = 0; i < kOps; ++i) {
                       // EVP_PKEY_sign reads the capacity from n and writes back the signature's
                       // length. That length varies, so a value left from one call could be too
                       // small for the next.
                       size_t n = sizeof sig;
                       EVP_PKEY_sign(ctx, sig, &n, digest, 32);
                   }
               }),
           0.9);
    SoftSm2SignDigest(d, digest, r, s);
    // Both sides must really verify, or the figure means nothing.
    sigLen = sizeof sig;
    EVP_PKEY_sign(ctx, sig, &sigLen, digest, 32);
    // EVP_PKEY_verify returns 1 only for a valid signature; 0 and negative values both count as
    // failure.
    if (SoftSm2VerifyDigest(x, y, digest, r, s) != RC_SUCCESS ||
        EVP_PKEY_verify(vctx, sig, sigLen, digest, 32) != 1) {
        std::printf("SM2 verify: a side did not verify its own signature\n");
        ++g_failures;
        return;
    }
    Report("SM2 verify",
           Ratio(
               [&] {
                   for (int i = 0; i < kOps; ++i)
                       SoftSm2VerifyDigest(x, y, digest, r, s);
               },
               [&] {
                   for (int i = 0; i < kOps; ++i)
                       EVP_PKEY_verify(vctx, sig, sigLen, digest, 32);
               }),
           0.9);
    EVP_PKEY_CTX_free(vctx);
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
}

}  // namespace

int main() {
    // Exit code 2 means the library did not start, 1 that some check failed, 0 that all passed.
    if (InitCommonLibrary() != RC_SUCCESS) return 2;
    std::printf("Cryptography, throughput against libcrypto (ours / libcrypto):\n");
    Hashes();
    Ciphers();
    Sm2();
    UninitCommonLibrary();
    return g_failures == 0 ? 0 : 1;
}
