// The system's numbering of text encodings. Values are stable: they are stored in settings and
// exchanged between layers, so a new encoding goes at the end.
#pragma once

#include <cstdint>

namespace Corvo {
namespace Support {
// The enumeration is pinned to std::int32_t so a value keeps one width when it is stored in a
// setting or passed between layers, and an integer read back can be cast straight to it. Only some
// values have enumerators. Rows 5, 6 and 8 to 139 of CORVO_ENCODING_TABLE have no name here, yet
// they are still encodings, since ENC_COUNT counts every value from 0 to ENC_MAX. Code that
// switches over the named enumerators must therefore also handle unnamed values, for example
// cp1252 at 6 or GBK at 32.
enum EncodingType : std::int32_t
{
    // This value sits below the table's range, so it never indexes a row: with 0 to ENC_MAX being
    // the valid values, -1 is the one named value outside them. It marks an encoding that is
    // unknown or not chosen. EncodingInfo::CheckEncodingType is declared to throw
    // "EncodingNotRecog" for a value that is not a valid EncodingType, and by that 0 to ENC_MAX
    // range this value is one of them.
    ENC_INVALID = -1,
    // Row 0 of the table has converter name "UTF-8", at most 4 code units per character, and is
    // ASCII-compatible. With one byte per code unit, a character takes 1 to 4 bytes. A buffer for
    // 10 characters is therefore bounded at 10 × 4 = 40 code units by
    // GetMaxCodeUnitsForCharacters, and 40 bytes as well.
    ENC_UTF8 = 0,
    // UTF-16 little-endian uses 2-byte code units, and a character takes one unit or two (a
    // surrogate pair), which matches the table's bound of 2. It is not ASCII-compatible because
    // 'A' becomes two bytes, 0x41 then 0x00, so byte-wise ASCII shortcuts must not be applied to
    // it. Its terminator is a whole 2-byte zero unit, not a single zero byte. A NUL-terminated
    // length must therefore scan in steps of two bytes.
    ENC_UTF16_LE = 1,
    // This is the big-endian twin of ENC_UTF16_LE, with the same widths and bound but the bytes of
    // each code unit in the other order, so 'A' is 0x00 then 0x41. Telling the two apart matters
    // to any code that reads raw bytes. A buffer in one order read as the other yields different
    // characters rather than an error.
    ENC_UTF16_BE = 2,
    // UTF-32 little-endian uses one 4-byte code unit per character, so the table's bound is 1 and
    // a character count equals a code-unit count. For example, 10 characters need 10 code units,
    // which is 40 bytes, the same byte count UTF-8 is bounded at for 10 characters.
    ENC_UTF32_LE = 3,
    // Big-endian UTF-32 has the same widths as ENC_UTF32_LE, with each unit's four bytes in
    // reverse order. It is not ASCII-compatible, for the same reason as the UTF-16 values: each
    // ASCII character spans several bytes, most of them zero.
    ENC_UTF32_BE = 4,
    // The value 7 leaves 5 and 6 (latin1 and cp1252 in the table) without names. The gaps are
    // fixed numbers, because values are stored in settings, so naming a table row later means
    // giving it its existing value and never renumbering. Row 7 is "US-ASCII", with one code unit
    // per character, and is ASCII-compatible.
    ENC_US_ASCII = 7,
    // The last row is "CESU-8". It is ASCII-compatible with one-byte units, but a character
    // outside the Basic Multilingual Plane is written as two 3-byte surrogate sequences. That
    // gives the bound of 6 code units, the widest in the table after the 8 of the ISO-2022 Korean
    // and Chinese rows (22, 27 and 28).
    ENC_CESU8 = 140,
    // ENC_MAX shares 140 with ENC_CESU8 as the last valid value, so ENC_COUNT is 140 + 1 = 141,
    // one per table row from 0 to 140. Adding an encoding means appending row 141 to
    // CORVO_ENCODING_TABLE, giving it an enumerator, and moving ENC_MAX to it. If ENC_MAX were
    // left at 140, ENC_COUNT would omit the new row.
    ENC_MAX = 140
};

/// Number of valid encodings (0 to ENC_MAX).
inline constexpr std::int32_t ENC_COUNT = ENC_MAX + 1;
} // namespace Support
} // namespace Corvo

