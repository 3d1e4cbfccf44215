// A private Kerberos set-up for one test: its own krb5.conf, default credentials cache and default
// keytab through KRB5_CONFIG, KRB5CCNAME and KRB5_KTNAME, restored afterwards; the machine's own
// Kerberos files are never read or touched.
#pragma once

#include "Common/TempFolder.h"
#include "KSKrb5API.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

namespace CorvoTest {
// Sets environment variables and puts the old values back when it goes.
class ScopedEnvironment
{
public:
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved)
        {
            if (value)
            {
                ::setenv(name.c_str(), value->c_str(), 1);
            }
            else
            {
                ::unsetenv(name.c_str());
            }
        }
    }

    void Set(const std::string& in_name, const std::string& in_value)
    {
        if (0 == m_saved.count(in_name))
        {
            const char* old = std::getenv(in_name.c_str());
            m_saved[in_name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(in_name.c_str(), in_value.c_str(), 1);
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

class KerberosTestEnvironment
{
public:
    // A realm whose KDC cannot be reached (nothing listens on port 1 of the loopback), unless the
    // test names a krb5.conf of its own.
    explicit KerberosTestEnvironment(const std::string& in_krb5Conf = std::string())
    {
        const std::string conf = !in_krb5Conf.empty() ? in_krb5Conf
                                                      : m_folder.Write("krb5.conf", "[libdefaults]\n"
                                                                                    "  default_realm = EXAMPLE.ORG\n"
                                                                                    "  dns_lookup_kdc = false\n"
                                                                                    "  dns_lookup_realm = false\n"
                                                                                    "  udp_preference_limit = 1\n"
                                                                                    "[realms]\n"
                                                                                    "  EXAMPLE.ORG = {\n"
                                                                                    "    kdc = 127.0.0.1:1\n"
                                                                                    "  }\n");
        m_environment.Set("KRB5_CONFIG", conf);
        m_environment.Set("KRB5CCNAME", DefaultCache());
        m_environment.Set("KRB5_KTNAME", "FILE:" + m_folder.Path() + "missing.keytab");
    }

    std::string DefaultCache() const { return "FILE:" + m_folder.Path() + "default.cc"; }
    const Corvo::Test::TempFolder& Folder() const { return m_folder; }
    ScopedEnvironment& Environment() { return m_environment; }

    // Initialises a cache (the default one unless named) for a principal, with no tickets.
    static void InitializeCache(const std::string& in_principal, const std::string& in_cache = std::string())
    {
        auto& api = Corvo::KerberosSupport::KSKrb5API::GetInstance();
        krb5_context context = nullptr;
        ASSERT_EQ(0, api.krb5_init_context(&context));
        krb5_ccache cache = nullptr;
        krb5_principal principal = nullptr;
        ASSERT_EQ(0, in_cache.empty() ? api.krb5_cc_default(context, &cache)
                                      : api.krb5_cc_resolve(context, in_cache.c_str(), &cache));
        ASSERT_EQ(0, api.krb5_parse_name(context, in_principal.c_str(), &principal));
        EXPECT_EQ(0, api.krb5_cc_initialize(context, cache, principal));
        api.krb5_free_principal(context, principal);
        api.krb5_cc_close(context, cache);
        api.krb5_free_context(context);
    }

    // The principal a cache is initialised for, "" when it has none (or does not exist).
    static std::string CachePrincipal(const std::string& in_cache)
    {
        auto& api = Corvo::KerberosSupport::KSKrb5API::GetInstance();
        krb5_context context = nullptr;
        if (0 != api.krb5_init_context(&context))
        {
            return "";
        }
        std::string result;
        krb5_ccache cache = nullptr;
        krb5_principal principal = nullptr;
        if (0 == api.krb5_cc_resolve(context, in_cache.c_str(), &cache))
        {
            if (0 == api.krb5_cc_get_principal(context, cache, &principal))
            {
                result.assign(principal->data[0].data, principal->data[0].length);
                result += "@" + std::string(principal->realm.data, principal->realm.length);
                api.krb5_free_principal(context, principal);
            }
            api.krb5_cc_close(context, cache);
        }
        api.krb5_free_context(context);
        return result;
    }

private:
    Corvo::Test::TempFolder m_folder;
    ScopedEnvironment m_environment;
};
} // namespace CorvoTest
