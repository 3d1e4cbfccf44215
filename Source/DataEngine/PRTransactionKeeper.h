// Trino ends a query early only by cancelling it, and a cancelled query aborts the transaction it
// runs in. The connection decides how a query of the application's transaction that is not read
// to its end is left, so that closing a cursor never ends the application's transaction.
#pragma once

#include <string>

#include "RESTInterrupt.h"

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
    // answer is matched by one QueryEnded. While a transaction is being begun again
    // (CANCEL_AND_RENEW) it waits for the new one; in_interrupt (a cancel, a deadline) ends that
    // wait by throwing.
    virtual std::string QueryStarting(const RESTInterrupt& in_interrupt) = 0;
    virtual void QueryEnded(const std::string& in_transactionId) = 0;

    // How to leave a query of in_transactionId that has pages left (before its QueryEnded).
    // CANCEL_AND_RENEW holds the queries that start from then on until RenewTransaction ends, so
    // that none runs in the transaction being rolled back.
    virtual PRQueryEnding ChooseEnding(const std::string& in_transactionId) = 0;

    // After the cancel chosen by CANCEL_AND_RENEW, always, and it lets the held queries go. Never
    // throws: a transaction that cannot be begun again stays the ended one, which the server
    // refuses until the application ends it.
    virtual void RenewTransaction(const std::string& in_transactionId) noexcept = 0;
};

} // namespace Corvo::Presto
