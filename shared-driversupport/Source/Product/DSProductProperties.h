// The product file beside the driver: an XML document of product properties (leaf elements,
// name and trimmed text), read once per process. It is plain XML, or, when the driver-wide
// setting "ProductFilePassword" is set, sealed with the pass-phrase cipher under that setting
// (DSEncryptionUtils::OpenSSLEncrypt): no key is built into the driver. A file that is missing,
// unreadable, altered or not well-formed leaves the store empty, never partly filled, and the
// reason is kept for the logs.
#pragma once

#include "corvo_wstring.h"

#include <map>
#include <memory>
#include <string>

namespace Corvo::DriverSupport {
struct DSProductPropertyStore
{
    std::map<Corvo::Support::corvo_wstring, Corvo::Support::corvo_wstring> m_properties;
    // Why the file gave no properties; empty when it was read.
    std::string m_problem;
};

class DSProductProperties
{
public:
    // The driver-wide setting that holds the product file's pass phrase.
    static constexpr const char* PASSWORD_SETTING = "ProductFilePassword";

    // The property from the store, or from the process-wide store (loaded from the path on the
    // first call) when none is given; the NULL string when absent.
    static const Corvo::Support::corvo_wstring& GetProductProperty(const Corvo::Support::corvo_wstring& in_path,
                                                                   const Corvo::Support::corvo_wstring& in_name,
                                                                   const DSProductPropertyStore* in_store);
    // Builds the process-wide store once; later calls, whatever their path, change nothing.
    static const DSProductPropertyStore& LoadProductProperties(const Corvo::Support::corvo_wstring& in_path);
    // A store read from the file with the pass phrase given (empty: plain XML), not published.
    static std::unique_ptr<DSProductPropertyStore> CreateProductProperties(const Corvo::Support::corvo_wstring& in_path,
                                                                           const std::string& in_passPhrase);
    // The document: the file's bytes, deciphered when a pass phrase is given. False with the
    // reason when the file cannot be read or does not decipher.
    static bool ReadProductFile(const Corvo::Support::corvo_wstring& in_path, const std::string& in_passPhrase,
                                std::string& out_text, std::string& out_problem);
};
} // namespace Corvo::DriverSupport
