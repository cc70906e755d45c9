/*
 * Decides which files are kept, and derives sort keys and row texts from where a path lies
 * relative to the scan folder. The Windows and POSIX rules each hand a normalise and an equality
 * function to relative_parts(); its components are then joined without the file name for the sort
 * key, or whole for display. sort_paths() builds the keys, taking a shortcut through FolderCache
 * under the native rules, and sorts indexes instead of strings. Paths are handled as text, so ".."
 * is resolved by dropping the name before it, even where that name is a symbolic link.
 */
#include "app/engine/scan_order.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "platform/paths.h"
#include "text/casemap.h"
#include "text/utf8.h"

namespace scan_order {

bool extension_selected(std::string_view name, std::span<const std::string> selected_exts) {
  std::string_view ext = paths::last_extension(name);
  if (ext.size() <= 1) return false;  // none, or a bare trailing dot
  // Just the name's side is lower-cased, so the selected extensions must come in lower case and
  // without a dot: "Song.MP3" is looked up as "mp3".
  std::string lowered = text::lower_full(ext.substr(1));
  return std::find(selected_exts.begin(), selected_exts.end(), lowered) != selected_exts.end();
}

namespace {

// An absolute (when a working folder is known), normalised path.
struct NormPath {
  std::string drive;  // Windows only: "C:", "\\server\share", "\\?\C:"
  bool rooted = false;
  std::vector<std::string> parts;
};

// Appends to the parts already in out, so a ".." in rest can also climb out of a working folder
// pushed earlier. out.rooted must be set before the call. "a/./b/../c" adds a and c.
void push_parts(NormPath& out, std::string_view rest, char sep) {
  std::size_t i = 0;
  // The bound includes the end of the text: the last component sets i to size + 1, which ends the
  // loop, and an empty rest takes one harmless pass.
  while (i <= rest.size()) {
    std::size_t j = rest.find(sep, i);
    if (j == std::string_view::npos) j = rest.size();
    std::string_view part = rest.substr(i, j - i);
    if (part == "..") {
      // Above the root stays at the root; a relative path keeps its "..".
      if (!out.parts.empty() && out.parts.back() != "..") out.parts.pop_back();
      else if (!out.rooted) out.parts.emplace_back(part);
    } else if (!part.empty() && part != ".") {
      out.parts.emplace_back(part);
    }
    i = j + 1;
  }
}

std::string join_parts(const std::vector<std::string>& parts, std::size_t from, std::size_t to,
                       char sep) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += sep;
    out += parts[i];
  }
  return out;
}

// Components of `path` relative to `base` (".." where it lies above).
template <typename Normalise, typename Equal>
std::vector<std::string> relative_parts(std::string_view path, std::string_view base,
                                        std::string_view cwd, Normalise normalise, Equal equal) {
  // Both sides go through the same normalisation, so their components can be compared one by one.
  NormPath p = normalise(path, cwd);
  NormPath b = normalise(base, cwd);
  if (!equal(p.drive, b.drive) || p.rooted != b.rooted) return p.parts;  // no common root
  std::size_t common = 0;
  while (common < p.parts.size() && common < b.parts.size() &&
         equal(p.parts[common], b.parts[common]))
    ++common;
  // One ".." for each base component beyond the common ones: /a/b/x against /a/c/d shares a, which
  // gives "..", "..", "b", "x".
  std::vector<std::string> rel(b.parts.size() - common, "..");
  rel.insert(rel.end(), p.parts.begin() + static_cast<std::ptrdiff_t>(common), p.parts.end());
  return rel;
}

// Drops the last component, the file name: sub, a.mp3 gives "sub", and a.mp3 alone gives ".".
std::string folder_part(const std::vector<std::string>& rel, char sep) {
  if (rel.size() <= 1) return ".";
  return join_parts(rel, 0, rel.size() - 1, sep);
}

std::string whole_part(const std::vector<std::string>& rel, char sep) {
  if (rel.empty()) return ".";
  return join_parts(rel, 0, rel.size(), sep);
}

// ---- Windows rules ----

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // Identical bytes settle the common case without building two lower-cased copies.
  return a == b || text::lower_full(a) == text::lower_full(b);
}

