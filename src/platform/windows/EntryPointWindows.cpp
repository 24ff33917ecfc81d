#include <windows.h>

extern "C" int WinMainCRTStartup();

/*  The program's entry point (the link names it with -e), ahead of all of the C runtime, its
    static constructors and JUCE included. An installer is started from the Downloads folder,
    where any web page can leave a DLL, and runs as an administrator: from here on a DLL is
    looked for in System32 alone, never in the program's own folder. The program imports only
    Known DLLs, which Windows takes from System32 anyway, and loads every other one later.
*/
extern "C" int startWithSystemDllSearch()
{
    if (! SetDefaultDllDirectories (LOAD_LIBRARY_SEARCH_SYSTEM32))
        ExitProcess (1);

    return WinMainCRTStartup();
}
