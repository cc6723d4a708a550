// The outer-join planner on its own: a join graph (which FROM items "(+)" conditions mark, and
// which other items those conditions name) to the order FROM is written in, which items become
// LEFT JOINs, or Oracle's refusal. The rewrite around it is tested on rows in OuterJoinTest.cpp.
#include "platform/core/Exceptions.h"
#include "platform/sqlite/OracleTranslatorPrivate.h"

#include <gtest/gtest.h>

namespace zorva {
namespace {

using oracle::translator::JoinGraph;
using oracle::translator::PlanJoinOrder;

struct PlanCase {
    const char* what;
    std::vector<bool> outer;
    std::vector<std::set<size_t>> deps;
    std::vector<size_t> order; // empty with refused
    std::vector<bool> leftJoin;
    bool refused = false;
};

TEST(JoinPlanner, PlansEachGraphAsOracleJoinsIt)
{
    // clang-format off
    const std::vector<PlanCase> cases = {
        {"no marker: FROM as written",
         {false, false, false}, {{}, {}, {}}, {0, 1, 2}, {false, false, false}},
        {"the outer table first in FROM moves behind what it joins",
         {true, false}, {{1}, {}}, {1, 0}, {true, false}},
        {"an outer table naming no other still follows the inner ones",
         {true, false, false}, {{}, {}, {}}, {1, 2, 0}, {true, false, false}},
        {"a chain C(+) = B, B(+) = A, written C, B, A",
         {true, true, false}, {{1}, {2}, {}}, {2, 1, 0}, {true, true, false}},
        {"two outer tables on one inner keep FROM order",
         {false, true, true}, {{}, {0}, {0}}, {0, 1, 2}, {false, true, true}},
        {"every table marked: the first needing no other is the base",
         {true, true}, {{1}, {}}, {1, 0}, {true, false}},
        {"one table, marked: it is the base",
         {true}, {{}}, {0}, {false}},
        {"nothing in FROM", {}, {}, {}, {}},
        {"two tables outer-joined to each other", {true, true}, {{1}, {0}}, {}, {}, true},
        {"a circle behind an inner table", {false, true, true}, {{}, {2}, {1}}, {}, {}, true},
    };
    // clang-format on
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        const JoinGraph graph{c.outer, c.deps};
        if (c.refused) {
            try {
                PlanJoinOrder(graph);
                ADD_FAILURE() << "planned";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.NativeCode(), 1416);
                EXPECT_NE(std::string(e.what()).find("ORA-01416"), std::string::npos) << e.what();
            }
            continue;
        }
        const auto plan = PlanJoinOrder(graph);
        EXPECT_EQ(plan.order, c.order);
        EXPECT_EQ(plan.leftJoin, c.leftJoin);
    }
}

} // namespace
} // namespace zorva