// Splits off the drive: "C:", "\\server\share", or a device path such as
// "\\?\C:" or "\\?\UNC\server\share". `p` uses backslashes only.
std::size_t win_drive_length(std::string_view p) {
  // Index of the next backslash at or after from, or the length of p when there is none.
  auto component_end = [&](std::size_t from) {
    std::size_t e = p.find('\\', from);
    return e == std::string_view::npos ? p.size() : e;
  };
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
    std::size_t start = 2;
    if (p.size() >= 4 && (p[2] == '?' || p[2] == '.') && p[3] == '\\') {
      start = 4;
      std::size_t first = component_end(start);
      std::string_view head = p.substr(start, first - start);
      // For "\\?\C:\x" the head is "C:" and the drive is the first 6 bytes.
      if (!equal_ignoring_case(head, "UNC")) return first;  // "\\?\C:"
      start = first + 1;
      // "\\?\UNC" with nothing behind it puts start one past the end, so the whole text is the
      // drive.
      if (start > p.size()) return p.size();
    }
    std::size_t server = component_end(start);  // "\\server"
    if (server >= p.size()) return p.size();
    // "\\srv\share\x" has its server end at 5 and its share end at 11, so the drive is the first
    // 11 bytes.
    return component_end(server + 1);  // "\\server\share"
  }
  // A drive is any one character and a colon.
  if (p.empty()) return 0;
  // The first character may take several bytes, so the colon is looked for behind the decoded
  // length and not at index 1.
  std::size_t first = text::utf8::decode(p, 0).len;
  return p.size() > first && p[first] == ':' ? first + 1 : 0;
}

NormPath win_split(std::string_view text) {
  std::string p(text);
  // Must precede win_drive_length(), which recognises backslashes alone.
  std::replace(p.begin(), p.end(), '/', '\\');
  std::size_t d = win_drive_length(p);
  NormPath out;
  out.drive = p.substr(0, d);
  std::string_view rest = std::string_view(p).substr(d);
  // Tells "C:\a" from "C:a": the second has a drive but still depends on a working folder.
  out.rooted = !rest.empty() && rest[0] == '\\';
  push_parts(out, rest, '\\');
  return out;
}

NormPath win_normalise(std::string_view path, std::string_view cwd) {
  NormPath p = win_split(path);
  // A path with both drive and root needs no working folder; without a known one, the path stays
  // as it was split.
  if ((!p.drive.empty() && p.rooted) || cwd.empty()) return p;
  NormPath c = win_split(cwd);
  NormPath out;
  out.rooted = true;
  if (p.drive.empty()) {
    // With the working folder "C:\w", "\x" becomes C: with x, and "x" becomes C: with w, x.
    out.drive = c.drive;
    if (!p.rooted) out.parts = c.parts;  // relative to the working folder
  } else {
    out.drive = p.drive;  // "D:rel": the working folder when on that drive, else the root
    if (equal_ignoring_case(p.drive, c.drive)) out.parts = c.parts;
  }
  std::string rest;
  // The parts are joined again and pushed anew so that a leading "..", kept by win_split() in an
  // unrooted path, now removes a part of the working folder: "..\x" in "C:\w\v" gives w, x.
  for (const std::string& part : p.parts) rest += part + '\\';
  push_parts(out, rest, '\\');
  return out;
}

std::vector<std::string> win_relative(std::string_view path, std::string_view base,
                                      std::string_view cwd) {
  return relative_parts(path, base, cwd, win_normalise, equal_ignoring_case);
}

// ---- POSIX rules ----

NormPath posix_normalise(std::string_view path, std::string_view cwd) {
  NormPath out;
  if (!path.empty() && path[0] == '/') {
    out.rooted = true;
  } else if (!cwd.empty()) {
    // Set before the push, because it decides whether a ".." above the top is dropped or kept.
    out.rooted = cwd[0] == '/';
    push_parts(out, cwd, '/');
  }
  push_parts(out, path, '/');
  return out;
}

std::vector<std::string> posix_relative(std::string_view path, std::string_view base,
                                        std::string_view cwd) {
  return relative_parts(path, base, cwd, posix_normalise,
                        [](std::string_view a, std::string_view b) { return a == b; });
}

}  // namespace

