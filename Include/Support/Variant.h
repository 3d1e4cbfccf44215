// Setting and attribute values: a Variant keeps a setting as text with a code of what it was made
// from; an AttributeData keeps an attribute or property in its own width.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "corvo_wstring.h"

namespace Corvo::Support {
// Keeps every value as corvo_wstring text, plus an int32_t code saying which constructor made it.
// The text and string constructors are defined inline; the numeric and bool constructors are
// declared here and defined elsewhere.
class Variant
{
public:
    // The codes carry explicit numbers, and TYPE_NULL is 8, not the first or last code. Code that
    // stores these values should match them by name, not by their order.
    enum Type : int32_t
    {
        TYPE_WSTRING = 0,
        TYPE_STRING = 1,
        TYPE_UINT16 = 2,
        TYPE_UINT32 = 3,
        TYPE_UINT64 = 4,
        TYPE_INT16 = 5,
        TYPE_INT32 = 6,
        TYPE_INT64 = 7,
        TYPE_NULL = 8,
        TYPE_BOOL = 9,
    };

    // Both parts start as null. The code is TYPE_NULL, and m_value is corvo_wstring's NULL string
    // from its default constructor.
    Variant() : m_type(TYPE_NULL) {}
    Variant(const corvo_wstring& in_value) : m_value(in_value), m_type(TYPE_WSTRING) {}
    Variant(corvo_wstring&& io_value) : m_value(std::move(io_value)), m_type(TYPE_WSTRING) {}
    // A null pointer gives corvo_wstring's NULL text, but the code still says TYPE_WSTRING. The
    // text and the code can therefore disagree about nullness.
    Variant(const char16_t* in_value) : m_value(in_value), m_type(TYPE_WSTRING) {}
    Variant(const std::string& in_value) : m_value(in_value), m_type(TYPE_STRING) {}
    // The narrow text is decoded from the application encoding into UTF-16. As with the wide
    // pointer, a null pointer leaves NULL text under TYPE_STRING.
    Variant(const char* in_value) : m_value(in_value), m_type(TYPE_STRING) {}
    Variant(int16_t in_value);
    Variant(uint16_t in_value);
    Variant(int32_t in_value);
    Variant(uint32_t in_value);
    Variant(int64_t in_value);
    Variant(uint64_t in_value);
    Variant(bool in_value);
    Variant(const Variant&) = default;
    Variant(Variant&&) noexcept = default;
    Variant& operator=(const Variant&) = default;
    Variant& operator=(Variant&&) noexcept = default;
    // Makes a temporary Variant through whichever constructor accepts T, then move-assigns it, so
    // the text and the code change together. For T = Variant, the non-template copy assignment
    // wins the overload tie, so this does not recurse.
    template <typename T>
    Variant& operator=(const T& in_value)
    {
        return *this = Variant(in_value);
    }

    int32_t GetValueType() const { return m_type; }
    // Returns the stored text whatever the code, so a default Variant yields the NULL string. The
    // reference lives only as long as this Variant.
    const corvo_wstring& GetWStringValue() const { return m_value; }
    std::string GetStringValue() const;
    bool GetBoolValue() const;
    // The text parsed strictly as that integer type, whatever the type code.
    int16_t GetInt16Value() const;
    uint16_t GetUInt16Value() const;
    int32_t GetInt32Value() const;
    uint32_t GetUInt32Value() const;
    int64_t GetInt64Value() const;
    uint64_t GetUInt64Value() const;
    int64_t GetIntNativeValue() const { return GetInt64Value(); }
    uint64_t GetUIntNativeValue() const { return GetUInt64Value(); }

