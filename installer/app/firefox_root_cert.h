#pragma once
// Firefox keeps its own certificate databases in each profile: the package's
// root certificate goes into the first profile's databases with the certutil
// tool the package carries. Also the browser test of the start-up.

#include <windows.h>

#include <string>

#include "platform/result_codes.h"

// Adds the root certificate of the CertToReg folder to the first Firefox
// profile of the current user, with the certutil.exe of that folder. TRUE when
// there is no profile list or the tool runs were made; FALSE for a null folder,
// a folder that cannot be made current, or a profile that cannot be found. The
// current folder is the given one during the step and restored afterwards.
BOOL ImportFirefoxRootCert(const wchar_t* certToRegFolder);

// The first profile's folder ("Profile0", "Path" of profiles.ini; a relative
// path is taken below the Firefox folder, an absolute one as it stands) into
// out (capacity in characters, callers pass an empty buffer). TRUE with out
// untouched when there is no profile list; FALSE when the list names no profile
// or the folder is missing.
BOOL FindFirefoxProfile(wchar_t* out, DWORD capacity, BOOL* hasCert9);

// Replaces the certificate stored under the nickname in the profile's old-format
// (sql FALSE) or sql-format database with certFile (relative to the current
// folder), using the certutil.exe of the current folder, started by its full
// path. The profile reaches the tool as one argument whatever it holds. TRUE
// when the final listing shows the nickname.
BOOL RunCertutil(const char* certFile, const char* profile, BOOL sql);

// Starts the command line hidden and waits for its end: 1 when it ran, 2 when it
// could not be started. The command line's first word names the program. The
// program runs with the user's ordinary rights, not the administrator's: what
// it reads from the profile cannot get code run elevated.
int RunHiddenAndWait(const char* commandLine);

// Starts it hidden, with ordinary rights as above, with standard output and
// error joined into a pipe and reads all of it while it runs: 1 with the
// output, 2 on failure.
int RunHiddenCaptureOutput(const char* commandLine, std::string& out);

// The command-line form of one argument: quoted, with quotes and the
// backslashes before them escaped (double-byte characters of the ANSI code page
// kept whole), so that the program's argument parser gives
// back exactly the text.
std::string QuoteCommandLineArgument(const std::string& text);

// Appends the bytes up to the first zero byte.
void PipeBytesToText(std::string& out, const char* bytes, DWORD count);

// TRUE when a process whose file name is exactly "firefox.exe" or "chrome.exe" runs.
BOOL IsBrowserRunning();

// Firefox's install folder from the registry, for the 64-bit system's views
// (on64, wow); the last version found wins. size in bytes.
BOOL FindFirefoxInstallDir(wchar_t* out, DWORD size, BOOL on64, BOOL wow);
// The install folder, or the App Paths entry when Firefox's own key is missing;
// FALSE only when neither key exists.
BOOL FindFirefoxPath(wchar_t* out, DWORD size);

// Loads the NSS library from its folder and adds (operation 1), deletes (2) or
// finds (other; *found set) a security module in the configuration folder.
ResultCode RunNssModuleCommand(const wchar_t* nssFolder, const wchar_t* nssLibrary, const char* configFolder,
                               const char* moduleName, const char* moduleLibrary, int operation, BOOL* found);

// Older form of the step: adds the folder's root certificate with its
// certutil.exe and checks the listing.
BOOL ImportRootCertFromFolder(const wchar_t* certToRegFolder, BOOL sql);
BOOL IsFirefoxRootCertListed(const wchar_t* certToRegFolder);
