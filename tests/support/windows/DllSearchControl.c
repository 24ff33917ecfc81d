/*
    Loads each DLL named on its command line by bare name, the way a program that has not
    limited its DLL search does: the program's own folder comes first. Beside planted DLLs it
    shows that they would run, so a test that finds none of them loaded means something.
    Exit code 0 when every DLL loaded, otherwise 1.
*/

#include <windows.h>

int main (int argc, char** argv)
{
    int failed = 0;

    for (int i = 1; i < argc; ++i)
        if (LoadLibraryA (argv[i]) == NULL)
            failed = 1;

    return failed;
}
