#pragma once
// Shell shortcuts (.lnk files). Results as in file_operations.h.

#include "platform/result_codes.h"

// Writes root\subfolder\name(.lnk) pointing at target, with the target's
// folder as working folder, the icon (the target when iconFile is empty) and
// the arguments. The folder is created when missing. Its error, COM's, or the
// save's failure is the result.
ResultCode CreateLinkFile(const wchar_t* root, const wchar_t* subfolder, const wchar_t* name,
                          const wchar_t* target, const wchar_t* iconFile, int iconIndex,
                          const wchar_t* arguments);
ResultCode CreateLinkFileA(const char* root, const char* subfolder, const char* name, const char* target,
                           const char* iconFile, int iconIndex, const char* arguments);

// CreateLinkFile with the special folder csidl as root.
ResultCode CreateSpecialFolderLink(int csidl, const wchar_t* subfolder, const wchar_t* name,
                                   const wchar_t* target, const wchar_t* iconFile, int iconIndex,
                                   const wchar_t* arguments);
ResultCode CreateSpecialFolderLinkA(int csidl, const char* subfolder, const char* name, const char* target,
                                    const char* iconFile, int iconIndex, const char* arguments);

// The path "<special folder>\<subfolder><name>.lnk" (subfolder and name joined
// directly) into out, which holds 260 characters. RC_INVALID_ARG when both
// subfolder and name are empty or the path does not fit.
ResultCode BuildSpecialFolderLinkPath(int csidl, const wchar_t* subfolder, const wchar_t* name, wchar_t* out);
ResultCode BuildSpecialFolderLinkPathA(int csidl, const char* subfolder, const char* name, char* out);
