// Trino ends a query early only by cancelling it, and a cancelled query aborts the transaction it
// runs in. The connection decides how a query of the application's transaction that is not read
// to its end is left, so that closing a cursor never ends the application's transaction.
#pragma once

#include <string>

namespace Corvo::Presto {

enum class PRQueryEnding
{
    // No open transaction depends on the query.
    CANCEL,
    // The transaction has only read: cancel the query, then roll back and begin it again.
    CANCEL_AND_RENEW,
    // The transaction holds writes (or other queries run in it): read the rest of the pages.
    READ_TO_END,
};

class IPRTransactionKeeper
{
public:
    virtual ~IPRTransactionKeeper() = default;

    // A query is about to be sent: the transaction it runs in, empty when none. Each non-empty
    // answer is matched by one QueryEnded.
    virtual std::string QueryStarting() = 0;
    virtual void QueryEnded(const std::string& in_transactionId) = 0;

    // How to leave a query of in_transactionId that has pages left (before its QueryEnded).
    virtual PRQueryEnding ChooseEnding(const std::string& in_transactionId) = 0;

    // After the cancel chosen by CANCEL_AND_RENEW. Never throws: a transaction that cannot be
    // begun again stays the ended one, which the server refuses until the application ends it.
    virtual void RenewTransaction(const std::string& in_transactionId) noexcept = 0;
};

} // namespace Corvo::Presto