// One row per EncodingType value, in order: X(value, ICU converter name, most code units one
// character takes, whether every ASCII character is the same single byte).
#define CORVO_ENCODING_TABLE(X)                                                                                        \
    X(0, "UTF-8", 4, true)                                                                                             \
    X(1, "UTF-16LE", 2, false)                                                                                         \
    X(2, "UTF-16BE", 2, false)                                                                                         \
    X(3, "UTF-32LE", 1, false)                                                                                         \
    X(4, "UTF-32BE", 1, false)                                                                                         \
    X(5, "latin1", 1, true)                                                                                            \
    X(6, "cp1252", 1, true)                                                                                            \
    X(7, "US-ASCII", 1, true)                                                                                          \
    X(8, "ISO-8859-2", 1, true)                                                                                        \
    X(9, "ISO-8859-3", 1, true)                                                                                        \
    X(10, "ISO-8859-4", 1, true)                                                                                       \
    X(11, "ISO-8859-5", 1, true)                                                                                       \
    X(12, "ISO-8859-6", 1, true)                                                                                       \
    X(13, "ISO-8859-7", 1, true)                                                                                       \
    X(14, "ISO-8859-8", 1, true)                                                                                       \
    X(15, "ISO-8859-9", 1, true)                                                                                       \
    X(16, "ISO-8859-10", 2, true)                                                                                      \
    X(17, "ISO_2022,locale=ja,version=1", 6, false)                                                                    \
    X(18, "SJIS", 2, false)                                                                                            \
    X(19, "EUC-JP", 3, false)                                                                                          \
    X(20, "ISO_646.irv:1991", 2, true)                                                                                 \
    X(21, "KS-C-5601", 2, false)                                                                                       \
    X(22, "ISO_2022,locale=ko,version=0", 8, false)                                                                    \
    X(23, "EUC-KR", 2, false)                                                                                          \
    X(24, "ISO_2022,locale=ja,version=0", 6, false)                                                                    \
    X(25, "ISO_2022,locale=ja,version=2", 6, false)                                                                    \
    X(26, "GB-2312", 2, false)                                                                                         \
    X(27, "ISO-2022-CN", 8, false)                                                                                     \
    X(28, "ISO-2022-CN-EXT", 8, false)                                                                                 \
    X(29, "ISO-8859-13", 1, true)                                                                                      \
    X(30, "ISO-8859-14", 1, true)                                                                                      \
    X(31, "ISO-8859-15", 1, true)                                                                                      \
    X(32, "GBK", 2, false)                                                                                             \
    X(33, "HP-ROMAN8", 2, true)                                                                                        \
    X(34, "CP850", 1, true)                                                                                            \
    X(35, "IBM852", 2, true)                                                                                           \
    X(36, "IBM437", 1, true)                                                                                           \
    X(37, "Windows-31J", 2, false)                                                                                     \
    X(38, "GB2312", 2, false)                                                                                          \
    X(39, "BIG5", 2, false)                                                                                            \
    X(40, "macintosh", 1, true)                                                                                        \
    X(41, "IBM037", 1, false)                                                                                          \
    X(42, "IBM273", 1, false)                                                                                          \
    X(43, "IBM277", 1, false)                                                                                          \
    X(44, "IBM278", 1, false)                                                                                          \
    X(45, "IBM280", 2, false)                                                                                          \
    X(46, "IBM284", 1, false)                                                                                          \
    X(47, "IBM285", 1, false)                                                                                          \
    X(48, "IBM290", 1, false)                                                                                          \
    X(49, "IBM297", 1, false)                                                                                          \
    X(50, "IBM420", 1, false)                                                                                          \
    X(51, "IBM424", 2, false)                                                                                          \
    X(52, "IBM500", 1, false)                                                                                          \
    X(53, "IBM851", 2, false)                                                                                          \
    X(54, "IBM855", 2, true)                                                                                           \
    X(55, "IBM857", 2, true)                                                                                           \
    X(56, "IBM860", 2, true)                                                                                           \
    X(57, "IBM861", 2, true)                                                                                           \
    X(58, "IBM863", 2, true)                                                                                           \
    X(59, "IBM864", 2, true)                                                                                           \
    X(60, "IBM865", 2, true)                                                                                           \
    X(61, "IBM869", 2, true)                                                                                           \
    X(62, "IBM870", 1, false)                                                                                          \
    X(63, "IBM871", 2, false)                                                                                          \
    X(64, "IBM918", 2, false)                                                                                          \
    X(65, "IBM1026", 2, false)                                                                                         \
    X(66, "KOI8-R", 1, false)                                                                                          \
    X(67, "HZ-GB-2312", 4, false)                                                                                      \
    X(68, "IBM866", 1, true)                                                                                           \
    X(69, "IBM775", 1, true)                                                                                           \
    X(70, "IBM00858", 2, true)                                                                                         \
    X(71, "IBM01140", 2, false)                                                                                        \
    X(72, "IBM01141", 2, false)                                                                                        \
    X(73, "IBM01142", 2, false)                                                                                        \
    X(74, "IBM01143", 2, false)                                                                                        \
    X(75, "IBM01144", 2, false)                                                                                        \
    X(76, "IBM01145", 2, false)                                                                                        \
    X(77, "IBM01146", 2, false)                                                                                        \
    X(78, "IBM01147", 2, false)                                                                                        \
    X(79, "IBM01148", 2, false)                                                                                        \
    X(80, "IBM01149", 2, false)                                                                                        \
    X(81, "IBM1047", 2, false)                                                                                         \
    X(82, "cp1250", 1, true)                                                                                           \
    X(83, "cp1251", 1, true)                                                                                           \
    X(84, "cp1253", 1, false)                                                                                          \
    X(85, "cp1254", 1, true)                                                                                           \
    X(86, "cp1255", 1, true)                                                                                           \
    X(87, "cp1256", 1, true)                                                                                           \
    X(88, "cp1257", 1, true)                                                                                           \
    X(89, "cp1258", 2, true)                                                                                           \
    X(90, "windows-874", 2, false)                                                                                     \
    X(91, "ibm-1250", 1, true)                                                                                         \
    X(92, "ibm-5346", 1, true)                                                                                         \
    X(93, "ibm-1251", 1, true)                                                                                         \
    X(94, "ibm-5347", 1, true)                                                                                         \
    X(95, "ibm-1252", 1, true)                                                                                         \
    X(96, "ibm-5348", 1, true)                                                                                         \
    X(97, "ibm-1253", 1, true)                                                                                         \
    X(98, "ibm-5349", 1, true)                                                                                         \
    X(99, "ibm-1254", 1, true)                                                                                         \
    X(100, "ibm-5350", 1, true)                                                                                        \
    X(101, "ibm-9447", 1, true)                                                                                        \
    X(102, "ibm-5351", 1, true)                                                                                        \
    X(103, "ibm-9448", 1, true)                                                                                        \
    X(104, "ibm-5352", 1, true)                                                                                        \
    X(105, "ibm-9449", 1, true)                                                                                        \
    X(106, "ibm-5353", 1, true)                                                                                        \
    X(107, "ibm-1258", 1, true)                                                                                        \
    X(108, "ibm-5354", 1, true)                                                                                        \
    X(109, "MS874", 2, false)                                                                                          \
    X(110, "ibm-874", 2, false)                                                                                        \
    X(111, "windows-949-2000", 2, false)                                                                               \
    X(112, "ibm-1363_P11B-1998", 2, false)                                                                             \
    X(113, "windows-936-2000", 2, false)                                                                               \
    X(114, "ibm-1386", 2, false)                                                                                       \
    X(115, "windows-950-2000", 2, false)                                                                               \
    X(116, "ibm-1373", 2, false)                                                                                       \
    X(117, "IBM862", 2, false)                                                                                         \
    X(118, "IBM868", 2, false)                                                                                         \
    X(119, "quarzell_kanjieuc_0u", 3, false)                                                                           \
    X(120, "quarzell_kanjisjis_0s", 2, false)                                                                          \
    X(121, "quarzell_ebcdic", 2, false)                                                                                \
    X(122, "quarzell_ebcdic037_0e", 2, false)                                                                          \
    X(123, "quarzell_ebcdic273_0e", 2, false)                                                                          \
    X(124, "quarzell_ebcdic277_0e", 2, false)                                                                          \
    X(125, "quarzell_hangulebcdic933_1ii", 3, false)                                                                   \
    X(126, "quarzell_hangulksc5601_2r4", 2, false)                                                                     \
    X(127, "quarzell_kanjiebcdic5026_0i", 3, false)                                                                    \
    X(128, "quarzell_kanjiebcdic5035_0i", 3, false)                                                                    \
    X(129, "quarzell_katakanaebcdic", 3, false)                                                                        \
    X(130, "quarzell_latin1252_0a", 2, false)                                                                          \
    X(131, "quarzell_latin1_0a", 2, false)                                                                             \
    X(132, "quarzell_latin9_0a", 2, false)                                                                             \
    X(133, "quarzell_schebcdic935_2ij", 3, false)                                                                      \
    X(134, "quarzell_schgb2312_1t0", 2, false)                                                                         \
    X(135, "quarzell_tchbig5_1r0", 2, false)                                                                           \
    X(136, "quarzell_tchebcdic937_3ib", 3, false)                                                                      \
    X(137, "quarzell_hangul949_7r0", 2, false)                                                                         \
    X(138, "quarzell_schinese936_6r0", 2, false)                                                                       \
    X(139, "quarzell_tchinese950_8r0", 2, false)                                                                       \
    X(140, "CESU-8", 6, true)
