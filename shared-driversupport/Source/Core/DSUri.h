// A URL split into scheme, authority, path, query and fragment, as the proxy settings use it. The
// parser works on bytes: no percent-decoding, no case folding, no trimming. A bracketed IPv6
// literal is one host, brackets included (as libcurl's URL API writes it), checked by that API.
#pragma once

#include "ErrorException.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Corvo::DriverSupport {
// An error that carries an English text and can raise itself as a diagnostic.
class ITranslatableException
{
public:
    virtual ~ITranslatableException() = default;
    // Throws the error as an ErrorException with its message key.
    [[noreturn]] virtual void RaiseTranslated() const = 0;
    virtual std::string GetMessageText() const = 0;
};

class AbstractTranslatableException : public std::runtime_error, public ITranslatableException
{
public:
    AbstractTranslatableException() : std::runtime_error("") {}
    // The standard text, else the message text; built once and kept.
    const char* what() const noexcept override;

private:
    mutable std::string m_what;
    mutable bool m_hasWhat = false;
};

class Uri
{
public:
    enum Scheme : std::int32_t
    {
        SCHEME_NONE = 0,
        SCHEME_HTTP = 1,
        SCHEME_HTTPS = 2,
        SCHEME_SOCKS5 = 3
    };

    struct UserInfo
    {
        std::string m_userName;
        std::string m_password;
        bool operator==(const UserInfo&) const = default;
    };

    class Authority
    {
    public:
        Authority() = default;
        Authority(std::string in_host, std::uint32_t in_port) : m_host(std::move(in_host)), m_port(in_port) {}
        Authority(std::string in_host, std::uint32_t in_port, UserInfo in_userInfo)
            : m_host(std::move(in_host)), m_port(in_port), m_userInfo(std::move(in_userInfo))
        {}
        Authority(std::string in_host, UserInfo in_userInfo)
            : m_host(std::move(in_host)), m_userInfo(std::move(in_userInfo))
        {}

        const std::string& GetHost() const { return m_host; }
        std::uint32_t GetPort() const { return m_port; }
        const std::string& GetUserName() const { return m_userInfo.m_userName; }
        const std::string& GetPassword() const { return m_userInfo.m_password; }
        void SetHost(const std::string& in_host) { m_host = in_host; }
        void SetPort(std::uint32_t in_port) { m_port = in_port; }
        void SetUserName(const std::string& in_name) { m_userInfo.m_userName = in_name; }
        void SetPassword(const std::string& in_password) { m_userInfo.m_password = in_password; }
        void SetUserInfo(const UserInfo& in_userInfo) { m_userInfo = in_userInfo; }

        std::string ToString(bool in_includeUserInfo) const;
        bool operator==(const Authority&) const = default;

    private:
        std::string m_host;
        std::uint32_t m_port = 0;
        UserInfo m_userInfo;
    };

    class QueryList : public std::vector<std::pair<std::string, std::string>>
    {
    public:
        void Remove(const std::string& in_key, const std::string& in_value);
        void Remove(const std::string& in_key);
        std::string ToString() const;
    };

    class ParseException : public AbstractTranslatableException
    {
    public:
        ParseException(std::string in_uri, std::string in_reason);
        ParseException(const ParseException& in_other);
        ParseException& operator=(const ParseException& in_other);
        [[noreturn]] void RaiseTranslated() const override;
        std::string GetMessageText() const override;
        const std::string& GetUri() const { return m_uri; }
        const std::string& GetReason() const { return m_reason; }

    private:
        std::string m_uri;
        std::string m_reason;
    };

    class UnsupportedSchemeError : public AbstractTranslatableException
    {
    public:
        explicit UnsupportedSchemeError(std::string in_scheme);
        UnsupportedSchemeError(const UnsupportedSchemeError& in_other);
        UnsupportedSchemeError& operator=(const UnsupportedSchemeError& in_other);
        [[noreturn]] void RaiseTranslated() const override;
        std::string GetMessageText() const override;
        const std::string& GetScheme() const { return m_scheme; }

    private:
        std::string m_scheme;
    };

    Uri() = default;
    static Uri Parse(const std::string& in_text);

    Scheme GetScheme() const { return m_scheme; }
    void SetScheme(Scheme in_scheme) { m_scheme = in_scheme; }
    // The part before the first colon (or the whole text) names the scheme.
    void SetScheme(const std::string& in_text);
    static std::string GetSchemeName(Scheme in_scheme);
    // The scheme a written name stands for, or none.
    static std::optional<Scheme> FindScheme(const std::string& in_name);

    const Authority& GetAuthority() const { return m_authority; }
    void SetAuthority(const Authority& in_authority) { m_authority = in_authority; }

    const std::string& GetPath() const { return m_path; }
    void SetPath(const std::string& in_path);

    const QueryList& GetQuery() const { return m_query; }
    void SetQuery(const QueryList& in_query) { m_query = in_query; }
    void AddQueryParameter(const std::string& in_key, const std::string& in_value);
    void ClearQuery() { m_query.clear(); }

    const std::string& GetFragment() const { return m_fragment; }
    void SetFragment(const std::string& in_fragment);

    std::string ToString(bool in_includeUserInfo) const;

    // The fragment takes no part.
    bool operator==(const Uri& in_other) const;

    // The steps of the parser over the working text; each returns where parsing goes on.
    std::optional<std::size_t> ParseScheme(const std::string& in_original, std::string& io_text);
    std::optional<std::size_t> ParseAuthority(const std::string& in_original, const std::string& in_text,
                                              std::size_t in_position);

private:
    std::optional<std::size_t> ParsePath(const std::string& in_text, std::size_t in_position);
    std::optional<std::size_t> ParseQuery(const std::string& in_original, const std::string& in_text,
                                          std::size_t in_position);

    Scheme m_scheme = SCHEME_HTTPS;
    Authority m_authority;
    std::string m_path;
    QueryList m_query;
    std::string m_fragment;
};
} // namespace Corvo::DriverSupport
