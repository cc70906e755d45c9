#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include "text/regex.h"

#include <pcre2.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

#ifdef _WIN32
#include <pthread.h>
#endif

#include "text/utf8.h"
#include "text/whitespace.h"

namespace text {

namespace {

// PCRE2 10.43 widened "\w" in UCP mode to marks and connector punctuation;
// ours stays letters, numbers and the underscore.
bool native_word_boundary_fits() { return PCRE2_MAJOR == 10 && PCRE2_MINOR < 43; }

constexpr std::string_view word_class = "[\\p{L}\\p{N}_]";

// Per-thread matching state, reused by every search: one match-data block, a
// match context, a JIT stack that grows up to 8 MiB, and the text that
// replacements are built in.
struct MatchState {
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* stack = nullptr;
  std::string replaced;
  MatchState() {
    // Only the pair for the whole match is read, so 16 pairs suffice even for patterns with more
    // groups.
    data = pcre2_match_data_create(16, nullptr);
    context = pcre2_match_context_create(nullptr);
    stack = pcre2_jit_stack_create(64 * 1024, 8 * 1024 * 1024, nullptr);
    // Context and stack are optional: without them matching runs with PCRE2's defaults. The match
    // data is not.
    if (context && stack) pcre2_jit_stack_assign(context, nullptr, stack);
    if (!data) throw std::bad_alloc();
  }
  ~MatchState() {
    pcre2_jit_stack_free(stack);
    pcre2_match_context_free(context);
    pcre2_match_data_free(data);
  }
  MatchState(const MatchState&) = delete;
  MatchState& operator=(const MatchState&) = delete;
};

#ifdef _WIN32
// mingw-w64's emulated thread-local storage frees a thread's block before
// the destructors of its thread_local objects run; a thread-specific key
// owns the state instead, and its destructor runs at thread exit.
MatchState& match_state() {
  static const pthread_key_t key = [] {
    pthread_key_t k;
    if (pthread_key_create(&k, [](void* p) { delete static_cast<MatchState*>(p); }) != 0)
      throw std::bad_alloc();
    return k;
  }();
  auto* state = static_cast<MatchState*>(pthread_getspecific(key));
  if (!state) {
    state = new MatchState;
    pthread_setspecific(key, state);
  }
  return *state;
}
#else
MatchState& match_state() {
  thread_local MatchState state;
  return state;
}
#endif

// Runs one search; returns the match or nothing (no match, or the engine gave
// up on this subject).
std::optional<Regex::Span> search(const pcre2_code* code, bool jit, std::string_view s,
                                  std::size_t from, std::uint32_t options) {
  // The direct JIT call below skips the usual argument checks, so the offset must be checked here.
  if (from > s.size()) return std::nullopt;
  MatchState& st = match_state();
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(s.data());
  int rc;
  if (jit) {
    rc = pcre2_jit_match(code, subject, s.size(), from, options, st.data, st.context);
    // The pattern outgrew the JIT stack. The interpreter keeps its state on the heap and may still
    // finish; NO_JIT stops pcre2_match from choosing the compiled code again.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
      rc = pcre2_match(code, subject, s.size(), from, options | PCRE2_NO_JIT, st.data, st.context);
  } else {
    rc = pcre2_match(code, subject, s.size(), from, options, st.data, st.context);
  }
  // Negative covers both no match and errors. Zero is still a match, one with more groups than the
  // block has pairs.
  if (rc < 0) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(st.data);
  if (ov[0] > ov[1] || ov[1] > s.size()) return std::nullopt;  // \K in a look-around
  return Regex::Span{ov[0], ov[1]};
}

}  // namespace

// One pass that takes each escape as a pair, so in "\\s" the second backslash is not read as the
// start of "\s".
std::string translate_pattern(std::string_view p, bool explicit_word_boundaries) {
  std::string out;
  out.reserve(p.size() + 64);
  bool in_class = false;
  bool class_start = false;  // just after "[" or "[^": a "]" here is literal
  for (std::size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (c == '\\' && i + 1 < p.size()) {
      char e = p[++i];
      class_start = false;
      if (e == 's') {
        if (in_class) {
          // Inside a class only the members are added, as a "[" of its own would be a literal
          // there: "[\s,]" becomes "[", the members, ",]".
          out += space_class_body;
        } else {
          out += '[';
          out += space_class_body;
          out += ']';
        }
      } else if (e == 'S' && !in_class) {
        out += "[^";
        out += space_class_body;
        out += ']';
      } else if (e == 'S') {
        // A complement cannot be spliced in as a list of members, so the pattern is refused.
        throw std::invalid_argument("\\S inside a character class");
      } else if (e == 'b' && !in_class && explicit_word_boundaries) {
        std::string w(word_class);
        // Word behind and none ahead, or the reverse. A negative look-around also holds at the
        // ends of the text, so "ab" has boundaries at 0 and 2.
        out += "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
      } else {
        // Everything else stays as written, including "\b" in a class, where it means backspace.
        out += '\\';
        out += e;
      }
      continue;
    }
    if (in_class) {
      if (c == ']' && !class_start) in_class = false;
      // Must look at out.back() before c is added. In "[^]a]" the "^" keeps class_start, the first
      // "]" is then literal and clears it, and the last "]" closes the class.
      class_start = class_start && c == '^' && out.back() == '[';
      out += c;
      continue;
    }
    if (c == '[') {
      in_class = true;
      class_start = true;
    }
    out += c;
  }
  return out;
}

std::string escape_pattern(std::string_view literal) {
  std::string out;
  out.reserve(literal.size() * 2);
  for (char c : literal) {
    auto u = static_cast<unsigned char>(c);
    // A backslash gives letters and digits a special meaning, and would split a multi-byte
    // character, so these go in bare: "a.b_1" becomes "a\.b_1".
    bool plain = u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                 (c >= 'a' && c <= 'z') || c == '_';
    if (!plain) out += '\\';
    out += c;
  }
  return out;
}

Regex::Regex(std::string_view pattern, unsigned flags, Precheck earliest) : earliest_(earliest) {
  std::string translated = translate_pattern(
      pattern, (flags & explicit_word_boundaries) || !native_word_boundary_fits());
  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  if (!cc) throw std::bad_alloc();
  // Fixes the line end that "." and "$" go by, whatever default the library was built with.
  pcre2_set_newline(cc, PCRE2_NEWLINE_LF);
  // MATCH_INVALID_UTF lets a subject with malformed bytes be searched instead of being rejected.
  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  if (flags & caseless) options |= PCRE2_CASELESS;
  int err = 0;
  PCRE2_SIZE err_offset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(), options,
                        &err, &err_offset, cc);
  pcre2_compile_context_free(cc);
  if (!code_) {
    PCRE2_UCHAR msg[256];
    pcre2_get_error_message(err, msg, sizeof msg);
    throw std::invalid_argument("pattern " + std::string(pattern) + ": " +
                                reinterpret_cast<const char*>(msg));
  }
  // A failed JIT compile is no error; search() then uses the interpreter.
  jit_ = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) == 0;
}

