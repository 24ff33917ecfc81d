// Prints, for each embedded file, its size constant, the FNV-1a hash of its bytes and the
// byte after them, which must be a terminating zero.
#include <CheckResources.h>

#include <cstdint>
#include <cstdio>

namespace
{
    void print (const char* data, int size)
    {
        std::uint64_t hash = 14695981039346656037ull;

        for (int i = 0; i < size; ++i)
            hash = (hash ^ (unsigned char) data[i]) * 1099511628211ull;

        std::printf ("%d %016llx %d\n", size, (unsigned long long) hash, (int) data[size]);
    }
}

int main()
{
    print (CheckResources::first_bin, CheckResources::first_binSize);
    print (CheckResources::oddname2quoted_dat, CheckResources::oddname2quoted_datSize);
    return 0;
}
