// The base of a concrete driver: the driver properties with their defaults, the driver log made
// on first use, and defaults for every operation but CreateEnvironment.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "CriticalSection.h"
#include "DSIDriverProperties.h"
#include "IDriver.h"
#include "TypeDescriptor.h"
#include "TypedDataWrapper/TDWGuid.h"

namespace Corvo::DSI {
class DSIDriver : public IDriver
{
public:
    DSIDriver();
    ~DSIDriver() override;

    // The five conversion settings: the driver property equals the uint32 1.
    bool KeepNumStringLeadingZero() const override;
    bool TruncateNumStringZero() const override;
    bool PadLeadingIntervalField() const override;
    bool KeepTimestampStringFractionZero() const override;
    bool KeepTimeStringFractionZero() const override;

    std::unique_ptr<IEnvironment> CreateEnvironment() override = 0;
    // "driver.log" behind the log-file prefix.
    Support::ILogger* GetDriverLog() override;
    Support::ThreadPool::ThreadCallback GetThreadCallback() override { return nullptr; }
    void* GetModuleHandle() override { return m_moduleHandle; }
    Support::SharedPtr<Support::IMessageSource> GetMessageSource() override;
    Support::AttributeData* GetProperty(int32_t in_key) override;
    bool IsCleanedUp() override { return m_isCleanedUp; }
    void CleanUp() override { m_isCleanedUp = true; }
    void SetModuleHandle(void* in_moduleHandle) override;
    std::unique_ptr<Support::TypeSupportFactory> CreateTypeSupportFactory() override;
    std::unique_ptr<Support::ICredentialFactory> CreateCredentialFactory() override;
    const Support::corvo_wstring& GetDriverDirectory() override { return m_driverDirectory; }
    std::unique_ptr<ODBCSemantics> CreateODBCSemantics() override;
    std::unique_ptr<DriverInformation> CreateDriverInformation() override;

    // Stores or replaces a property (taking ownership).
    void SetProperty(int32_t in_key, Support::AttributeData* in_value);
    // DSI_DRIVER_DRIVER_VER as "%02d.%02d.%04d".
    void SetDefaultDriverVersion(int32_t in_major, int32_t in_minor, int32_t in_build);

    // "<user>_<pid>_" while the setting UseLogPrefix is on, else empty; the driver-support loggers
    // put it in front of their own log file names too.
    static std::string GetLogFilePrefix();
    static void SetLogFilePrefix(const std::string& in_prefix);

    // True when the executable's file name ends in one of the known client names (ignoring case).
    static bool IsKnownClientExecutable(const std::string& in_executablePath);

private:
    void SetDefaultProperties();
    bool IsUInt32One(int32_t in_key) const;

    std::unique_ptr<Support::ILogger> m_driverLog;
    Support::SharedPtr<Support::IMessageSource> m_messageSource;
    void* m_moduleHandle = nullptr;
    std::map<int32_t, std::unique_ptr<Support::AttributeData>> m_properties;
    Support::CriticalSection m_mutex;
    bool m_isCleanedUp = false;
    Support::corvo_wstring m_driverDirectory;
};

// A description of a driver for other front ends; nothing in this system creates one.
class DriverInformation
{
public:
    explicit DriverInformation(IDriver* in_driver) : m_driver(in_driver) {}
    virtual ~DriverInformation() = default;
    // All zeros.
    virtual const Support::TDWGuid& GetDriverGuid();
    virtual Support::corvo_wstring GetDriverVersion();
    virtual const Support::corvo_wstring& GetFirstString();
    virtual const Support::corvo_wstring& GetSecondString();
    virtual IDriver* GetDriver() { return m_driver; }
    virtual TypeDescriptor GetTypeDescriptor(int16_t in_sqlType);
    virtual bool IsStandardTypeProvider() { return true; }

private:
    IDriver* m_driver;
};
} // namespace Corvo::DSI
