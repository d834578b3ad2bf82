// CString::Format: short texts formatted once on the stack, longer ones in full.
#include <gtest/gtest.h>

#include <string>

#include "mfc/mfc.h"

namespace {

TEST(CStringFormat, FormatsTextsOfEveryLengthWhole) {
    for (const std::size_t length : {0u, 1u, 126u, 127u, 128u, 129u, 1000u}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'x');
        CString formatted;
        formatted.Format("%s", text.c_str());
        EXPECT_EQ(std::string(static_cast<LPCSTR>(formatted)), text);
        formatted.Format("%s|%u", text.c_str(), 4294967295u);
        EXPECT_EQ(std::string(static_cast<LPCSTR>(formatted)), text + "|4294967295");
    }
    CString figure;
    figure.Format("%d", -2147483647 - 1);
    EXPECT_EQ(std::string(static_cast<LPCSTR>(figure)), "-2147483648");
}

}  // namespace
