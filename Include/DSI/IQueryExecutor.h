// The executor of one prepared SQL text: the number of parameters, their description and pushed
// data, the execution with sets of parameter values, cancelling, and the results.
#pragma once

#include <cstdint>
#include <memory>

#include "IDiagnosticSink.h"
#include "IParameters.h"
#include "IResults.h"

namespace Corvo::DSI {
// A forward iterator over the results of one execution: the first NextResult returns the current
// result without moving, each later one moves first.
class DSIResultsIterator
{
public:
    // Walks in_results without owning it.
    explicit DSIResultsIterator(IResults* in_results) : m_results(in_results), m_ownsResults(false) {}
    // Owns in_results and deletes it with the iterator.
    explicit DSIResultsIterator(std::unique_ptr<IResults> in_results)
        : m_results(in_results.release()), m_ownsResults(true)
    {}
    DSIResultsIterator(const DSIResultsIterator&) = delete;
    DSIResultsIterator& operator=(const DSIResultsIterator&) = delete;
    virtual ~DSIResultsIterator();

    // False without results.
    virtual bool GetResultCount(uint64_t& out_count);
    virtual bool GetCurrentAttachment(void*& out_attachment);
    // Null at the end; the result stays the results list's.
    virtual IResult* NextResult();

private:
    IResults* m_results;
    bool m_ownsResults;
    bool m_isStarted = false;
};

// How pushed parameter data reaches the executor (GetDataPushMode).
enum DataPushMode : int32_t
{
    // All pushed data is given before Execute and closed with FinalizePushedParamData.
    DATA_PUSH_BEFORE_EXECUTE = 0,
    // The executor asks for pushed data during Execute through GetNextPushedParamRequested.
    DATA_PUSH_DURING_EXECUTE = 1,
};

class IQueryExecutor
{
public:
    virtual ~IQueryExecutor() = default;

    // Asks a running execution to stop.
    virtual void CancelExecute() = 0;
    virtual void ClearCancel() = 0;
    // The columns of the current result when it is a result set, else null; not owned.
    virtual IColumns* GetPrepareMetadata();
    // The driver registers and describes its parameters.
    virtual void PopulateParameters(IParameterRegistrar* in_registrar) = 0;
    // Lets the driver fetch parameter descriptions the application changed; nothing here.
    virtual void ReservedSlot5(IParameterUpdater* in_updater) {}
    // One chunk of pushed data of a parameter of the one-based parameter set.
    virtual void PushParamData(uint64_t in_parameterSet, IParameterSource* in_source) = 0;
    virtual void FinalizePushedParamData() = 0;
    // The iterators and the status set may be null for a query without parameters.
    virtual void Execute(IDiagnosticSink* in_listener, IParameterSetIter* in_inputs, IParameterSetIter* in_outputs,
                         IParameterSetStatusSet* io_statuses) = 0;
    // A new iterator over GetResults that does not own it, and out_flag 0.
    virtual void GetResultsIterator(std::unique_ptr<DSIResultsIterator>& out_iterator, int32_t& out_flag);
    // The executor's results, owned by it. Every executor supplies it.
    virtual IResults* GetResults();
    virtual uint16_t GetNumParams() = 0;
    virtual int32_t GetDataPushMode() { return DATA_PUSH_BEFORE_EXECUTE; }
    // Which parameter the executor wants pushed next; executors of push mode 1 override it.
    virtual bool GetNextPushedParamRequested(uint64_t& out_parameterSet, uint16_t& out_parameter);
    // The application closed the cursor or the results; nothing here.
    virtual void ReservedSlot14() {}
};
} // namespace Corvo::DSI
