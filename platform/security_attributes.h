#pragma once
// Security descriptors for objects that every user may reach.

#include <windows.h>

// Fills sd with a DACL that grants GENERIC_ALL to Authenticated Users. The
// ACL comes from the process heap and stays with the descriptor (free it with
// HeapFree after the object is made). 0 or the system's error.
DWORD InitAuthenticatedUsersDescriptor(SECURITY_DESCRIPTOR* sd);

// Fills attrs with a heap descriptor open to everyone (null DACL) and
// inheritable handles, and returns attrs; null when it cannot be made. The
// caller frees attrs->lpSecurityDescriptor with FreeBytes.
SECURITY_ATTRIBUTES* MakeOpenSecurityAttributes(SECURITY_ATTRIBUTES* attrs);
