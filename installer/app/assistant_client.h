#pragma once
// The client of the bank's assistant program: asks its COM component whether
// the assistant is installed, for its versions, and to run it.

#include <windows.h>
#include <oaidl.h>

#include <cstddef>

class CAssistantClient {
  public:
    CAssistantClient() = default;
    ~CAssistantClient();
    CAssistantClient(const CAssistantClient&) = delete;
    CAssistantClient& operator=(const CAssistantClient&) = delete;

    // TRUE when the component's dispatch interface is held: made at once when
    // the component is registered, else after registering it from the named
    // library, which is taken from this program's own folder only.
    BOOL Create(const wchar_t* library);
    // Each answers 0, or 1 when there is no component, the method is unknown
    // or the call fails. State: 0 not installed, 1 an update is due, other
    // values installed.
    int IsInstalled(int* state);
    // The version texts, cut to the buffer's size (in characters).
    int GetAssitVer(wchar_t* buffer, size_t size);
    int GetVer(wchar_t* buffer, size_t size);
    int Run(const wchar_t* argument, int* result);
    // Lets go of the component and its library. The pointer belongs to the
    // apartment that made it: callers reset before they end that apartment.
    void Reset();

  private:
    int Invoke(const wchar_t* method, VARIANT* argument, VARIANT* result);
    int GetText(const wchar_t* method, wchar_t* buffer, size_t size);

    HMODULE m_hLibrary = nullptr;
    wchar_t m_szUnused[260] = {};
    IDispatch* m_pDispatch = nullptr;
};

// The component's class id.
extern const CLSID CLSID_AssistantComponent;
constexpr wchar_t kAssistantLibrary[] = L"CorvelAssistComm.dll";

// The one client of the program; constructed empty at start-up.
extern CAssistantClient g_assistantClient;

BOOL AssistCreate(const wchar_t* library);
int AssistIsInstalled(int* state);
int AssistGetAssitVer(wchar_t* buffer, size_t size);
int AssistRun(const wchar_t* argument, int* result);
int AssistGetVer(wchar_t* buffer, size_t size);
void AssistReset();
