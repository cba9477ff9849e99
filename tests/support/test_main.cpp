// The main of every suite. Beside doctest's own run it makes a crash end the
// program at once: a fault on any thread, a window procedure's included, and an
// exception that reaches std::terminate print one line naming the test case and
// the fault, and the program ends with a failing exit code instead of waiting
// in the system's crash dialog.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest.h>

#include <windows.h>

#include <cstdio>
#include <exception>

namespace {

// Written by the listener on the test's thread, read by the crash handlers on
// whichever thread faults: a fixed buffer, so that reading it allocates nothing.
char g_currentTest[512] = "(before the first test case)";

void RememberTest(const char* name) {
    const char* text = name ? name : "";
    size_t i = 0;
    for (; text[i] && i + 1 < sizeof(g_currentTest); ++i)
        g_currentTest[i] = text[i];
    g_currentTest[i] = '\0';
}

// Written past the streams' buffers, so that nothing waits in them when the
// process ends.
void WriteTo(DWORD which, const char* line) {
    HANDLE out = GetStdHandle(which);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(out, line, static_cast<DWORD>(lstrlenA(line)), &written, nullptr);
    FlushFileBuffers(out);
}

// Both standard handles: CTest shows either.
void WriteLine(const char* line) {
    WriteTo(STD_OUTPUT_HANDLE, line);
    WriteTo(STD_ERROR_HANDLE, line);
}

struct ExceptionName {
    DWORD code;
    const char* name;
};

constexpr ExceptionName kExceptionNames[] = {
    {EXCEPTION_ACCESS_VIOLATION, "access violation"},
    {EXCEPTION_STACK_OVERFLOW, "stack overflow"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "illegal instruction"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "integer division by zero"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "array bounds exceeded"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "misaligned data"},
    {EXCEPTION_IN_PAGE_ERROR, "page could not be read"},
    {EXCEPTION_PRIV_INSTRUCTION, "privileged instruction"},
    {EXCEPTION_BREAKPOINT, "breakpoint"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "non-continuable exception"},
    {0xC0000409, "stack buffer overrun"},
};

const char* NameOf(DWORD code) {
    for (const auto& row : kExceptionNames) {
        if (row.code == code) return row.name;
    }
    return "unhandled exception";
}

[[noreturn]] void EndWithCrash(const char* fault, DWORD code, const void* address) {
    char line[1024];
    std::snprintf(line, sizeof(line),
                  "\nCRASH in test case \"%s\": %s (code 0x%08lX) at address %p on thread %lu\n",
                  g_currentTest, fault, static_cast<unsigned long>(code), address,
                  static_cast<unsigned long>(GetCurrentThreadId()));
    WriteLine(line);
    TerminateProcess(GetCurrentProcess(), code ? code : 3);
    ExitProcess(code ? code : 3);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info ? info->ExceptionRecord : nullptr;
    const DWORD code = record ? record->ExceptionCode : 0;
    EndWithCrash(NameOf(code), code, record ? record->ExceptionAddress : nullptr);
}

void OnTerminate() {
    EndWithCrash("std::terminate (an exception left a function that can't throw it)", 3, nullptr);
}

// Keeps the name of the running test case for the crash handlers.
struct CurrentTestListener : doctest::IReporter {
    explicit CurrentTestListener(const doctest::ContextOptions&) {}
    void report_query(const doctest::QueryData&) override {}
    void test_run_start() override {}
    void test_run_end(const doctest::TestRunStats&) override {}
    // Each case's name goes out as it starts, so that a run ended from outside
    // (CTest's time limit) shows which case it was in.
    void test_case_start(const doctest::TestCaseData& data) override {
        RememberTest(data.m_name);
        char line[600];
        std::snprintf(line, sizeof(line), "[case] %s\n", g_currentTest);
        WriteTo(STD_OUTPUT_HANDLE, line);
    }
    void test_case_reenter(const doctest::TestCaseData&) override {}
    void test_case_end(const doctest::CurrentTestCaseStats&) override {}
    void test_case_exception(const doctest::TestCaseException&) override {}
    void subcase_start(const doctest::SubcaseSignature&) override {}
    void subcase_end() override {}
    void log_assert(const doctest::AssertData&) override {}
    void log_message(const doctest::MessageData&) override {}
    void test_case_skipped(const doctest::TestCaseData&) override {}
};

}  // namespace

DOCTEST_REGISTER_LISTENER("current_test", 1, CurrentTestListener);

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(OnUnhandledException);
    std::set_terminate(OnTerminate);
    doctest::Context context(argc, argv);
    return context.run();
}
