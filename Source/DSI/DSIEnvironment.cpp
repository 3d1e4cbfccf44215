/*
 * Holds environment-handle attributes in a key-to-attribute table guarded by a mutex, seeded with
 * defaults in the constructor. Message source and log come from the parent driver. Connections
 * cannot be made through this class: CreateConnection always throws.
 */
#include "DSIEnvironment.h"

#include "DSIException.h"
#include "IConnection.h"
#include "IDriver.h"
#include "NumberConverter.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

DSIEnvironment::DSIEnvironment(IDriver* in_parentDriver) : m_parentDriver(in_parentDriver)
{
    // The table is still empty, so each of these calls inserts, and the output-NTS rule in
    // SetProperty does not apply to them.
    SetProperty(DSI_ENV_OUTPUT_NTS, AttributeData::MakeNewUInt32AttributeData(1));
    SetProperty(DSI_ENV_MAX_DRIVER_CONNECTIONS, AttributeData::MakeNewUInt16AttributeData(0));
    SetProperty(DSI_ENV_ODBC_VERSION, AttributeData::MakeNewInt32AttributeData(3));
    SetProperty(DSI_ENV_APPLICATION_KEY, AttributeData::MakeNewWStringAttributeData(corvo_wstring(u"")));
    SetProperty(DSI_ENV_PRIVATE_DRIVER_LOCATION, AttributeData::MakeNewWStringAttributeData(corvo_wstring(u"")));
}

DSIEnvironment::~DSIEnvironment() = default;

void DSIEnvironment::GetMessageSource(SharedPtr<IMessageSource>& out_source)
{
    out_source = m_parentDriver->GetMessageSource();
}

std::unique_ptr<IConnection> DSIEnvironment::CreateConnection(ICredentials* in_credentials)
{
    CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"FuncNotSupported")));
}

ILogger* DSIEnvironment::GetEnvironmentLog()
{
    return m_parentDriver->GetDriverLog();
}

// The pointer refers to the table's own copy. It is freed when SetProperty later stores a new
// value for the same key. An unknown key throws, with the key as the message parameter.
AttributeData* DSIEnvironment::GetProperty(int32_t in_key)
{
    CriticalSectionLock lock(m_mutex);
    const auto it = m_properties.find(in_key);
    if (m_properties.end() == it)
    {
        CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"DSIEnvPropNotFound"),
                                 std::vector<corvo_wstring>{NumberConverter::ConvertInt32ToWString(in_key)}));
    }
    return it->second.get();
}

void DSIEnvironment::SetProperty(int32_t in_key, AttributeData* in_value)
{
    // Ownership is taken first, so in_value is freed on every path, including the refused and
    // ignored ones.
    std::unique_ptr<AttributeData> value(in_value);
    CriticalSectionLock lock(m_mutex);
    const auto it = m_properties.find(in_key);
    if (m_properties.end() == it)
    {
        m_properties.emplace(in_key, std::move(value));
        return;
    }
    if (DSI_ENV_OUTPUT_NTS == in_key)
    {
        // Output is always null-terminated: turning it off is refused, any other value changes
        // nothing.
        if (0 == value->GetInt32Value())
        {
            CORVO_THROW(
                ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, DSI_ERROR, corvo_wstring(u"EnvAttrOutputNtsNotSupported")));
        }
        return;
    }
    // The old value for the key is destroyed here, which invalidates pointers handed out earlier
    // by GetProperty.
    it->second = std::move(value);
}
