#pragma once

#include <array>
#include <compare>
#include <cstdint>

#include "foundation/math/optional.h"

namespace Util {

// Unicode general categories, numbered as the text library stores them.
enum class CharCategory : std::uint8_t {
  None,
  Mn,
  Mc,
  Me,
  Nd,
  Nl,
  No,
  Zs,
  Zl,
  Zp,
  Cc,
  Cf,
  Cs,
  Co,
  Cn,
  Lu,
  Ll,
  Lt,
  Lm,
  Lo,
  Pc,
  Pd,
  Ps,
  Pe,
  Pi,
  Pf,
  Po,
  Sm,
  Sc,
  Sk,
  So,
};

namespace detail {

struct CategoryRange {
  int first;
  int last;
  CharCategory category;
};

// Latin-1 by code, in the older Unicode assignments: 170 and 186 are Ll,
// 173 is Pd, 167 and 182 are So.
inline constexpr CategoryRange kLatin1Categories[] = {
    {0, 31, CharCategory::Cc},    {32, 32, CharCategory::Zs},   {33, 35, CharCategory::Po},
    {36, 36, CharCategory::Sc},   {37, 39, CharCategory::Po},   {40, 40, CharCategory::Ps},
    {41, 41, CharCategory::Pe},   {42, 42, CharCategory::Po},   {43, 43, CharCategory::Sm},
    {44, 44, CharCategory::Po},   {45, 45, CharCategory::Pd},   {46, 47, CharCategory::Po},
    {48, 57, CharCategory::Nd},   {58, 59, CharCategory::Po},   {60, 62, CharCategory::Sm},
    {63, 64, CharCategory::Po},   {65, 90, CharCategory::Lu},   {91, 91, CharCategory::Ps},
    {92, 92, CharCategory::Po},   {93, 93, CharCategory::Pe},   {94, 94, CharCategory::Sk},
    {95, 95, CharCategory::Pc},   {96, 96, CharCategory::Sk},   {97, 122, CharCategory::Ll},
    {123, 123, CharCategory::Ps}, {124, 124, CharCategory::Sm}, {125, 125, CharCategory::Pe},
    {126, 126, CharCategory::Sm}, {127, 159, CharCategory::Cc}, {160, 160, CharCategory::Zs},
    {161, 161, CharCategory::Po}, {162, 165, CharCategory::Sc}, {166, 167, CharCategory::So},
    {168, 168, CharCategory::Sk}, {169, 169, CharCategory::So}, {170, 170, CharCategory::Ll},
    {171, 171, CharCategory::Pi}, {172, 172, CharCategory::Sm}, {173, 173, CharCategory::Pd},
    {174, 174, CharCategory::So}, {175, 175, CharCategory::Sk}, {176, 176, CharCategory::So},
    {177, 177, CharCategory::Sm}, {178, 179, CharCategory::No}, {180, 180, CharCategory::Sk},
    {181, 181, CharCategory::Ll}, {182, 182, CharCategory::So}, {183, 183, CharCategory::Po},
    {184, 184, CharCategory::Sk}, {185, 185, CharCategory::No}, {186, 186, CharCategory::Ll},
    {187, 187, CharCategory::Pf}, {188, 190, CharCategory::No}, {191, 191, CharCategory::Po},
    {192, 214, CharCategory::Lu}, {215, 215, CharCategory::Sm}, {216, 222, CharCategory::Lu},
    {223, 246, CharCategory::Ll}, {247, 247, CharCategory::Sm}, {248, 255, CharCategory::Ll},
};

constexpr std::array<CharCategory, 256> BuildCategoryTable() {
  std::array<CharCategory, 256> table{};
  for (const CategoryRange& range : kLatin1Categories) {
    for (int code = range.first; code <= range.last; ++code)
      table[code] = range.category;
  }
  return table;
}

}  // namespace detail

// The general category of every byte read as a Latin-1 character.
inline constexpr std::array<CharCategory, 256> kCharCategoryTable = detail::BuildCategoryTable();

// One byte of text with its character class. Comparisons with a char read
// both as signed bytes, so bytes from 128 up sort below the ASCII range.
class TextChar {
 public:
  constexpr TextChar() = default;
  constexpr TextChar(int code) : value_(static_cast<char>(code)) {}  // NOLINT: keeps the low byte

  constexpr char Value() const { return value_; }

  constexpr TextChar ToLower() const {
    return (value_ >= 'A' && value_ <= 'Z') ? TextChar(value_ + ('a' - 'A')) : *this;
  }
  constexpr TextChar ToUpper() const {
    return (value_ >= 'a' && value_ <= 'z') ? TextChar(value_ - ('a' - 'A')) : *this;
  }

  constexpr CharCategory Category() const {
    return kCharCategoryTable[static_cast<unsigned char>(value_)];
  }
  // The controls 9 to 13 and the separators (blank and no-break space).
  constexpr bool IsSpace() const {
    const CharCategory category = Category();
    return (value_ >= 9 && value_ <= 13) ||
           (category >= CharCategory::Zs && category <= CharCategory::Zp);
  }
  constexpr bool IsDigit() const { return Category() == CharCategory::Nd; }
  constexpr Optional<int> DigitValue() const {
    if (value_ >= '0' && value_ <= '9') return value_ - '0';
    return {};
  }

  friend constexpr bool operator==(TextChar a, TextChar b) = default;
  friend constexpr bool operator==(TextChar a, char b) { return a.value_ == b; }
  friend constexpr std::strong_ordering operator<=>(TextChar a, char b) {
    return static_cast<signed char>(a.value_) <=> static_cast<signed char>(b);
  }

 private:
  char value_ = 0;
};

}  // namespace Util
