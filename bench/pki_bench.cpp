// The certificate parser against libcrypto's d2i_X509 on the same
// certificates (the system's trusted roots), as a ratio of speeds taken in
// one run (ours / libcrypto; above 1 is faster).
//   pki_bench FOLDER_OF_PEM_FILES

#include <windows.h>

#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pki/certificate.h"
#include "pki/text_encoders.h"
#include "platform/library_core.h"

namespace {

// Returns the DER bytes of the first certificate in each .crt file of the folder. Files that can't
// be opened, lack a marker or decode to nothing are left out, so the result may be empty.
std::vector<std::vector<uint8_t>> LoadPem(const std::wstring& folder) {
    std::vector<std::vector<uint8_t>> certs;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*.crt").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return certs;
    do {
        HANDLE f = CreateFileW((folder + L"\\" + found.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        // In a do-while loop, continue still evaluates the condition, so the search moves on to
        // the next file.
        if (f == INVALID_HANDLE_VALUE) continue;
        std::string text(GetFileSize(f, nullptr), '\0');
        DWORD read = 0;
        ReadFile(f, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
        CloseHandle(f);
        const size_t begin = text.find("-----BEGIN CERTIFICATE-----");
        const size_t end = text.find("-----END CERTIFICATE-----");
        if (begin == std::string::npos || end == std::string::npos) continue;
        std::string body;
        // Starts after the line break that ends the BEGIN line and drops CR and LF, which leaves
        // one unbroken run of Base64 for the decoder.
        for (size_t i = text.find('\n', begin) + 1; i < end; ++i) {
            if (text[i] != '\r' && text[i] != '\n') body += text[i];
        }
        // Room for the most the text can hold, 3 bytes for every 4 characters, rounded up: 1002
        // characters give 251 groups, or 753 bytes. The next line cuts this to the count the
        // decoder returns.
        std::vector<uint8_t> der((body.size() + 3) / 4 * 3);
        der.resize(Base64Decode(body.c_str(), body.size(), der.data()));
        if (!der.empty()) certs.push_back(std::move(der));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return certs;
}

// Takes a plain function pointer, so Ours and Theirs must share one signature; that is why Theirs
// has a level it doesn't use.
double Seconds(void (*work)(const std::vector<std::vector<uint8_t>>&, int),
               const std::vector<std::vector<uint8_t>>& c, int level) {
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    work(c, level);
    QueryPerformanceCounter(&b);
    return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

constexpr int kPasses = 20;
int g_parsed = 0;

void Ours(const std::vector<std::vector<uint8_t>>& certs, int level) {
    for (int pass = 0; pass < kPasses; ++pass) {
        for (const auto& der : certs) {
            // Static, so one record serves every certificate and takes no stack space. Ours must
            // therefore not run on two threads at once.
            static CertInfo info;
            // Clears what the previous certificate left. It must come before parseLevel is set, or
            // it would wipe the level; its cost counts in our time.
            std::memset(&info, 0, sizeof info);
            info.parseLevel = static_cast<uint32_t>(level);
            if (ParseCertificate(der.data(), static_cast<uint32_t>(der.size()), nullptr, 0, &info) ==
                RC_SUCCESS) {
                ++g_parsed;
            }
        }
    }
}

void Theirs(const std::vector<std::vector<uint8_t>>& certs, int) {
    for (int pass = 0; pass < kPasses; ++pass) {
        for (const auto& der : certs) {
            // d2i_X509 moves the pointer it is given past the certificate, so it gets a local copy
            // on each pass.
            const unsigned char* p = der.data();
            X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
            if (x) ++g_parsed;
            // X509_free accepts null, so a failed parse needs no branch. Freeing is part of the
            // measured time.
            X509_free(x);
        }
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 || InitCommonLibrary() != RC_SUCCESS) return 2;
    const auto certs = LoadPem(argv[1]);
    if (certs.empty()) {
        std::printf("no certificates found\n");
        return 2;
    }
    int failures = 0;
    std::printf("Certificate parser against d2i_X509 on %u roots (ours / libcrypto):\n",
                static_cast<unsigned>(certs.size()));
    // d2i_X509 has no levels, but it is timed again for each of ours, so both times in a ratio
    // come from neighbouring rounds.
    for (int level : {0, 2}) {
        double ours = 1e30, theirs = 1e30;
        for (int round = 0; round < 5; ++round) {
            ours = std::min(ours, Seconds(Ours, certs, level));
            theirs = std::min(theirs, Seconds(Theirs, certs, level));
        }
        // With 10 ms for ours and 12 ms for theirs this is 1.20; anything under 1.0 counts as a
        // failure.
        const double ratio = theirs / ours;
        const bool ok = ratio >= 1.0;
        if (!ok) ++failures;
        std::printf("ParseCertificate, level %d      %6.2f x  (at least 1.0)%s\n", level, ratio,
                    ok ? "" : "  BELOW");
    }
    UninitCommonLibrary();
    return failures == 0 ? 0 : 1;
}
