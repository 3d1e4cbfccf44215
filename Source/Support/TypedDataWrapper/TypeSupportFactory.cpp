/*
 * Each Create method returns a new object of one support type, made with std::make_unique and
 * owned by the caller. Only the type metadata factory takes arguments: the character and
 * wide-character encodings. Its overload without arguments reads both from corvo_wstring and
 * forwards to the two-argument form, so both overloads build the factory the same way.
 */
#include "TypedDataWrapper/TypeSupportFactory.h"

#include "corvo_wstring.h"

namespace Corvo::Support {
std::unique_ptr<SqlConverterFactory> TypeSupportFactory::CreateSqlConverterFactory()
{
    return std::make_unique<SqlConverterFactory>();
}

std::unique_ptr<SqlDataFactory> TypeSupportFactory::CreateSqlDataFactory()
{
    return std::make_unique<SqlDataFactory>();
}

std::unique_ptr<SqlDataTypeUtilities> TypeSupportFactory::CreateSqlDataTypeUtilities()
{
    return std::make_unique<SqlDataTypeUtilities>();
}

// The two encodings go to the factory's constructor unchanged.
std::unique_ptr<SqlTypeMetadataFactory> TypeSupportFactory::CreateSqlTypeMetadataFactory(int32_t in_charEncoding,
                                                                                         int32_t in_wcharEncoding)
{
    return std::make_unique<SqlTypeMetadataFactory>(in_charEncoding, in_wcharEncoding);
}

// The encodings are read on each call, so a factory created after the application or database
// encoding changes gets the new values.
std::unique_ptr<SqlTypeMetadataFactory> TypeSupportFactory::CreateSqlTypeMetadataFactory()
{
    return CreateSqlTypeMetadataFactory(corvo_wstring::GetAppCharEncoding(), corvo_wstring::GetDatabaseWCharEncoding());
}

std::unique_ptr<SqlCDataTypeUtilities> TypeSupportFactory::CreateSqlCDataTypeUtilities()
{
    return std::make_unique<SqlCDataTypeUtilities>();
}

std::unique_ptr<SqlCTypeMetadataFactory> TypeSupportFactory::CreateSqlCTypeMetadataFactory()
{
    return std::make_unique<SqlCTypeMetadataFactory>();
}
} // namespace Corvo::Support
