#include "common/proxy/Query.h"

#include <gmock/gmock.h>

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

}  // namespace
}  // namespace tvgate::data
