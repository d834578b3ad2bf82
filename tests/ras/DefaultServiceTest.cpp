/*
 * Runs a table of settings through ChooseDefaultService and checks both the kind chosen and the
 * complaint: absent or known values must leave it empty, while others must fall back to
 * NoConnections and explain why.
 */
#include <gtest/gtest.h>

#include "ras/DefaultService.h"

namespace {

using ras::DefaultServiceKind;

TEST(DefaultService, FollowsTheSetting) {
    struct Case {
        const char* setting;
        DefaultServiceKind expected;
        bool complains;
    };
    // Matching is exact, so a change of case or the trailing space in "none " makes a known name
    // unknown.
    const Case cases[] = {
        {nullptr, DefaultServiceKind::Pppd, false},
        {"", DefaultServiceKind::Pppd, false},
        {"pppd", DefaultServiceKind::Pppd, false},
        {"simulated", DefaultServiceKind::SimulatedLine, false},
        {"none", DefaultServiceKind::NoConnections, false},
        {"Simulated", DefaultServiceKind::NoConnections, true},
        {"PPPD", DefaultServiceKind::NoConnections, true},
        {"modem", DefaultServiceKind::NoConnections, true},
        {"none ", DefaultServiceKind::NoConnections, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        const auto choice = ras::ChooseDefaultService(c.setting);
        EXPECT_EQ(choice.kind, c.expected);
        // A null setting needs complains to be false: past this branch c.setting is appended to a
        // std::string, which is undefined for null.
        if (!c.complains) {
            EXPECT_TRUE(choice.complaint.empty()) << choice.complaint;
            continue;
        }
        // The user learns what was wrong and what would have been right.
        EXPECT_NE(choice.complaint.find(std::string("\"") + c.setting + "\""), std::string::npos) << choice.complaint;
        for (const char* known : {"pppd", "simulated", "none"})
            EXPECT_NE(choice.complaint.find(known), std::string::npos) << choice.complaint;
    }
}

}  // namespace
