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
    // A lone number, formatted by a way of its own, as printf would.
    const struct {
        const char* format;
        long long value;
        const char* text;
    } figures[] = {
        {"%d", -2147483647 - 1, "-2147483648"}, {"%d", 2147483647, "2147483647"}, {"%d", 0, "0"},
        {"%d", -1, "-1"},  {"%u", 4294967295u, "4294967295"}, {"%u", 0, "0"}, {"%u", 33600, "33600"},
    };
    for (const auto& f : figures) {
        SCOPED_TRACE(f.text);
        CString figure = "left over";
        if (f.format == std::string("%u")) figure.Format(f.format, static_cast<unsigned>(f.value));
        else figure.Format(f.format, static_cast<int>(f.value));
        EXPECT_EQ(std::string(static_cast<LPCSTR>(figure)), f.text);
    }
    // One number of either kind by either lone format, as printf reads its bits, and in any
    // other format of one number, as printf writes it.
    const struct {
        const char* format;
        bool isSigned;
        long long value;
        const char* text;
    } numbers[] = {
        {"%u", true, -1, "4294967295"},   {"%d", false, 4294967295u, "-1"}, {"%5u", false, 42, "   42"},
        {"%-4d|", true, -7, "-7  |"},     {"%x", false, 48879, "beef"},      {"%u%%", true, 5, "5%"},
        {"%d", false, 2147483648u, "-2147483648"},
    };
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.format);
        CString figure = "left over";
        if (n.isSigned) figure.Format(n.format, static_cast<int>(n.value));
        else figure.Format(n.format, static_cast<unsigned>(n.value));
        EXPECT_EQ(std::string(static_cast<LPCSTR>(figure)), n.text);
    }
}

}  // namespace
