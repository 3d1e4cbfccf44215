// The ordered results of one execution with a cursor over them, and the base list drivers fill.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "IResult.h"

namespace Corvo::DSI {
class IResults
{
public:
    virtual ~IResults() = default;
    // Stays the list's; null past the end.
    virtual IResult* GetCurrentResult() = 0;
    // The opaque object attached to the current result; false when there is none.
    virtual bool GetCurrentAttachment(void*& out_attachment) { return false; }
    virtual uint16_t GetResultCount() = 0;
    // False when no result follows (the list then stands past its end).
    virtual bool MoveToNextResult() = 0;
    virtual void Reset() = 0;
};

class DSIResults : public IResults
{
public:
    struct Record
    {
        std::unique_ptr<IResult> m_result;
        void* m_attachment = nullptr;
    };

    DSIResults() = default;
    explicit DSIResults(size_t in_capacity) { m_results.reserve(in_capacity); }
    // Takes every result.
    explicit DSIResults(const std::vector<IResult*>& in_results);
    explicit DSIResults(std::vector<Record>&& io_records);
    ~DSIResults() override = default;

    IResult* GetCurrentResult() override;
    bool GetCurrentAttachment(void*& out_attachment) override;
    uint16_t GetResultCount() override { return static_cast<uint16_t>(m_results.size()); }
    bool MoveToNextResult() override;
    void Reset() override { m_current = 0; }

    void AddResult(IResult* in_result);
    void AddResult(std::unique_ptr<IResult> in_result, void* in_attachment = nullptr);
    void AddResults(const std::vector<IResult*>& in_results);
    void RemoveAllResults();
    // Destroys every result after the first in_count ones.
    void KeepFirstResults(size_t in_count);

private:
    std::vector<Record> m_results;
    uint64_t m_current = 0;
};
} // namespace Corvo::DSI
