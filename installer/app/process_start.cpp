// The executable's entry. Before the run-time library starts, and so before
// any static object is made or any library is loaded on demand, the library
// search is kept to the system folder: the executable runs as administrator
// from wherever it was saved, and a library of a system name planted beside
// it must never be loaded.

#include "platform/system_library.h"

extern "C" int WinMainCRTStartup();

extern "C" int TqProcessStart() {
    RestrictLibrarySearchToSystem();
    return WinMainCRTStartup();
}
