// A scripted GSSAPI for the security classes: the entry points are plain functions over one state
// that each test resets; names, credential and context handles are counters, buffers are owned by
// the fake and counted when released.
#pragma once

#include "KSGSSAPIWrapper.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace FakeGss {
// The one shared record of a test's GSSAPI traffic: the first group scripts the next answers, the
// second logs each argument the code under test passed, and the third tracks objects that are
// still live so a test can check that everything was released. A nonzero major status makes the
// matching entry point fail.
struct State
{
    // Scripted answers.
    OM_uint32 importMajor = GSS_S_COMPLETE;
    // Read by both acquire_cred and acquire_cred_from through Acquire; a nonzero value makes
    // either one fail with minor status 9 and leaves the output handle unset.
    OM_uint32 acquireMajor = GSS_S_COMPLETE;
    std::string acquiredPrincipal = "alice@EXAMPLE.ORG"; // the principal of every handle acquired
    OM_uint32 inquireCredMajor = GSS_S_COMPLETE;
    OM_uint32 displayMajor = GSS_S_COMPLETE;
    OM_uint32 initMajor = GSS_S_COMPLETE;
    // When false, init_sec_context never makes a context, so a failing first step leaves *context
    // at GSS_C_NO_CONTEXT; tests use this to tell a failed step that left a context from one that
    // left none.
    bool initMakesContext = true;
    // Copied into the output buffer on every successful init call; when empty, the output buffer
    // is left untouched instead of being filled with zero bytes.
    std::vector<uint8_t> initOutput{0x60, 0x01, 0x02};
    std::vector<OM_uint32> acceptMajors; // one per call; then GSS_S_COMPLETE
    std::vector<uint8_t> acceptOutput;
    std::string clientName = "bob@EXAMPLE.ORG";

    // What the code passed.
    std::vector<std::string> importedNames;
    // Kept apart from the string so a test can check the exact byte count passed, e.g. 11 for a
    // nine-character name with two two-byte UTF-8 characters and no NUL.
    std::vector<std::size_t> importedLengths;
    // True when import_name received GSS_C_NO_OID as the name type.
    std::vector<bool> importedWithoutType;
    int acquireCalls = 0;
    int acquireFromCalls = 0;
    // Every key/value pair from every acquire_cred_from call, in arrival order; it is never
    // cleared except by Reset.
    std::vector<std::pair<std::string, std::string>> credentialStore;
    // Stays -1 until the first acquire call records its usage.
    gss_cred_usage_t lastUsage = -1;
    std::vector<OM_uint32> initFlags;
    std::vector<std::vector<uint8_t>> initInputs; // empty vector: GSS_C_NO_BUFFER
    std::vector<gss_cred_id_t> initCredentials;
    std::vector<std::string> initTargets;
    std::vector<gss_cred_id_t> acceptCredentials;

    // What was made and released.
    std::uintptr_t nextHandle = 0x100;
    // Filled by import_name, inquire_cred and inquire_context, and emptied by release_name;
    // ExpectNothingLeft requires it to be empty at the end.
    std::map<std::uintptr_t, std::string> names;       // live names
    std::map<std::uintptr_t, std::string> credentials; // live credential handles and their principal
    // Only totals are kept for contexts, so a test can compare counts but cannot tell which
    // context was deleted.
    int contextsMade = 0;
    int contextsDeleted = 0;
    int namesReleased = 0;
    int credentialsReleased = 0;
    // Raised by Fill and matched against buffersReleased, which release_buffer raises.
    int buffersAllocated = 0;
    int buffersReleased = 0;
};

// A function-local static built on first use, so every entry point and every test in the process
// shares this one instance.
inline State& S()
{
    static State state;
    return state;
}

// Assigning a new State drops all scripts, records and live maps, and restarts handle numbering at
// 0x100.
inline void Reset()
{
    S() = State();
}

// Casts the current counter to the handle type and then advances it, so handles made within one
// State never repeat and none is zero.
template <typename T>
T NewHandle()
{
    return reinterpret_cast<T>(S().nextHandle++);
}

// Reverses NewHandle's cast so that handles can index the names and credentials maps.
inline std::uintptr_t Key(const void* in_handle)
{
    return reinterpret_cast<std::uintptr_t>(in_handle);
}

// The bytes go into a new[] array that the caller must return through release_buffer, which
// delete[]s it and counts the release; length does not include the extra allocated byte.
inline void Fill(gss_buffer_t out_buffer, const std::string& in_bytes)
{
    out_buffer->length = in_bytes.size();
    out_buffer->value = new char[in_bytes.size() + 1];
    std::memcpy(out_buffer->value, in_bytes.data(), in_bytes.size());
    ++S().buffersAllocated;
}

