#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include "EncodingType.h"
#include "ErrorException.h"
#include "TypedDataWrapper/SqlCDataPool.h"

using namespace Corvo::Support;

TEST(SqlCDataPoolTest, ReusesInReverseOrderAndRetypes)
{
    SqlCTypeMetadataFactory factory(ENC_UTF8);
    SqlCDataPool pool(&factory);
    auto first = pool.Acquire(SQL_C_SLONG);
    auto second = pool.Acquire(SQL_C_SLONG);
    SqlCData* firstRaw = first.get();
    SqlCData* secondRaw = second.get();
    first->m_isNull = true;
    first->GetMetadata()->m_bufferLength = 99;
    pool.Release(first);
    pool.Release(second);
    EXPECT_EQ(nullptr, first);
    EXPECT_EQ(2u, pool.GetFreeCount());

    auto again = pool.Acquire(-8); // SQL_C_WCHAR
    EXPECT_EQ(secondRaw, again.get());
    EXPECT_EQ(TDW_C_WCHAR, again->GetMetadata()->GetTDWType());
    auto same = pool.Acquire(4); // SQL_C_SLONG again: its metadata is reset, its state cleared
    EXPECT_EQ(firstRaw, same.get());
    EXPECT_FALSE(same->m_isNull);
    EXPECT_EQ(TDW_C_SLONG, same->GetMetadata()->GetTDWType());
    EXPECT_EQ(0u, pool.GetFreeCount());
    // An unknown C type fails and the value taken for it is not put back.
    pool.Release(same);
    EXPECT_THROW(pool.Acquire(3), ErrorException);
    EXPECT_EQ(0u, pool.GetFreeCount());
}