namespace win {

std::string relative_path(std::string_view path, std::string_view base, std::string_view cwd) {
  return whole_part(win_relative(path, base, cwd), '\\');
}

// The folder part keeps its letter case and the name does not: folder "Zoo" sorts before folder
// "abc", but file "Zoo.mp3" sorts after "abc.mp3".
SortKey sort_key(std::string_view path, std::string_view folder, std::string_view cwd) {
  return {folder_part(win_relative(path, folder, cwd), '\\'),
          text::lower_full(paths::win::file_name(path))};
}

std::string display_text(std::string_view path, std::string_view folder, std::string_view cwd,
                         bool include_subfolders) {
  if (!include_subfolders) return std::string(paths::win::file_name(path));
  return relative_path(path, folder, cwd);
}

}  // namespace win

namespace posix {

// A backslash is an ordinary character under these rules, so "a\b" is a single component.
std::string relative_path(std::string_view path, std::string_view base, std::string_view cwd) {
  return whole_part(posix_relative(path, base, cwd), '/');
}

SortKey sort_key(std::string_view path, std::string_view folder, std::string_view cwd) {
  return {folder_part(posix_relative(path, folder, cwd), '/'),
          text::lower_full(paths::posix::file_name(path))};
}

std::string display_text(std::string_view path, std::string_view folder, std::string_view cwd,
                         bool include_subfolders) {
  if (!include_subfolders) return std::string(paths::posix::file_name(path));
  return relative_path(path, folder, cwd);
}

}  // namespace posix

std::optional<std::string> FolderCache::below(std::string_view path, std::string_view folder,
                                              std::string_view cwd) {
  std::string_view name = ::paths::native::file_name(path);
  // Such a path ends in a folder reference, not a name, so its head does not tell where it lies.
  // The caller then computes the full key.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::string_view head = path.substr(0, path.size() - name.size());
  // The head alone identifies the cached result, so one cache object must see the same folder and
  // cwd on each call.
  if (!valid_ || head != head_) {
    head_.assign(head);
    relative_ = native::relative_path(head, folder, cwd);
    // Only a folder at or below the scan folder decides for all its files.
    const std::string up = std::string("..") + ::paths::native_separator;
    // Tests for a leading "..", not for the two dots alone, so a folder named "..x" still counts
    // as below. Above the scan folder the shortcut fails: with scan folder /m/a, the paths /m/a
    // and /m/b share the head /m/, yet their folder parts are "." and "..".
    below_ = relative_ != ".." && relative_.rfind(up, 0) != 0;
    valid_ = true;
  }
  if (!below_) return std::nullopt;
  // Returns a copy, so the caller may move from it while the cache stays intact.
  return relative_;
}

void sort_paths(std::vector<std::string>& paths, std::string_view folder, std::string_view cwd,
                SortKeyFn key) {
  std::vector<SortKey> keys;
  keys.reserve(paths.size());
  // Local to this call, during which folder and cwd do not change, as the cache requires.
  FolderCache cache;
  for (const std::string& p : paths) {
    std::optional<std::string> rel;
    // The cache follows the native rules, so any other key function has to compute its own folder
    // part.
    if (key == &native::sort_key) rel = cache.below(p, folder, cwd);
    if (rel)
      keys.push_back({std::move(*rel), text::lower_full(::paths::native::file_name(p))});
    else
      keys.push_back(key(p, folder, cwd));
  }
  // Few distinct folders, arriving folder by folder: compare them once, by rank.
  std::vector<std::string_view> folders;
  // The views point into keys, which must not be changed or grown from here on. Skipping repeats
  // of the previous folder keeps the list short before the sort.
  for (const SortKey& k : keys)
    if (folders.empty() || folders.back() != k.folder) folders.push_back(k.folder);
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  // A rank is the folder's index in the sorted list: folders b, b, a give ranks 1, 1, 0. Comparing
  // ranks therefore orders like comparing the folder texts.
  std::vector<std::size_t> rank(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    rank[i] = i > 0 && keys[i].folder == keys[i - 1].folder
                  ? rank[i - 1]
                  : static_cast<std::size_t>(std::lower_bound(folders.begin(), folders.end(),
                                                              std::string_view(keys[i].folder)) -
                                             folders.begin());
  std::vector<std::size_t> order(paths.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // std::string compares as unsigned bytes: UTF-8 byte order is code point order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (rank[a] != rank[b]) return rank[a] < rank[b];
    return keys[a].name < keys[b].name;
  });
  std::vector<std::string> sorted;
  sorted.reserve(paths.size());
  // order holds each index once, so no path is moved from twice.
  for (std::size_t i : order) sorted.push_back(std::move(paths[i]));
  paths = std::move(sorted);
}

}  // namespace scan_order
