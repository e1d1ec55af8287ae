#include "common/proxy/Query.h"

#include <gmock/gmock.h>

#include "common/proxy/DataControlInterface.h"
#include "support/allocations.h"

namespace tvgate::data {
namespace {

TEST(Query, HoldsTheTextOfALargeDocumentOnce) {
    const common::Json order = {{"Id", "1"}, {"zz", std::string(1 << 20, 'a')}};

    const testing_support::allocations made_alone;
    const Value alone(order);
    const auto alone_bytes = made_alone.bytes();

    Value supplement(order);
    const testing_support::allocations made_in_query;
    const Query query{"SELECT order_create($1, $2, $3)", order, std::move(supplement), 7};
    EXPECT_LE(made_in_query.bytes(), alone_bytes + 1024);  // The values' room and the SQL, not a second copy.

    ASSERT_EQ(query.values.size(), 3);
    EXPECT_EQ(query.values[0].text(), alone.text());
    EXPECT_EQ(query.values[1].text(), alone.text());
    EXPECT_EQ(query.values[2].text(), "7");
    EXPECT_EQ(query.values[2].type(), Value::Type::Integer);
}

TEST(OrderProcedures, MoveTheirSupplementIntoTheQuery) {
    using Procedure = Json (DataControlInterface::*)(const Json&, Value, int&);
    const common::Json order = {{"orderid", "A-1"}};
    DataControlInterface db;  // Without a database: each procedure still makes its query, and is refused.
    for (const Procedure procedure :
         {&DataControlInterface::_proc_OrderCreate, &DataControlInterface::_proc_OrderUpdateData,
          &DataControlInterface::_proc_OrderFinalize}) {
        Value supplement(std::string(1 << 20, 'a'));
        int status = 0;
        const testing_support::allocations made;
        (db.*procedure)(order, std::move(supplement), status);
        EXPECT_EQ(status, 500);
        EXPECT_LE(made.bytes(), 64 * 1024);  // The query, the refusal and its log line; not another supplement.
    }
}

}  // namespace
}  // namespace tvgate::data