// The name, its length and its type flag are recorded before importMajor is checked, so a failed
// import still shows what was passed; on failure minor is 7 and *out is left unset.
inline OM_uint32 import_name(OM_uint32* minor, gss_buffer_t in, gss_OID type, gss_name_t* out)
{
    *minor = 0;
    const std::string name(static_cast<const char*>(in->value), in->length);
    S().importedNames.push_back(name);
    S().importedLengths.push_back(in->length);
    S().importedWithoutType.push_back(GSS_C_NO_OID == type);
    if (0 != S().importMajor)
    {
        *minor = 7;
        return S().importMajor;
    }
    *out = NewHandle<gss_name_t>();
    S().names[Key(*out)] = name;
    return GSS_S_COMPLETE;
}

// Erasing a key that is not in the map does nothing, but the release is still counted and the
// caller's handle is cleared.
inline OM_uint32 release_name(OM_uint32* minor, gss_name_t* name)
{
    *minor = 0;
    S().names.erase(Key(*name));
    *name = GSS_C_NO_NAME;
    ++S().namesReleased;
    return GSS_S_COMPLETE;
}

// The shared body of both acquisition entry points. It records the usage before the scripted
// failure. A new handle is mapped to acquiredPrincipal as it is at that moment, so changing
// acquiredPrincipal later leaves existing handles unchanged.
inline OM_uint32 Acquire(OM_uint32* minor, gss_cred_usage_t usage, gss_cred_id_t* out)
{
    *minor = 0;
    S().lastUsage = usage;
    if (0 != S().acquireMajor)
    {
        *minor = 9;
        return S().acquireMajor;
    }
    *out = NewHandle<gss_cred_id_t>();
    S().credentials[Key(*out)] = S().acquiredPrincipal;
    return GSS_S_COMPLETE;
}

inline OM_uint32 acquire_cred(OM_uint32* minor, gss_name_t, OM_uint32, gss_OID_set, gss_cred_usage_t usage,
                              gss_cred_id_t* out, gss_OID_set*, OM_uint32*)
{
    ++S().acquireCalls;
    return Acquire(minor, usage, out);
}

// A null store records no pairs; otherwise each element is copied, and the acquisition then
// follows the same path as acquire_cred.
inline OM_uint32 acquire_cred_from(OM_uint32* minor, gss_name_t, OM_uint32, gss_OID_set, gss_cred_usage_t usage,
                                   gss_const_key_value_set_t store, gss_cred_id_t* out, gss_OID_set*, OM_uint32*)
{
    ++S().acquireFromCalls;
    for (OM_uint32 i = 0; (nullptr != store) && (i < store->count); ++i)
    {
        S().credentialStore.emplace_back(store->elements[i].key, store->elements[i].value);
    }
    return Acquire(minor, usage, out);
}

// Removes the handle from the live map, clears the caller's handle and counts the release.
inline OM_uint32 release_cred(OM_uint32* minor, gss_cred_id_t* handle)
{
    *minor = 0;
    S().credentials.erase(Key(*handle));
    *handle = GSS_C_NO_CREDENTIAL;
    ++S().credentialsReleased;
    return GSS_S_COMPLETE;
}

// On the scripted failure *name stays unset. On success a new name holds the credential's
// principal, read with operator[], so a handle that is not in the map gives an empty principal and
// adds an entry for it.
inline OM_uint32 inquire_cred(OM_uint32* minor, gss_cred_id_t handle, gss_name_t* name, OM_uint32*, gss_cred_usage_t*,
                              gss_OID_set*)
{
    *minor = 0;
    if (0 != S().inquireCredMajor)
    {
        return S().inquireCredMajor;
    }
    *name = NewHandle<gss_name_t>();
    S().names[Key(*name)] = S().credentials[Key(handle)];
    return GSS_S_COMPLETE;
}

// Ignores the context it is given and reports clientName as the initiator, inside a new name the
// caller has to release.
inline OM_uint32 inquire_context(OM_uint32* minor, gss_ctx_id_t, gss_name_t* source, gss_name_t*, OM_uint32*, gss_OID*,
                                 OM_uint32*, int*, int*)
{
    *minor = 0;
    *source = NewHandle<gss_name_t>();
    S().names[Key(*source)] = S().clientName;
    return GSS_S_COMPLETE;
}

// Copies the name's text into a buffer the caller releases; when displayMajor is set the buffer is
// not filled.
inline OM_uint32 display_name(OM_uint32* minor, gss_name_t name, gss_buffer_t out, gss_OID*)
{
    *minor = 0;
    if (0 != S().displayMajor)
    {
        return S().displayMajor;
    }
    Fill(out, S().names[Key(name)]);
    return GSS_S_COMPLETE;
}

