#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support/AnsiText.h"

namespace {

// The numbers in the package's messages (entry numbers, Windows error codes, version parts) read
// as the standard library writes them.
TEST(DecimalText, WritesNumbersAsTheStandardLibraryDoes) {
    const long long values[] = {0, 7, -7, 105, 4294967295LL, 65535, -2147483648LL, LLONG_MAX, LLONG_MIN};
    for (const long long value : values) {
        EXPECT_EQ(DecimalText(value), std::to_wstring(value)) << value;
    }
    EXPECT_EQ(DecimalText(1040), L"1040");
    EXPECT_EQ(DecimalText(-1), L"-1");
}

}  // namespace
