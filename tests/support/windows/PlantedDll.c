/*
    Stands in for a DLL that someone put beside a program, under the name of one that the
    program uses. Once loaded it leaves "<its own file name>.loaded" beside itself, so that a
    test sees which copies ran. It exports nothing: a program that loads it fails soon after.
*/

#include <windows.h>

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void) reserved;

    if (reason == DLL_PROCESS_ATTACH)
    {
        static const WCHAR suffix[] = L".loaded";
        WCHAR marker[MAX_PATH + sizeof (suffix) / sizeof (WCHAR)];
        const DWORD length = GetModuleFileNameW (instance, marker, MAX_PATH);

        if (length > 0 && length < MAX_PATH)
        {
            lstrcpyW (marker + length, suffix);
            const HANDLE file = CreateFileW (marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);

            if (file != INVALID_HANDLE_VALUE)
                CloseHandle (file);
        }
    }

    return TRUE;
}
