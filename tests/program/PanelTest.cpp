#include <gtest/gtest.h>

#include "Session.h"
#include "res/resource.h"

TEST(Smoke, ShowsNoConnection) {
    Session s;
    s.Start();
    EXPECT_EQ(s.Text(IDC_NAME), "");
    s.Advance(1s);
    EXPECT_EQ(s.Text(IDC_NAME), "Нет подключения");
    EXPECT_TRUE(s.Press(VK_ESCAPE));
    EXPECT_TRUE(s.Finished());
}
