// What a query executor sees of the parameters of one execution: the sets of values to run with,
// the status of each set, and the sources through which the driver describes and reads its
// parameters. The ODBC layer's query manager implements them.
#pragma once

#include <cstdint>
#include <vector>

namespace Corvo::DSI {
// The parameter-description and data interfaces of the ODBC layer's query manager.
class IParameterRegistrar;
class IParameterSource;
class IParameterUpdater;

enum ParameterSetStatus : int32_t
{
    PARAM_SET_SUCCESS = 0,
    PARAM_SET_SUCCESS_WITH_INFO = 1,
    PARAM_SET_UNUSED = 2,
    PARAM_SET_DIAG_UNAVAILABLE = 3,
    PARAM_SET_ERROR = 4,
};

// Set numbers are one-based.
class IParameterSetStatusSet
{
public:
    virtual ~IParameterSetStatusSet() = default;
    virtual ParameterSetStatus GetStatus(uint64_t in_statusIndex) = 0;
    virtual void SetStatus(uint64_t in_statusIndex, ParameterSetStatus in_status) = 0;
    virtual uint64_t GetStatusCount() = 0;
    virtual bool IsEmpty() = 0;
};

// The parameters of the current set.
class IParameterSet
{
public:
    virtual ~IParameterSet() = default;
    // Cleared and refilled.
    virtual void GetParameters(std::vector<IParameterSource*>& out_parameters) = 0;
    virtual uint16_t GetNumParameters() = 0;
};

class IParameterSetIter
{
public:
    virtual ~IParameterSetIter() = default;
    // Moves to the next set; false at the end.
    virtual bool Next() = 0;
    virtual IParameterSet* GetParameterSet() = 0;
    virtual uint64_t GetCurrentSetNumber() = 0;
    // The application's row (from 1) of the current set, which diagnostics name: set numbers skip
    // the rows the application ignores.
    virtual uint64_t GetCurrentRowNumber() = 0;
    virtual uint64_t GetNumParameterSets() = 0;
    // True when the iterated parameter list is empty: the driver then sends no values.
    virtual bool HasNoParameters() = 0;
};

// One status, "unused" at first; only index 1 exists.
class EmptyParamSetStatusSet : public IParameterSetStatusSet
{
public:
    ParameterSetStatus GetStatus(uint64_t in_statusIndex) override;
    void SetStatus(uint64_t in_statusIndex, ParameterSetStatus in_status) override;
    uint64_t GetStatusCount() override { return 1; }
    bool IsEmpty() override { return false; }

private:
    ParameterSetStatus m_status = PARAM_SET_UNUSED;
};

// Exactly one set without parameters.
class EmptyParameterSetIterator : public IParameterSetIter, private IParameterSet
{
public:
    bool Next() override;
    IParameterSet* GetParameterSet() override { return this; }
    uint64_t GetCurrentSetNumber() override { return 1; }
    uint64_t GetCurrentRowNumber() override { return 1; }
    uint64_t GetNumParameterSets() override { return 1; }
    bool HasNoParameters() override { return true; }

private:
    void GetParameters(std::vector<IParameterSource*>& out_parameters) override { out_parameters.clear(); }
    uint16_t GetNumParameters() override { return 0; }

    bool m_isStarted = false;
};
} // namespace Corvo::DSI
