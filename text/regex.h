#pragma once
// A small wrapper over PCRE2 (8-bit, UTF, Unicode properties, JIT).
//
// Patterns are PCRE2 syntax with this program's text model:
// - "\s" is the program's white space (text/whitespace.h), inside and outside
//   character classes; "\S" (outside classes) is its complement;
// - "\d" is any Unicode decimal digit; word characters (for "\b") are the
//   Unicode letters, numbers and the underscore;
// - "." is any character but U+000A; "$" matches at the end and before a final
//   U+000A;
// - a byte that is not well-formed UTF-8 is one character that nothing
//   matches, and is kept as it is by replacements.
//
// A pattern is compiled once, by its constructor; keep instances in statics.
// Matching never throws and never fails: should the engine give up on a
// subject (resource limits), that search counts as finding nothing.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct pcre2_real_code_8;

namespace text {

class Regex {
 public:
  enum Flags : unsigned {
    none = 0,
    caseless = 1,
    // "\b" as look-arounds even where PCRE2's own fits (for tests).
    explicit_word_boundaries = 2,
  };

  // A cheap scan that tells where a match can start at the earliest: a byte
  // offset at a character boundary, or npos when the subject cannot match.
  // It must never cut off a real match; searches start the engine there, or
  // skip it.
  using Precheck = std::size_t (*)(std::string_view subject);
  static constexpr std::size_t npos = std::string_view::npos;

  // Throws std::invalid_argument when the pattern does not compile.
  explicit Regex(std::string_view pattern, unsigned flags = none, Precheck earliest = nullptr);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  struct Span {
    std::size_t begin;
    std::size_t end;
  };

  // The leftmost match that starts at byte `from` or later.
  std::optional<Span> find(std::string_view subject, std::size_t from = 0) const;

  // Replaces every non-overlapping match, left to right, by `replacement`
  // taken literally. Returns whether anything matched.
  bool replace_all(std::string& subject, std::string_view replacement) const;
  std::string replaced(std::string_view subject, std::string_view replacement) const;

  // Cut at the leftmost match: the text before it and the text after it.
  struct Split {
    std::string_view first;
    std::string_view second;
    bool cut;  // false: no match, `first` is the whole text
  };
  Split split_once(std::string_view subject) const;

  // Whether the JIT compiled this pattern (the interpreter serves otherwise).
  bool jit() const { return jit_; }

 private:
  pcre2_real_code_8* code_;
  bool jit_ = false;
  Precheck earliest_ = nullptr;
};

// The pattern as handed to PCRE2: "\s" and "\S" written out as classes, and,
// with `explicit_word_boundaries`, "\b" written as look-arounds over
// [\p{L}\p{N}_] (for PCRE2 releases whose "\w" differs from ours).
std::string translate_pattern(std::string_view pattern, bool explicit_word_boundaries);

// `literal` with every character that is special in a pattern escaped.
std::string escape_pattern(std::string_view literal);

}  // namespace text