inline OM_uint32 release_buffer(OM_uint32* minor, gss_buffer_t buffer)
{
    *minor = 0;
    delete[] static_cast<char*>(buffer->value);
    buffer->value = nullptr;
    buffer->length = 0;
    ++S().buffersReleased;
    return GSS_S_COMPLETE;
}

// Sets the message context to 0, so a caller that loops until the context is zero gets exactly one
// message; for example, a mechanism code of 5 reads "mech text 5".
inline OM_uint32 display_status(OM_uint32* minor, OM_uint32 value, int type, gss_OID, OM_uint32* context,
                                gss_buffer_t out)
{
    *minor = 0;
    *context = 0;
    Fill(out, std::string(GSS_C_GSS_CODE == type ? "gss text " : "mech text ") + std::to_string(value));
    return GSS_S_COMPLETE;
}

// Records the flags, the credential, the target's text and the input bytes first, then makes a
// context if allowed and none exists. After that it returns the scripted failure with minor 5
// while keeping the context, or else fills the output from initOutput.
inline OM_uint32 init_sec_context(OM_uint32* minor, gss_cred_id_t credential, gss_ctx_id_t* context, gss_name_t target,
                                  gss_OID, OM_uint32 flags, OM_uint32, gss_channel_bindings_t, gss_buffer_t input,
                                  gss_OID*, gss_buffer_t output, OM_uint32*, OM_uint32*)
{
    *minor = 0;
    S().initFlags.push_back(flags);
    S().initCredentials.push_back(credential);
    S().initTargets.push_back(S().names[Key(target)]);
    // GSS_C_NO_BUFFER becomes a null pointer, and emplacing the pair (nullptr, nullptr) gives an
    // empty vector, so a missing input and an empty input are recorded the same way.
    const auto* bytes = (GSS_C_NO_BUFFER == input) ? nullptr : static_cast<const uint8_t*>(input->value);
    S().initInputs.emplace_back(bytes, (nullptr == bytes) ? bytes : bytes + input->length);
    if (S().initMakesContext && (GSS_C_NO_CONTEXT == *context))
    {
        *context = NewHandle<gss_ctx_id_t>();
        ++S().contextsMade;
    }
    if (0 != S().initMajor)
    {
        *minor = 5;
        return S().initMajor;
    }
    if (!S().initOutput.empty())
    {
        Fill(output, std::string(S().initOutput.begin(), S().initOutput.end()));
    }
    return GSS_S_COMPLETE;
}

// Makes a context only on a call that has none, then returns the front of acceptMajors, removing
// it, or GSS_S_COMPLETE once the list is empty. The output is filled whatever major is returned.
inline OM_uint32 accept_sec_context(OM_uint32* minor, gss_ctx_id_t* context, gss_cred_id_t acceptor, gss_buffer_t,
                                    gss_channel_bindings_t, gss_name_t*, gss_OID*, gss_buffer_t output, OM_uint32*,
                                    OM_uint32*, gss_cred_id_t*)
{
    *minor = 0;
    S().acceptCredentials.push_back(acceptor);
    if (GSS_C_NO_CONTEXT == *context)
    {
        *context = NewHandle<gss_ctx_id_t>();
        ++S().contextsMade;
    }
    OM_uint32 major = GSS_S_COMPLETE;
    if (!S().acceptMajors.empty())
    {
        major = S().acceptMajors.front();
        S().acceptMajors.erase(S().acceptMajors.begin());
    }
    if (!S().acceptOutput.empty())
    {
        Fill(output, std::string(S().acceptOutput.begin(), S().acceptOutput.end()));
    }
    return major;
}

// Does not check the handle: each call counts as one deletion and clears the caller's context.
inline OM_uint32 delete_sec_context(OM_uint32* minor, gss_ctx_id_t* context, gss_buffer_t)
{
    *minor = 0;
    *context = GSS_C_NO_CONTEXT;
    ++S().contextsDeleted;
    return GSS_S_COMPLETE;
}

// The function table that KSGSSAPIWrapper is built from, with every slot shown here pointing into
// this fake.
inline Corvo::KerberosSupport::KSGSSAPIWrapper::Functions Functions()
{
    Corvo::KerberosSupport::KSGSSAPIWrapper::Functions f;
    f.gss_accept_sec_context = &accept_sec_context;
    f.gss_acquire_cred = &acquire_cred;
    f.gss_release_cred = &release_cred;
    f.gss_display_status = &display_status;
    f.gss_release_buffer = &release_buffer;
    f.gss_init_sec_context = &init_sec_context;
    f.gss_delete_sec_context = &delete_sec_context;
    f.gss_import_name = &import_name;
    f.gss_display_name = &display_name;
    f.gss_release_name = &release_name;
    f.gss_inquire_cred = &inquire_cred;
    f.gss_inquire_context = &inquire_context;
    f.gss_acquire_cred_from = &acquire_cred_from;
    return f;
}
} // namespace FakeGss
