/*
 * Unsigned big-integer arithmetic on a fixed array of 32-bit words, least significant word first.
 * The value is a magnitude only; signed accessors take the sign as an argument. Functions in the
 * anonymous namespace work on raw word arrays with counts kept trimmed of high zero words. The
 * LargeInteger operators wrap them and throw when a result exceeds the word capacity. Tables of
 * powers of ten and five, plus a digit-count lookup, are built once at load; they serve digit
 * counting, decimal scaling and binary-float conversion. Text goes in and out through base-10^9
 * chunks, and the Get methods narrow the magnitude into integers, SQL numeric bytes, or float and
 * double mantissas with exponents.
 */
#include "TypedDataWrapper/LargeInteger.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Exceptions/SupportErrors.h"

namespace Corvo::Support {
namespace {
constexpr uint16_t W = LargeInteger::WORD_ARRAY_SIZE;
// Base used by ToString to peel off nine decimal digits per division.
constexpr uint32_t TEN9 = 1000000000u;
// Indexed by a step of 0 to 9 digits, so that scaling and parsing use one single-word multiply or
// divide per step.
constexpr uint32_t SMALL_POW10[10] = {1u,      10u,      100u,      1000u,      10000u,
                                      100000u, 1000000u, 10000000u, 100000000u, 1000000000u};

// Drops high zero words, so zero has a count of 0. The comparisons below rely on trimmed counts.
uint16_t Trimmed(const uint32_t* in_words, uint16_t in_count)
{
    while (in_count > 0 && 0 == in_words[in_count - 1])
    {
        --in_count;
    }
    return in_count;
}

// With trimmed counts, more words means a larger value, so words are compared only when the counts
// match, from the top down.
int CompareWords(const uint32_t* a, uint16_t na, const uint32_t* b, uint16_t nb)
{
    if (na != nb)
    {
        return na < nb ? -1 : 1;
    }
    for (int i = na - 1; i >= 0; --i)
    {
        if (a[i] != b[i])
        {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

// In place: a += b.
void AddWords(uint32_t* a, uint16_t& na, const uint32_t* b, uint16_t nb)
{
    // The result spans the longer operand. A final carry becomes a new top word; for example, one
    // word 0xFFFFFFFF plus 1 gives words {0, 1}. If the result already fills the capacity, it
    // throws instead.
    const uint16_t n = std::max(na, nb);
    uint64_t carry = 0;
    for (uint16_t i = 0; i < n; ++i)
    {
        const uint64_t s = uint64_t(i < na ? a[i] : 0) + (i < nb ? b[i] : 0) + carry;
        a[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
    na = n;
    if (carry)
    {
        if (W == n)
        {
            Errors::ThrowSupport(SI_ERR_TDW_NUMERIC_ARITHMETIC, {"Add"});
        }
        a[na++] = static_cast<uint32_t>(carry);
    }
}

// In place: a -= b, b <= a.
void SubtractWords(uint32_t* a, uint16_t& na, const uint32_t* b, uint16_t nb)
{
    // Throws before touching a, so a failed subtraction leaves the value unchanged.
    if (CompareWords(a, na, b, nb) < 0)
    {
        Errors::ThrowInvalidArgParam("Subtract", __FILE__, __LINE__);
    }
    int64_t borrow = 0;
    for (uint16_t i = 0; i < na; ++i)
    {
        // d lies in -(2^32) to 2^32 - 1. Its low 32 bits are the result word, and a negative d
        // borrows 1 from the next word.
        const int64_t d = int64_t(a[i]) - (i < nb ? b[i] : 0) - borrow;
        a[i] = static_cast<uint32_t>(d);
        borrow = d < 0 ? 1 : 0;
    }
    // High words can cancel to zero, for example 2^32 - 1 leaves a single word.
    na = Trimmed(a, na);
}

// out = a * b; out must not alias the operands.
void MultiplyWords(const uint32_t* a, uint16_t na, const uint32_t* b, uint16_t nb, uint32_t* out, uint16_t& nout)
{
    // Twice the capacity, so the full na + nb word product fits before the capacity check below.
    uint32_t tmp[2 * W] = {};
    for (uint16_t i = 0; i < na; ++i)
    {
        // A zero word adds nothing to the partial products, so that row is skipped.
        if (0 == a[i])
        {
            continue;
        }
        uint64_t carry = 0;
        for (uint16_t k = 0; k < nb; ++k)
        {
            const uint64_t p = uint64_t(a[i]) * b[k] + tmp[i + k] + carry;
            tmp[i + k] = static_cast<uint32_t>(p);
            carry = p >> 32;
        }
        // Row i's final carry lands in tmp[i + nb]. No earlier row wrote that word, so plain
        // assignment is enough.
        tmp[i + nb] = static_cast<uint32_t>(carry);
    }
    const uint16_t n = Trimmed(tmp, static_cast<uint16_t>(na + nb));
    if (n > W)
    {
        Errors::ThrowSupport(SI_ERR_TDW_NUMERIC_ARITHMETIC, {"Multiply"});
    }
    // W words are copied, so out must hold W words even when the product is shorter.
    std::memcpy(out, tmp, sizeof(uint32_t) * W);
    nout = n;
}

// In place multiplication by one word; true when the product needs a 15th word.
bool MultiplyWord(uint32_t* a, uint16_t& na, uint32_t m)
{
    uint64_t carry = 0;
    for (uint16_t i = 0; i < na; ++i)
    {
        const uint64_t p = uint64_t(a[i]) * m + carry;
        a[i] = static_cast<uint32_t>(p);
        carry = p >> 32;
    }
    // On a carry out of a full array, a is left with only the low words of the product, and the
    // caller must treat it as overflow.
    if (carry)
    {
        if (W == na)
        {
            return true;
        }
        a[na++] = static_cast<uint32_t>(carry);
    }
    // Multiplying by 0 zeroes every word, so the count is trimmed back down.
    na = Trimmed(a, na);
    return false;
}

// In place division by one non-zero word; returns the remainder.
uint32_t DivideWord(uint32_t* a, uint16_t& na, uint32_t d)
{
    uint64_t rem = 0;
    for (int i = na - 1; i >= 0; --i)
    {
        // rem is always below d, so cur / d fits in 32 bits. For example, one word 1234 divided by
        // 10 leaves 123 with remainder 4.
        const uint64_t cur = (rem << 32) | a[i];
        a[i] = static_cast<uint32_t>(cur / d);
        rem = cur % d;
    }
    na = Trimmed(a, na);
    return static_cast<uint32_t>(rem);
}

// Knuth's Algorithm D in base 2^32: q = u / v, r = u % v; nv >= 2, v[nv - 1] != 0, nu >= nv.
void KnuthsDivision(uint32_t* out_q, uint32_t* out_r, const uint32_t* u, const uint32_t* v, uint16_t nu, uint16_t nv)
{
    // Violated preconditions throw rather than read past the arrays. A single-word divisor goes
    // through DivideWord instead.
    if (nu > W || nv > W || nv < 2 || nu < nv || 0 == v[nv - 1])
    {
        Errors::ThrowInvalidArg(__FILE__, __LINE__);
    }
    // Shifting both operands left by s sets the divisor's top bit. This keeps each quotient-digit
    // estimate within 2 of the true digit; the remainder is shifted back at the end.
    const int s = std::countl_zero(v[nv - 1]);
    uint32_t vn[W] = {};
    uint32_t un[W + 1] = {};
    for (int i = nv - 1; i > 0; --i)
    {
        vn[i] = (v[i] << s) | (s ? static_cast<uint32_t>(uint64_t(v[i - 1]) >> (32 - s)) : 0);
    }
    vn[0] = v[0] << s;
    // un gets one extra top word to hold the bits shifted out of u's top word.
    un[nu] = s ? static_cast<uint32_t>(uint64_t(u[nu - 1]) >> (32 - s)) : 0;
    for (int i = nu - 1; i > 0; --i)
    {
        un[i] = (u[i] << s) | (s ? static_cast<uint32_t>(uint64_t(u[i - 1]) >> (32 - s)) : 0);
    }
    un[0] = u[0] << s;

    constexpr uint64_t B = 1ull << 32;
    // Each pass yields quotient word j, from the most significant down, using the window un[j .. j
    // + nv].
    for (int j = nu - nv; j >= 0; --j)
    {
        // Estimate the quotient digit from the remainder's top two words over the divisor's top
        // word.
        const uint64_t num = (uint64_t(un[j + nv]) << 32) | un[j + nv - 1];
        uint64_t qhat = num / vn[nv - 1];
        uint64_t rhat = num % vn[nv - 1];
        // Lower qhat while the divisor's second word shows it is too large. Once rhat reaches the
        // base, the test can no longer hold, so the loop stops.
        while (qhat >= B || qhat * vn[nv - 2] > ((rhat << 32) | un[j + nv - 2]))
        {
            --qhat;
            rhat += vn[nv - 1];
            if (rhat >= B)
            {
                break;
            }
        }
        // Subtract qhat times the divisor from the window, carrying the product's high half and
        // the borrow separately.
        int64_t borrow = 0;
        uint64_t carry = 0;
        for (int i = 0; i < nv; ++i)
        {
            const uint64_t p = qhat * vn[i] + carry;
            carry = p >> 32;
            const int64_t t = int64_t(un[i + j]) - borrow - int64_t(p & 0xFFFFFFFFu);
            un[i + j] = static_cast<uint32_t>(t);
            borrow = t < 0 ? 1 : 0;
        }
        const int64_t t = int64_t(un[j + nv]) - borrow - int64_t(carry);
        un[j + nv] = static_cast<uint32_t>(t);
        if (out_q)
        {
            out_q[j] = static_cast<uint32_t>(qhat);
        }
        // A negative top word means qhat was still one too large. Add the divisor back once and
        // decrement the stored digit.
        if (t < 0)
        {
            if (out_q)
            {
                --out_q[j];
            }
            uint64_t c = 0;
            for (int i = 0; i < nv; ++i)
            {
                const uint64_t s2 = uint64_t(un[i + j]) + vn[i] + c;
                un[i + j] = static_cast<uint32_t>(s2);
                c = s2 >> 32;
            }
            // The carry out of the add-back cancels the earlier borrow in the top word, so
            // wraparound is expected.
            un[j + nv] = static_cast<uint32_t>(un[j + nv] + c);
        }
    }
    // Undo the normalizing shift. The remainder fits in nv words.
    if (out_r)
    {
        for (int i = 0; i < nv; ++i)
        {
            out_r[i] = (un[i] >> s) | (s ? static_cast<uint32_t>(uint64_t(un[i + 1]) << (32 - s)) : 0);
        }
    }
}

// q = a / b and/or r = a % b (either may be null); b not zero.
void DivModWords(const uint32_t* a, uint16_t na, const uint32_t* b, uint16_t nb, uint32_t* q, uint16_t* nq, uint32_t* r,
                 uint16_t* nr)
{
    // Working copies let q or r share storage with a, as operator/= and operator%= do with
    // m_words.
    uint32_t qt[W] = {};
    uint32_t rt[W] = {};
    uint16_t qn = 0;
    uint16_t rn = 0;
    // Easy cases first: a < b gives q = 0 and r = a, and a == b gives q = 1 and r = 0.
    const int cmp = CompareWords(a, na, b, nb);
    if (cmp < 0)
    {
        std::memcpy(rt, a, sizeof(uint32_t) * na);
        rn = na;
    }
    else if (0 == cmp)
    {
        qt[0] = 1;
        qn = 1;
    }
    else if (1 == nb)
    {
        // Single-word divisor: divide a copy of a in place and keep the returned remainder.
        std::memcpy(qt, a, sizeof(uint32_t) * na);
        qn = na;
        rt[0] = DivideWord(qt, qn, b[0]);
        rn = rt[0] ? 1 : 0;
    }
    else
    {
        // Here nb >= 2, and trimmed counts with a > b ensure na >= nb, as KnuthsDivision requires.
        // The quotient has at most na - nb + 1 words.
        KnuthsDivision(qt, rt, a, b, na, nb);
        qn = Trimmed(qt, static_cast<uint16_t>(na - nb + 1));
        rn = Trimmed(rt, nb);
    }
    if (q)
    {
        // Copies the full W-word buffers, so q and r must each hold W words.
        std::memcpy(q, qt, sizeof(qt));
        *nq = qn;
    }
    if (r)
    {
        std::memcpy(r, rt, sizeof(rt));
        *nr = rn;
    }
}

struct Tables
{
    // tens[k] holds 10^(k+1) and fives[k] holds 5^(k+1). PowerOfTen and PowerOfFive shift the
    // index by one.
    LargeInteger tens[134];
    LargeInteger fives[165];
    // Indexed by bit length from 0 to 448. Each entry is the largest digit count a value of that
    // bit length can have.
    uint8_t digitsByBitLength[449];
};
} // namespace

struct LargeIntegerTables
{
    static Tables Build()
    {
        // Each entry is built by one single-word multiply of the previous power.
        Tables t{};
        LargeInteger v(uint64_t(1));
        for (int k = 0; k < 134; ++k)
        {
            MultiplyWord(v.m_words, v.m_wordCount, 10);
            t.tens[k] = v;
        }
        v = LargeInteger(uint64_t(1));
        for (int k = 0; k < 165; ++k)
        {
            MultiplyWord(v.m_words, v.m_wordCount, 5);
            t.fives[k] = v;
        }
        // Digits of 2^L - 1: one plus the number of powers 10^k (k >= 1) below 2^L.
        for (int L = 0; L <= 448; ++L)
        {
            int d = 1;
            for (int k = 0; k < 134; ++k)
            {
                // Counts powers of ten that fit in L bits. For example, L = 4 gives d = 2 because
                // 10 needs 4 bits, and values of 8 to 15 have 1 or 2 digits.
                if (L > 0 && t.tens[k].GetBitLength() <= static_cast<uint32_t>(L))
                {
                    ++d;
                }
            }
            t.digitsByBitLength[L] = static_cast<uint8_t>(d);
        }
        return t;
    }
};

namespace {
const Tables& GetTables()
{
    // The function-local static is built once even under concurrent first calls. The
    // namespace-scope reference below forces that first call during load.
    static const Tables s_tables = LargeIntegerTables::Build();
    return s_tables;
}
// Build the tables while the library loads, before any value exists.
const Tables& s_tablesAtLoad = GetTables();
} // namespace

// in_k runs from 1 to 134 and maps to tens[in_k - 1].
const LargeInteger& LargeInteger::PowerOfTen(uint32_t in_k)
{
    CORVO_ASSERT(in_k >= 1 && in_k <= 134);
    return GetTables().tens[in_k - 1];
}

const LargeInteger& LargeInteger::PowerOfFive(uint32_t in_k)
{
    CORVO_ASSERT(in_k >= 1 && in_k <= 165);
    return GetTables().fives[in_k - 1];
}

LargeInteger::LargeInteger(int32_t in_value) : LargeInteger(static_cast<int64_t>(in_value))
{}

// Keeps only the magnitude. Negation is done in uint64_t, so INT64_MIN maps to 2^63 without signed
// overflow.
LargeInteger::LargeInteger(int64_t in_value)
    : LargeInteger(in_value < 0 ? uint64_t(0) - static_cast<uint64_t>(in_value) : static_cast<uint64_t>(in_value))
{}

// Trimming means padded input, such as a full fixed array, still gets an exact count.
LargeInteger::LargeInteger(const uint32_t* in_words, uint16_t in_wordCount) : m_words{}, m_wordCount(0)
{
    CORVO_ASSERT(in_wordCount <= WORD_ARRAY_SIZE);
    std::memcpy(m_words, in_words, sizeof(uint32_t) * in_wordCount);
    m_wordCount = Trimmed(m_words, in_wordCount);
}

LargeInteger::LargeInteger(const uint32_t (&in_words)[WORD_ARRAY_SIZE]) : LargeInteger(in_words, WORD_ARRAY_SIZE)
{}

LargeInteger::LargeInteger(const std::string& in_digits) : LargeInteger()
{
    FromString(in_digits.data(), in_digits.size());
}

LargeInteger::LargeInteger(const char* in_digits, size_t in_length) : LargeInteger()
{
    FromString(in_digits, in_length);
}

void LargeInteger::Trim()
{
    m_wordCount = Trimmed(m_words, m_wordCount);
}

int LargeInteger::Compare(const LargeInteger& in_left, const LargeInteger& in_right)
{
    return CompareWords(in_left.m_words, in_left.m_wordCount, in_right.m_words, in_right.m_wordCount);
}

int LargeInteger::Compare(int64_t in_right) const
{
    // A stored magnitude is never negative, so any negative right operand compares smaller.
    if (in_right < 0)
    {
        return 1;
    }
    return Compare(static_cast<uint64_t>(in_right));
}

int LargeInteger::Compare(uint64_t in_right) const
{
    const LargeInteger r(in_right);
    return Compare(*this, r);
}

LargeInteger& LargeInteger::operator+=(const LargeInteger& in_right)
{
    AddWords(m_words, m_wordCount, in_right.m_words, in_right.m_wordCount);
    return *this;
}

LargeInteger& LargeInteger::operator+=(uint32_t in_right)
{
    return *this += LargeInteger(in_right);
}
LargeInteger& LargeInteger::operator+=(uint64_t in_right)
{
    return *this += LargeInteger(in_right);
}

LargeInteger& LargeInteger::operator-=(const LargeInteger& in_right)
{
    SubtractWords(m_words, m_wordCount, in_right.m_words, in_right.m_wordCount);
    return *this;
}

LargeInteger& LargeInteger::operator-=(uint32_t in_right)
{
    return *this -= LargeInteger(in_right);
}
LargeInteger& LargeInteger::operator-=(uint64_t in_right)
{
    return *this -= LargeInteger(in_right);
}

LargeInteger& LargeInteger::operator*=(const LargeInteger& in_right)
{
    // out receives all W words from MultiplyWords, so the whole array is copied back.
    uint32_t out[W];
    uint16_t n = 0;
    MultiplyWords(m_words, m_wordCount, in_right.m_words, in_right.m_wordCount, out, n);
    std::memcpy(m_words, out, sizeof(out));
    m_wordCount = n;
    return *this;
}

LargeInteger& LargeInteger::operator*=(uint32_t in_right)
{
    // MultiplyWord reports overflow instead of throwing; on overflow this throws and leaves the
    // value truncated.
    if (MultiplyWord(m_words, m_wordCount, in_right))
    {
        Errors::ThrowSupport(SI_ERR_TDW_NUMERIC_ARITHMETIC, {"Multiply"});
    }
    return *this;
}

LargeInteger& LargeInteger::operator*=(uint64_t in_right)
{
    return *this *= LargeInteger(in_right);
}

LargeInteger& LargeInteger::operator/=(const LargeInteger& in_right)
{
    if (in_right.IsZero())
    {
        Errors::ThrowInvalidArgParam("Divide", __FILE__, __LINE__);
    }
    // m_words is passed as both dividend and quotient; DivModWords works in temporaries, so this
    // aliasing is fine.
    DivModWords(m_words, m_wordCount, in_right.m_words, in_right.m_wordCount, m_words, &m_wordCount, nullptr, nullptr);
    return *this;
}

LargeInteger& LargeInteger::operator/=(uint32_t in_right)
{
    if (0 == in_right)
    {
        Errors::ThrowInvalidArgParam("Divide", __FILE__, __LINE__);
    }
    // The remainder is discarded; DivideWord trims the count itself.
    DivideWord(m_words, m_wordCount, in_right);
    return *this;
}

LargeInteger& LargeInteger::operator/=(uint64_t in_right)
{
    return *this /= LargeInteger(in_right);
}

LargeInteger& LargeInteger::operator%=(const LargeInteger& in_right)
{
    if (in_right.IsZero())
    {
        Errors::ThrowInvalidArgParam("Modulus", __FILE__, __LINE__);
    }
    DivModWords(m_words, m_wordCount, in_right.m_words, in_right.m_wordCount, nullptr, nullptr, m_words, &m_wordCount);
    return *this;
}

LargeInteger& LargeInteger::operator%=(uint32_t in_right)
{
    return *this %= LargeInteger(in_right);
}
LargeInteger& LargeInteger::operator%=(uint64_t in_right)
{
    return *this %= LargeInteger(in_right);
}

uint32_t LargeInteger::GetBitLength() const
{
    if (0 == m_wordCount)
    {
        return 0;
    }
    // For example, words {0, 1} give 32 * 1 + bit_width(1) = 33.
    return 32u * (m_wordCount - 1u) + static_cast<uint32_t>(std::bit_width(m_words[m_wordCount - 1]));
}

uint16_t LargeInteger::GetNumberOfDigits() const
{
    if (IsZero())
    {
        return 1;
    }
    // The table gives the upper bound for this bit length, and one comparison settles it. For
    // example, 8 has 4 bits, so d = 2, but 8 < 10, so 1 is returned.
    const uint16_t d = GetTables().digitsByBitLength[GetBitLength()];
    if (d >= 2 && Compare(*this, PowerOfTen(d - 1u)) < 0)
    {
        return d - 1;
    }
    return d;
}

// Scales by up to nine digits per single-word step. A positive exponent returns true on overflow
// and leaves the low words of the product. A negative exponent always returns false.
bool LargeInteger::ScaleByPow10(int32_t in_exponent, LargeInteger* io_remainder)
{
    if (0 == in_exponent || IsZero())
    {
        return false;
    }
    if (in_exponent > 0)
    {
        int32_t left = in_exponent;
        while (left > 0)
        {
            const int32_t step = std::min(left, 9);
            if (MultiplyWord(m_words, m_wordCount, SMALL_POW10[step]))
            {
                return true;
            }
            left -= step;
        }
        return false;
    }
    int32_t left = -in_exponent;
    int32_t done = 0;
    while (left > 0 && !IsZero())
    {
        const int32_t step = std::min(left, 9);
        // Each chunk's remainder is worth 10^done in the original units. For example, 123456 with
        // exponent -2 leaves 1234 and adds 56 to io_remainder, which is added to rather than
        // reset.
        const uint32_t rem = DivideWord(m_words, m_wordCount, SMALL_POW10[step]);
        if (io_remainder && rem)
        {
            LargeInteger part(rem);
            if (done > 0)
            {
                part *= PowerOfTen(static_cast<uint32_t>(done));
            }
            *io_remainder += part;
        }
        done += step;
        left -= step;
    }
    return false;
}

// Rounds half up when dividing. For example, 1250 with exponent -2 becomes 125, then its last
// digit 5 rounds 12 up to 13. Only a positive exponent can return true.
bool LargeInteger::RoundedScaleByPow10(int32_t in_exponent)
{
    if (in_exponent >= 0)
    {
        return ScaleByPow10(in_exponent);
    }
    if (IsZero())
    {
        return false;
    }
    // Drop all but the last digit, then the last one with its rounding.
    ScaleByPow10(in_exponent + 1);
    const uint32_t last = DivideWord(m_words, m_wordCount, 10);
    if (last >= 5)
    {
        *this += uint32_t(1);
    }
    return false;
}

void LargeInteger::Validate() const
{
    // Throws when the count exceeds the array capacity.
    if (m_wordCount > WORD_ARRAY_SIZE)
    {
        Errors::ThrowSupport(SI_ERR_INVALID_NUMERIC);
    }
}

void LargeInteger::FromString(const char* in_digits, size_t in_length)
{
    // An empty or null input is an invalid argument. Only the digits 0 to 9 are accepted, with no
    // sign or decimal point.
    if (0 == in_length || nullptr == in_digits)
    {
        Errors::ThrowInvalidArgParam("FromString", __FILE__, __LINE__);
    }
    if (in_length > MAX_DIGITS)
    {
        // Text this long comes from servers and applications: it is a value out of range,
        // not a reason to end the process.
        Errors::ThrowSupport(SI_ERR_NUMERIC_VALUE_OUT_OF_RANGE, {std::string(in_digits, in_length)});
    }
    for (size_t i = 0; i < in_length; ++i)
    {
        if (in_digits[i] < '0' || in_digits[i] > '9')
        {
            Errors::ThrowInvalidArgParam("FromString", __FILE__, __LINE__);
        }
    }
    Clear();
    // The leftmost chunk takes the 1 to 9 digits that do not fill a full chunk.
    size_t pos = 0;
    // For example, 20 digits split into chunks of 2, 9 and 9. Each chunk multiplies the value by
    // 10^chunk and then adds the chunk.
    size_t chunk = in_length % 9 ? in_length % 9 : 9;
    while (pos < in_length)
    {
        uint32_t limb = 0;
        for (size_t i = 0; i < chunk; ++i)
        {
            limb = limb * 10u + static_cast<uint32_t>(in_digits[pos + i] - '0');
        }
        if (MultiplyWord(m_words, m_wordCount, SMALL_POW10[chunk]))
        {
            Errors::ThrowSupport(SI_ERR_TDW_NUMERIC_ARITHMETIC, {"RadixTwoConversion"});
        }
        // Overflow while adding the chunk is reported with the same error as overflow in the
        // multiply.
        try
        {
            *this += limb;
        }
        catch (...)
        {
            Errors::ThrowSupport(SI_ERR_TDW_NUMERIC_ARITHMETIC, {"RadixTwoConversion"});
        }
        pos += chunk;
        chunk = 9;
    }
}

size_t LargeInteger::ToString(char* out_string, int32_t in_fracDigitCount) const
{
    // Zero prints as "0" whatever in_fracDigitCount is, and the returned length excludes the
    // terminator.
    if (IsZero())
    {
        out_string[0] = '0';
        out_string[1] = '\0';
        return 1;
    }
    // Base 10^9 limbs, least significant first.
    uint32_t limbs[16];
    int nl = 0;
    LargeInteger v(*this);
    while (!v.IsZero())
    {
        // The remainders are nine-digit limbs, least significant first.
        limbs[nl++] = DivideWord(v.m_words, v.m_wordCount, TEN9);
    }
    char digits[MAX_DIGITS + 9 + 1];
    // The top limb prints without padding, and every lower limb is padded with zeros to nine
    // digits.
    int nd = std::snprintf(digits, sizeof(digits), "%u", limbs[nl - 1]);
    for (int i = nl - 2; i >= 0; --i)
    {
        nd += std::snprintf(digits + nd, sizeof(digits) - nd, "%09u", limbs[i]);
    }
    char* p = out_string;
    if (in_fracDigitCount <= 0)
    {
        std::memcpy(p, digits, nd);
        p += nd;
    }
    else
    {
        const int f = in_fracDigitCount;
        // For example, digits 12345 with f = 2 give "123.45". With f = 7 they give ".0012345",
        // with no zero before the point.
        if (nd > f)
        {
            std::memcpy(p, digits, nd - f);
            p += nd - f;
            *p++ = '.';
            std::memcpy(p, digits + (nd - f), f);
            p += f;
        }
        else
        {
            *p++ = '.';
            std::memset(p, '0', f - nd);
            p += f - nd;
            std::memcpy(p, digits, nd);
            p += nd;
        }
    }
    *p = '\0';
    return static_cast<size_t>(p - out_string);
}

std::string LargeInteger::ToString(int32_t in_fracDigitCount) const
{
    // Room for the longest output, a decimal point and a terminator; the string is then cut to the
    // written length.
    std::string s(std::max<int32_t>(MAX_DIGITS, in_fracDigitCount) + 2, '\0');
    s.resize(ToString(s.data(), in_fracDigitCount));
    return s;
}

namespace {
template <typename T>
T ExtractSigned(const LargeInteger& in_value, bool in_negate, bool& out_overflow)
{
    out_overflow = false;
    bool big = false;
    const uint64_t mag = in_value.GetUInt64(big);
    // A negative result may reach one more than the maximum. For int8_t, a magnitude of 128
    // becomes -128, and 129 sets overflow and returns 0.
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<T>::max()) + (in_negate ? 1u : 0u);
    if (big || mag > limit)
    {
        out_overflow = true;
        return 0;
    }
    return in_negate ? static_cast<T>(uint64_t(0) - mag) : static_cast<T>(mag);
}

template <typename T>
T ExtractUnsigned(const LargeInteger& in_value, bool& out_overflow)
{
    bool big = false;
    const uint64_t v = in_value.GetUInt64(big);
    // Unlike the signed version, this still returns the truncated low bits when overflow is set.
    out_overflow = big || v > std::numeric_limits<T>::max();
    return static_cast<T>(v);
}
} // namespace

int8_t LargeInteger::GetInt8(bool in_negate, bool& out_overflow) const
{
    return ExtractSigned<int8_t>(*this, in_negate, out_overflow);
}
int16_t LargeInteger::GetInt16(bool in_negate, bool& out_overflow) const
{
    return ExtractSigned<int16_t>(*this, in_negate, out_overflow);
}
int32_t LargeInteger::GetInt32(bool in_negate, bool& out_overflow) const
{
    return ExtractSigned<int32_t>(*this, in_negate, out_overflow);
}
int64_t LargeInteger::GetInt64(bool in_negate, bool& out_overflow) const
{
    return ExtractSigned<int64_t>(*this, in_negate, out_overflow);
}
uint8_t LargeInteger::GetUInt8(bool& out_overflow) const
{
    return ExtractUnsigned<uint8_t>(*this, out_overflow);
}
uint16_t LargeInteger::GetUInt16(bool& out_overflow) const
{
    return ExtractUnsigned<uint16_t>(*this, out_overflow);
}
uint32_t LargeInteger::GetUInt32(bool& out_overflow) const
{
    return ExtractUnsigned<uint32_t>(*this, out_overflow);
}

uint64_t LargeInteger::GetUInt64(bool& out_overflow) const
{
    // The two low words form the value, and any third word means it does not fit in 64 bits.
    out_overflow = m_wordCount > 2;
    return (uint64_t(m_words[1]) << 32) | m_words[0];
}

void LargeInteger::GetSqlNumericValue(uint8_t (&out_bytes)[16], uint8_t& out_precision, bool& out_overflow) const
{
    // Up to four words fit the 16-byte buffer. With more, only out_overflow is written.
    if (m_wordCount > 4)
    {
        out_overflow = true;
        return;
    }
    for (int i = 0; i < 16; ++i)
    {
        // Bytes are little-endian: byte i is byte i % 4 of word i / 4.
        out_bytes[i] = static_cast<uint8_t>(m_words[i / 4] >> (8 * (i % 4)));
    }
    const uint16_t digits = GetNumberOfDigits();
    out_precision = static_cast<uint8_t>(digits);
    // A digit count above 38 sets overflow even when the bytes fit.
    out_overflow = digits > 38;
}

bool LargeInteger::GetBytes(uint8_t* out_buffer, size_t& io_length) const
{
    const size_t have = 4u * m_wordCount;
    const size_t n = std::min(io_length, have);
    for (size_t i = 0; i < n; ++i)
    {
        out_buffer[i] = static_cast<uint8_t>(m_words[i / 4] >> (8 * (i % 4)));
    }
    // Returns true when the buffer holds fewer bytes than the words have; io_length becomes the
    // count copied. For example, three words with io_length 8 copy 8 bytes and return true.
    const bool small = io_length < have;
    io_length = n;
    return small;
}

std::vector<uint32_t> LargeInteger::GetWords() const
{
    return std::vector<uint32_t>(m_words, m_words + m_wordCount);
}

// Multiplies by 2^(32 * in_words); zero stays zero with no words.
void LargeInteger::ShiftUpWords(uint16_t in_words)
{
    if (0 == in_words || IsZero())
    {
        return;
    }
    CORVO_ASSERT(m_wordCount + in_words <= WORD_ARRAY_SIZE);
    std::memmove(m_words + in_words, m_words, sizeof(uint32_t) * m_wordCount);
    std::memset(m_words, 0, sizeof(uint32_t) * in_words);
    m_wordCount = static_cast<uint16_t>(m_wordCount + in_words);
}

void LargeInteger::RoundToDigits(uint16_t in_digits, int32_t& io_removed)
{
    const uint16_t d = GetNumberOfDigits();
    if (d > in_digits)
    {
        // in_digits - d is negative, so this rounds half up. For example, 123456 to 4 digits gives
        // 1235 and adds 2 to io_removed. Rounding up can add a digit: 99995 becomes 10000.
        RoundedScaleByPow10(in_digits - d);
        io_removed += d - in_digits;
    }
}

// Sets the value so that in_mantissa * 2^in_exponent equals this value times 10 to the returned
// power. Where it must round to 19 digits, the result is approximate.
int16_t LargeInteger::SetFromBinaryFloat(uint64_t in_mantissa, int16_t in_exponent)
{
    *this = LargeInteger(in_mantissa);
    if (0 == in_mantissa)
    {
        return 0;
    }
    int32_t d = 0;
    if (in_exponent > 0)
    {
        // Splits the exponent into whole-word shifts j and a bit shift b. For example, mantissa 3
        // with exponent 33 shifts one word and then one bit, giving 3 * 2^33 with a power of 0.
        int32_t j = in_exponent / 32;
        const int32_t b = in_exponent % 32;
        // Each 12-word shift is followed by rounding to 19 digits, counting the dropped digits in
        // d, so there is room for the next shift.
        while (j >= 12)
        {
            ShiftUpWords(12);
            RoundToDigits(19, d);
            j -= 12;
        }
        // Rounds before a shift that would exceed the capacity.
        if (m_wordCount + j > WORD_ARRAY_SIZE)
        {
            RoundToDigits(19, d);
        }
        ShiftUpWords(static_cast<uint16_t>(j));
        // A full array leaves no room for a carry word from the bit shift, so it is rounded first.
        if (WORD_ARRAY_SIZE == m_wordCount)
        {
            RoundToDigits(19, d);
        }
        if (b)
        {
            uint32_t carry = 0;
            for (uint16_t i = 0; i < m_wordCount; ++i)
            {
                const uint32_t w = m_words[i];
                m_words[i] = (w << b) | carry;
                carry = static_cast<uint32_t>(uint64_t(w) >> (32 - b));
            }
            if (carry)
            {
                m_words[m_wordCount++] = carry;
            }
        }
    }
    else if (in_exponent < 0)
    {
        // 2^-e equals 5^e / 10^e. For example, mantissa 3 with exponent -2 becomes 75 with a power
        // of -2, meaning 0.75.
        int32_t e = -in_exponent;
        // Multiplies in chunks of 5^165, the largest table entry, and rounds to 19 digits between
        // chunks to stay within capacity.
        while (e > 165)
        {
            *this *= PowerOfFive(165);
            int32_t removed = 0;
            RoundToDigits(19, removed);
            d += removed - 165;
            e -= 165;
        }
        *this *= PowerOfFive(static_cast<uint32_t>(e));
        d -= e;
    }
    return static_cast<int16_t>(d);
}

void LargeInteger::AdjustLargeIntegerToScale(int32_t in_scale, int32_t& out_wordExponent)
{
    out_wordExponent = 0;
    if (IsZero())
    {
        return;
    }
    int32_t s = in_scale;
    const uint16_t digits = GetNumberOfDigits();
    // Keeps at most 19 significant digits, moving the dropped digits into the scale.
    if (digits >= 20)
    {
        ScaleByPow10(19 - digits);
        s += digits - 19;
    }
    if (0 == s)
    {
        return;
    }
    if (s < 0)
    {
        int32_t left = -s;
        // For a negative scale, the value is first shifted up 12 words so the divisions keep
        // precision. Each division adds the word count minus the capacity, a non-positive number,
        // to out_wordExponent.
        ShiftUpWords(12);
        // Keep at least 19 significant digits in the quotient.
        while (static_cast<int32_t>(GetNumberOfDigits()) - left < 19)
        {
            // Divides just enough to leave 19 digits, then shifts up again before continuing.
            const int32_t step = static_cast<int32_t>(GetNumberOfDigits()) - 19;
            CORVO_ASSERT(step > 0);
            ScaleByPow10(-step);
            left -= step;
            out_wordExponent += m_wordCount - WORD_ARRAY_SIZE;
            ShiftUpWords(12);
        }
        ScaleByPow10(-left);
        out_wordExponent += m_wordCount - WORD_ARRAY_SIZE;
        return;
    }
    // Multiplying by 10^s must not go past 134 digits. The value is raised to exactly 134 digits,
    // truncated to its top two words, and the number of dropped words is counted.
    while (GetNumberOfDigits() + s > 134)
    {
        const int32_t step = 134 - GetNumberOfDigits();
        const bool overflow = ScaleByPow10(step);
        CORVO_ASSERT(!overflow);
        out_wordExponent += m_wordCount - 2;
        // Keep only the top two words.
        const uint16_t drop = static_cast<uint16_t>(m_wordCount - 2);
        std::memmove(m_words, m_words + drop, sizeof(uint32_t) * 2);
        std::memset(m_words + 2, 0, sizeof(uint32_t) * (WORD_ARRAY_SIZE - 2));
        m_wordCount = 2;
        s -= step;
    }
    const bool overflow = ScaleByPow10(s);
    CORVO_ASSERT(!overflow);
    out_wordExponent += m_wordCount - 2;
}

int32_t LargeInteger::TopWordExponent(int32_t in_scale)
{
    if (0 == in_scale)
    {
        // With no scale, this is the index of the top word. Otherwise the value is adjusted in
        // place and the exponent plus one is returned.
        return m_wordCount - 1;
    }
    int32_t e = 0;
    AdjustLargeIntegerToScale(in_scale, e);
    return e + 1;
}

// Rounds the value times 10^in_scale to a 24-bit mantissa, half up. The exponent is that of the
// leading bit, and -127 marks zero or a subnormal result.
uint32_t LargeInteger::GetFloatMantissa(int32_t in_scale, int16_t& out_exponent) const
{
    if (IsZero())
    {
        out_exponent = -127;
        return 0;
    }
    LargeInteger v(*this);
    const int32_t wTop = v.TopWordExponent(in_scale);
    const uint16_t top = static_cast<uint16_t>(v.m_wordCount - 1);
    const uint32_t w = v.m_words[top];
    const int L = std::bit_width(w);
    // The exponent of the leading bit. For example, 1 at scale 0 gives x = 0 and m = 2^23.
    int32_t x = 32 * wTop + L - 1;
    const bool hasLower = top > 0;
    const uint32_t lower = hasLower ? v.m_words[top - 1] : 0;
    uint64_t m = 0;
    if (L > 24)
    {
        m = w >> (L - 24);
        // Rounding is skipped when x <= -127, so a subnormal value is rounded only once, in the
        // shift below.
        if (x > -127 && ((w >> (L - 25)) & 1u))
        {
            ++m;
        }
    }
    else if (L < 24)
    {
        m = uint64_t(w) << (24 - L);
        if (hasLower)
        {
            // Fills the low bits from the next word; the bit after them is the rounding bit.
            m |= lower >> (32 - (24 - L));
            if (x > -127 && ((lower >> (32 - (24 - L) - 1)) & 1u))
            {
                ++m;
            }
        }
    }
    else
    {
        m = w;
        if (x > -127 && hasLower && (lower >> 31))
        {
            ++m;
        }
    }
    // Rounding can reach 2^24, so the mantissa is halved and the exponent raised.
    if (m >= (1u << 24))
    {
        m >>= 1;
        ++x;
    }
    if (x <= -127)
    {
        // Shift right by k, rounding half up on the last bit. For example, x = -128 gives k = 2, a
        // quarter of m rounded. Shifts of 32 or more give 0.
        const int k = -126 - x;
        m = k >= 32 ? 0 : (m >> (k - 1));
        m = (m >> 1) + (m & 1u);
        x = -127;
    }
    out_exponent = static_cast<int16_t>(x);
    return static_cast<uint32_t>(m);
}

// The same scheme as GetFloatMantissa, but with a 53-bit mantissa and -1023 marking zero or a
// subnormal result.
uint64_t LargeInteger::GetDoubleMantissa(int32_t in_scale, int16_t& out_exponent) const
{
    if (IsZero())
    {
        out_exponent = -1023;
        return 0;
    }
    LargeInteger v(*this);
    const int32_t wTop = v.TopWordExponent(in_scale);
    // The top 96 bits, left-aligned, carry everything the 53-bit mantissa and its rounding bit need.
    const int top = v.m_wordCount - 1;
    const uint32_t w0 = v.m_words[top];
    const uint32_t w1 = top >= 1 ? v.m_words[top - 1] : 0;
    const uint32_t w2 = top >= 2 ? v.m_words[top - 2] : 0;
    const int L = std::bit_width(w0);
    int32_t x = 32 * wTop + L - 1;
    unsigned __int128 acc =
        (static_cast<unsigned __int128>(w0) << 64) | (static_cast<unsigned __int128>(w1) << 32) | w2;
    acc <<= (32 - L); // leading bit at position 95
    // The top 53 bits of the aligned 96 bits are the mantissa, and the next bit down is the
    // rounding bit.
    uint64_t m = static_cast<uint64_t>(acc >> (96 - 53));
    const bool roundBit = (acc >> (96 - 54)) & 1u;
    // The rounding bit exists only when it comes from a word the value has.
    const int bitsAvailable = L + 32 * std::min(top, 2);
    if (x > -1023 && roundBit && bitsAvailable >= 54)
    {
        ++m;
    }
    // A rounding carry to 2^53 halves the mantissa and raises the exponent.
    if (m >= (1ull << 53))
    {
        m >>= 1;
        ++x;
    }
    if (x <= -1023)
    {
        const int k = -1022 - x;
        // Shifts of 64 or more give 0; otherwise this rounds half up as in the float version.
        m = k >= 64 ? 0 : (m >> (k - 1));
        m = (m >> 1) + (m & 1u);
        x = -1023;
    }
    out_exponent = static_cast<int16_t>(x);
    return m;
}
} // namespace Corvo::Support
