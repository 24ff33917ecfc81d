#include <gtest/gtest.h>

#include <engine/ProductVersion.h>

// Each part is a number: as text, "1.10" would sort before "1.9".
TEST (ProductVersion, ComparesPartByPartAsNumbers)
{
    struct Case
    {
        const char* first;
        const char* second;
        int order;      // -1: the first is older, 0: the same version
    };

    const auto sign = [] (int n) { return (n > 0) - (n < 0); };

    for (const auto& c : { Case { "1.9.0", "1.10.0", -1 },
                           Case { "1.9.9", "1.10", -1 },
                           Case { "1.0.0", "1.0.0.1", -1 },
                           Case { "1.1", "1.1.0", 0 } })
    {
        EXPECT_EQ (sign (ProductVersion::compare (c.first, c.second)), c.order) << c.first << " against " << c.second;
        EXPECT_EQ (sign (ProductVersion::compare (c.second, c.first)), -c.order) << c.second << " against " << c.first;
    }
}
