// A slim reader-writer lock with its scoped guards, and fresh 16-byte identifiers.
#pragma once

#include <cstdint>
#include <shared_mutex>

namespace Corvo::Support {
// Any number of shared holders, or one exclusive holder; not recursive.
class ReadWriteLock
{
public:
    ReadWriteLock() = default;
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

private:
    friend class ExclusiveLockGuard;
    friend class SharedLockGuard;
    std::shared_mutex m_lock;
};

class ExclusiveLockGuard
{
public:
    explicit ExclusiveLockGuard(ReadWriteLock& io_lock) : m_lock(io_lock.m_lock) { m_lock.lock(); }
    ~ExclusiveLockGuard() { m_lock.unlock(); }
    ExclusiveLockGuard(const ExclusiveLockGuard&) = delete;
    ExclusiveLockGuard& operator=(const ExclusiveLockGuard&) = delete;

private:
    std::shared_mutex& m_lock;
};

class SharedLockGuard
{
public:
    explicit SharedLockGuard(ReadWriteLock& io_lock) : m_lock(io_lock.m_lock) { m_lock.lock_shared(); }
    ~SharedLockGuard() { m_lock.unlock_shared(); }
    SharedLockGuard(const SharedLockGuard&) = delete;
    SharedLockGuard& operator=(const SharedLockGuard&) = delete;

private:
    std::shared_mutex& m_lock;
};

// A new random (version 4) UUID; 0 when it came from the cryptographic generator, 1 when only a
// process-unique fallback could be made. The 16 bytes are written either way.
int32_t CreateSequentialUuid(uint8_t (&out_uuid)[16]);
} // namespace Corvo::Support