Regex::~Regex() { pcre2_code_free(code_); }

std::optional<Regex::Span> Regex::find(std::string_view subject, std::size_t from) const {
  if (earliest_) {
    std::size_t start = earliest_(subject);
    if (start == npos) return std::nullopt;
    // The precheck looks at the whole subject, so its answer may lie before `from` and must not
    // move the search back.
    if (start > from) from = start;
  }
  return search(code_, jit_, subject, from, 0);
}

bool Regex::replace_all(std::string& subject, std::string_view replacement) const {
  std::optional<Span> m = find(subject);
  if (!m) return false;
  std::string& out = match_state().replaced;
  out.clear();
  std::size_t copied = 0;  // subject[0, copied) is in `out`
  while (m) {
    out.append(subject, copied, m->begin - copied);
    out += replacement;
    copied = m->end;
    std::size_t next = m->end;
    if (m->begin == m->end) {
      // An empty match: look for a non-empty one here, else step over one
      // character and search on from there.
      m = search(code_, jit_, subject, next, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
      if (m) continue;
      if (next >= subject.size()) break;
      std::size_t step = utf8::decode(subject, next).len;
      out.append(subject, next, step);
      copied = next + step;
      next += step;
    }
    m = search(code_, jit_, subject, next, 0);
  }
  out.append(subject, copied, std::string::npos);
  subject.swap(out);
  return true;
}

std::string Regex::replaced(std::string_view subject, std::string_view replacement) const {
  std::string s(subject);
  replace_all(s, replacement);
  return s;
}

Regex::Split Regex::split_once(std::string_view subject) const {
  std::optional<Span> m = find(subject);
  // Both parts are views into the subject, which must outlive them.
  if (!m) return {subject, {}, false};
  return {subject.substr(0, m->begin), subject.substr(m->end), true};
}

}  // namespace text