    // Texts only; the type codes take no part.
    friend bool operator==(const Variant& a, const Variant& b) { return a.m_value == b.m_value; }
    friend bool operator!=(const Variant& a, const Variant& b) { return a.m_value != b.m_value; }
    // The ordering is corvo_wstring's ordering, so a Variant can key an ordered container.
    // Variant("1") and Variant(u"1") have different codes, yet they count as the same key.
    friend bool operator<(const Variant& a, const Variant& b) { return a.m_value < b.m_value; }

private:
    corvo_wstring m_value;
    int32_t m_type;
};

enum AttributeType : int32_t
{
    ATTR_POINTER = 0,
    ATTR_WSTRING = 2,
    ATTR_INT32 = 3,
    ATTR_UINT32 = 4,
    ATTR_INT16 = 5,
    ATTR_UINT16 = 6,
    ATTR_INT_NATIVE = 7,
    ATTR_UINT_NATIVE = 8,
};

// The name text of a type code ("POINTER" to "UINT NATIVE").
corvo_wstring ToString(AttributeType in_type);

// A tagged union in which m_type names the live member of m_value. A wide string is held through a
// pointer to a heap corvo_wstring, not inline.
class AttributeData
{
public:
    explicit AttributeData(void* in_value) : m_type(ATTR_POINTER) { m_value.m_pointer = in_value; }
    explicit AttributeData(int16_t in_value) : m_type(ATTR_INT16) { m_value.m_int16 = in_value; }
    explicit AttributeData(uint16_t in_value) : m_type(ATTR_UINT16) { m_value.m_uint16 = in_value; }
    explicit AttributeData(int32_t in_value) : m_type(ATTR_INT32) { m_value.m_int32 = in_value; }
    explicit AttributeData(uint32_t in_value) : m_type(ATTR_UINT32) { m_value.m_uint32 = in_value; }
    // The 64-bit types are tagged as the native-width codes, and GetIntNativeValue and
    // GetUIntNativeValue read them back as 64-bit values.
    explicit AttributeData(int64_t in_value) : m_type(ATTR_INT_NATIVE) { m_value.m_int64 = in_value; }
    explicit AttributeData(uint64_t in_value) : m_type(ATTR_UINT_NATIVE) { m_value.m_uint64 = in_value; }
    // release() hands the heap string to the union pointer, so the unique_ptr gives up ownership
    // and does not delete the string when it goes out of scope.
    explicit AttributeData(std::unique_ptr<corvo_wstring> in_value) : m_type(ATTR_WSTRING)
    {
        m_value.m_wstring = in_value.release();
    }
    // Moves the text into a new heap string, leaving io_value in corvo_wstring's moved-from (NULL)
    // state.
    explicit AttributeData(corvo_wstring&& io_value) : m_type(ATTR_WSTRING)
    {
        m_value.m_wstring = new corvo_wstring(std::move(io_value));
    }
    // Copying is deleted because a memberwise copy would put the same raw string pointer in two
    // objects. Clone is the way to duplicate one.
    AttributeData(const AttributeData&) = delete;
    AttributeData& operator=(const AttributeData&) = delete;
    ~AttributeData();

    // Each MakeNew factory returns a raw object made with new, which the caller must delete. The
    // argument type picks the matching explicit constructor exactly.
    static AttributeData* MakeNewPointerAttributeData(void* in_value) { return new AttributeData(in_value); }
    static AttributeData* MakeNewInt16AttributeData(int16_t in_value) { return new AttributeData(in_value); }
    static AttributeData* MakeNewUInt16AttributeData(uint16_t in_value) { return new AttributeData(in_value); }
    static AttributeData* MakeNewInt32AttributeData(int32_t in_value) { return new AttributeData(in_value); }
    static AttributeData* MakeNewUInt32AttributeData(uint32_t in_value) { return new AttributeData(in_value); }
    static AttributeData* MakeNewIntNativeAttributeData(int64_t in_value) { return new AttributeData(in_value); }
    static AttributeData* MakeNewUIntNativeAttributeData(uint64_t in_value) { return new AttributeData(in_value); }
    // Takes over a heap string.
    static AttributeData* MakeNewWStringAttributeData(corvo_wstring* in_value);
    static AttributeData* MakeNewWStringAttributeData(const corvo_wstring& in_value);
    static AttributeData* MakeNewWStringAttributeData(corvo_wstring&& io_value);
    // Reads a value of the type from raw bytes in the machine's byte order.
    static AttributeData* MakeNewAttributeDataFromCorvoByte(int32_t in_type, const uint8_t* in_buffer);

    int32_t GetAttributeType() const { return m_type; }
    void* GetPointerValue() const;
    const corvo_wstring& GetWStringValue() const;
    int16_t GetInt16Value() const;
    uint16_t GetUInt16Value() const;
    int32_t GetInt32Value() const;
    uint32_t GetUInt32Value() const;
    int64_t GetIntNativeValue() const;
    uint64_t GetUIntNativeValue() const;

    AttributeData* Clone() const;
    corvo_wstring ToString() const;
    void Swap(AttributeData& io_other) noexcept;

    bool operator==(const AttributeData& in_other) const;
    bool operator!=(const AttributeData& in_other) const { return !(*this == in_other); }
    bool operator<(const AttributeData& in_other) const;

private:
    union Value
    {
        void* m_pointer;
        corvo_wstring* m_wstring;
        int16_t m_int16;
        uint16_t m_uint16;
        int32_t m_int32;
        uint32_t m_uint32;
        int64_t m_int64;
        uint64_t m_uint64;
    };

    // Writing zero to the widest member clears all eight bytes of the union before any reader sees
    // it.
    AttributeData() : m_type(ATTR_POINTER) { m_value.m_uint64 = 0; }
    void CheckValidType() const;

    int32_t m_type;
    Value m_value;
};
} // namespace Corvo::Support
