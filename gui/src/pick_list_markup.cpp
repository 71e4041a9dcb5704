/*
 * Parses and builds the row text of a pick list. Rows are split on LF and cells on '|', with
 * backslash escapes for '\' and '|'. Brace markup gives styles to the whole list (a leading
 * "{{{...}}}"), to a row ("{{...}}") and to a cell ("{...}"). ParseMarkedRow protects the escapes,
 * strips the markup into style strings and splits the cells; ParseStyleText and ComputeRowLook
 * then turn those strings into a lock flag, colours and an image. NormalisePreset,
 * PresetComparisonText and ContainsWholeLine compare rows with a preset text whose markup is
 * removed, ResultRowText re-escapes cells into a result row, and PickListFilterAccepts matches
 * rows against a search string.
 */
#include "gui/pick_list_markup.h"

#include <cctype>

#include "gui/colour_font_strings.h"
#include "tolvek/callstack.h"

namespace gui::detail {

// A search equal to this prompt text counts as an empty search, so PickListFilterAccepts lets
// every row through.
const char* const kSearchPlaceholder = "Enter search string ...";

namespace {

bool Starts(std::string_view text, std::string_view prefix) {
  // substr clamps to the text's length, so a prefix longer than the text simply compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

// "{{{" up to the first "}}}" at the start of text; npos when there is none.
size_t LeadingGroupEnd(std::string_view text, std::string_view open, std::string_view close) {
  if (!Starts(text, open)) return std::string_view::npos;
  // The close is searched from just past the opening: in "{{{a}}}b" it is found at 4, and the
  // result is 7, the index of "b".
  size_t end = text.find(close, open.size());
  return end == std::string_view::npos ? end : end + close.size();
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // The char goes through unsigned char first because std::tolower is undefined for negative
  // values other than EOF, and a signed char holding a byte above 127 would give one.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::vector<std::string> SplitItemRows(std::string_view items) {
  std::vector<std::string> rows;
  size_t start = 0;
  for (;;) {
    // Every LF ends a row, so "a\nb\n" gives "a", "b" and a trailing empty row, and empty input
    // gives one empty row; a CR before an LF stays in its row.
    size_t lf = items.find('\n', start);
    rows.emplace_back(items.substr(start, lf == std::string_view::npos ? lf : lf - start));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return rows;
}

namespace {
// Escapes become Chr(2) (backslash) and Chr(1) (bar) until the cells are split.
std::string Protect(std::string_view row) {
  std::string out(row);
  // Doubled backslashes are replaced first, so in a\\|b the pair becomes one placeholder and the
  // bar after it still separates "a\" from "b", while a\|b stays the one cell "a|b"; ++at steps
  // past the single placeholder char just written.
  for (size_t at = 0; (at = out.find("\\\\", at)) != std::string::npos; ++at)
    out.replace(at, 2, "\x02");
  for (size_t at = 0; (at = out.find("\\|", at)) != std::string::npos; ++at)
    out.replace(at, 2, "\x01");
  return out;
}
std::string Unprotect(std::string text) {
  // Placeholders go back to the bare characters, not to their escapes, so the results are literal
  // cell and style text.
  for (char& c : text) {
    if (c == '\x01')
      c = '|';
    else if (c == '\x02')
      c = '\\';
  }
  return text;
}
std::vector<std::string> SplitCells(std::string_view protectedRow) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    // Only bars left after Protect split the row, so a row with n of them gives n + 1 cells and an
    // empty row gives one empty cell.
    size_t bar = protectedRow.find('|', start);
    cells.emplace_back(
        protectedRow.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return cells;
}
}  // namespace

std::optional<std::string> ListStyleText(std::string_view items) {
  // Only a list that begins with a closed "{{{...}}}" group has a list style; the text runs from
  // index 3 to the first '}', so "{{{font:x}}}a|b" gives "font:x".
  if (LeadingGroupEnd(items, "{{{", "}}}") == std::string_view::npos) return std::nullopt;
  size_t close = items.find('}', 3);
  return std::string(items.substr(3, close - 3));
}

MarkedRow ParseMarkedRow(std::string_view row, bool hasListMarkup, bool noMarkup) {
  MarkedRow marked;
  // Escapes are protected before any markup is read, so an escaped bar neither splits cells nor
  // ends a style.
  std::string text = Protect(row);
  // With noMarkup any braces stay in the cells as text, and rowStyle and cellStyles stay empty.
  if (noMarkup) {
    marked.cells = SplitCells(text);
  } else {
    if (hasListMarkup) {
      // The list group is dropped from whatever row carries it; its style is read by
      // ListStyleText, not here.
      size_t end = LeadingGroupEnd(text, "{{{", "}}}");
      if (end != std::string::npos) text.erase(0, end);
    }
    // The row style runs from index 2 to the first '}', and the text then loses everything up to
    // the first "}}": "{{bg:red}}a|b" gives rowStyle "bg:red" and text "a|b".
    if (Starts(text, "{{")) {
      size_t close = text.find('}', 2);
      if (close != std::string::npos) marked.rowStyle = text.substr(2, close - 2);
      size_t end = LeadingGroupEnd(text, "{{", "}}");
      if (end != std::string::npos) text.erase(0, end);
    }
    std::vector<std::string> cells = SplitCells(text);
    for (const auto& cell : cells) {
      std::string style;
      // cellStyles gets one entry per split cell, left empty when the cell doesn't start with '{'
      // or holds no '}' of its own.
      if (Starts(cell, "{")) {
        size_t close = cell.find('}');
        if (close != std::string::npos) style = cell.substr(1, close - 1);
      }
      marked.cellStyles.push_back(style);
    }
    // Cell markup runs from a cell's "{" to the next "}", which may lie in a later cell:
    // scanned over the cells joined by LF, where every cell starts a line.
    std::string joined;
    // Joining by LF relies on the row holding no LF itself, which rows from SplitItemRows never
    // do.
    for (size_t i = 0; i < cells.size(); ++i) joined += (i ? "\n" : "") + cells[i];
    std::string kept;
    size_t pos = 0;
    for (size_t lineStart = 0; lineStart <= joined.size();) {
      // A '{' counts only at a line start that no earlier group has swallowed (lineStart >= pos).
      // The group is cut through its '}' together with any LFs in between, which merges cells:
      // "{a|b}c" gives the single cell "c", while cellStyles keeps two empty entries.
      if (lineStart >= pos && lineStart < joined.size() && joined[lineStart] == '{') {
        size_t close = joined.find('}', lineStart + 1);
        if (close != std::string::npos) {
          kept.append(joined, pos, lineStart - pos);
          pos = close + 1;
        }
      }
      size_t lf = joined.find('\n', lineStart);
      if (lf == std::string::npos) break;
      lineStart = lf + 1;
    }
    // The text after the last group is kept, and splitting it on LF again gives the final cells.
    kept.append(joined, pos, std::string::npos);
    marked.cells.clear();
    size_t start = 0;
    for (;;) {
      size_t lf = kept.find('\n', start);
      marked.cells.push_back(kept.substr(start, lf == std::string::npos ? lf : lf - start));
      if (lf == std::string::npos) break;
      start = lf + 1;
    }
  }
  // Unprotecting comes last and turns the placeholders in cells and styles back into literal '|'
  // and '\'.
  for (auto& cell : marked.cells) cell = Unprotect(std::move(cell));
  marked.rowStyle = Unprotect(std::move(marked.rowStyle));
  for (auto& style : marked.cellStyles) style = Unprotect(std::move(style));
  return marked;
}

std::vector<tolvek::CssStyle> ParseStyleText(std::string_view style) {
  std::vector<tolvek::CssStyle> entries;
  // An empty style skips the parser and gives no entries.
  if (!style.empty()) tolvek::CssStyleParser(style, entries, true);
  return entries;
}

namespace {
// Names must match exactly, including case and spacing, one of the keys listed below.
bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}
const std::initializer_list<const char*> kLockKeys = {"unselectable", "locked", "disabled"};
const std::initializer_list<const char*> kFrontKeys = {"color", "fontcolor", "font-color",
                                                       "fgc",   "fg",        "fc"};
const std::initializer_list<const char*> kBackKeys = {"backgroundcolor", "background-color", "bgc",
                                                      "bg", "bc"};
const std::initializer_list<const char*> kImageKeys = {"image", "image#", "imageid", "image-id"};
}  // namespace

RowLook ComputeRowLook(const std::vector<tolvek::CssStyle>& listStyle, const MarkedRow& row) {
  RowLook look;
  // Entries are applied in order, so a later colour overwrites an earlier one; locked is only ever
  // set, never cleared.
  auto apply = [&look](const std::vector<tolvek::CssStyle>& entries) {
    for (const auto& e : entries) {
      if (IsOneOf(e.name, kLockKeys))
        look.locked = true;
      else if (IsOneOf(e.name, kFrontKeys))
        look.front = GetRgbFromString(e.value);
      else if (IsOneOf(e.name, kBackKeys))
        look.back = GetRgbFromString(e.value);
    }
  };
  // Row entries are applied after the list style, so a row's colours override the list's, and a
  // lock from either one stays.
  apply(listStyle);
  std::vector<tolvek::CssStyle> rowEntries = ParseStyleText(row.rowStyle);
  apply(rowEntries);
  // The image comes from the row style alone, and the first image key found wins.
  for (const auto& e : rowEntries)
    if (IsOneOf(e.name, kImageKeys)) {
      look.image = e.value;
      break;
    }
  // The per-cell colour slots match cellStyles in count; a cell without a colour key keeps
  // RowLook's default, and lock keys in a cell style are ignored.
  look.cellFront.resize(row.cellStyles.size());
  look.cellBack.resize(row.cellStyles.size());
  for (size_t c = 0; c < row.cellStyles.size(); ++c)
    for (const auto& e : ParseStyleText(row.cellStyles[c])) {
      if (IsOneOf(e.name, kFrontKeys))
        look.cellFront[c] = GetRgbFromString(e.value);
      else if (IsOneOf(e.name, kBackKeys))
        look.cellBack[c] = GetRgbFromString(e.value);
    }
  return look;
}

std::optional<std::string> ListFontDescription(const std::vector<tolvek::CssStyle>& listStyle) {
  // The first "font" entry wins; with none the result is nullopt.
  for (const auto& e : listStyle)
    if (e.name == "font") return e.value;
  return std::nullopt;
}

std::string NormalisePreset(std::string_view preset) {
  std::string text(preset);
  // Non-empty text ends in exactly one LF, so every line, the last one included, is LF-terminated
  // as ContainsWholeLine needs; empty text stays empty.
  if (!text.empty()) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    text += '\n';
  }
  // Brace groups: a run of "{", text without braces, a run of "}".
  std::string out;
  // A group is dropped only when a '{' run is followed by brace-free text and then by '}'. The
  // runs need not match in length, so "{{red}Apple" gives "Apple", while in "{a{b}" the first '{'
  // is kept because another '{' comes before any '}', giving "{a".
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '{') {
      size_t j = i;
      while (j < text.size() && text[j] == '{') ++j;
      size_t k = j;
      while (k < text.size() && text[k] != '{' && text[k] != '}') ++k;
      if (k < text.size() && text[k] == '}') {
        while (k < text.size() && text[k] == '}') ++k;
        i = k;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::string PresetComparisonText(std::string_view rawRow, bool hasListMarkup, bool noMarkup) {
  std::string text(rawRow);
  // With noMarkup the raw row is compared as it stands; escapes aren't resolved on either path.
  if (noMarkup) return text;
  if (hasListMarkup) {
    size_t end = LeadingGroupEnd(text, "{{{", "}}}");
    if (end != std::string::npos) text.erase(0, end);
  }
  size_t end = LeadingGroupEnd(text, "{{", "}}");
  if (end != std::string::npos) text.erase(0, end);
  // Only the first cell's leading "{...}" is removed, so "{{b}}{c}Apple|x" gives "Apple|x".
  if (Starts(text, "{")) {
    size_t close = text.find('}');
    if (close != std::string::npos) text.erase(0, close + 1);
  }
  return text;
}

bool ContainsWholeLine(std::string_view text, std::string_view line) {
  // The leading LF lets the first line match, and the LF closing the needle rules out partial
  // lines: in "a\nbc\n" the line "b" is not found but "bc" is, and a last line without an LF can
  // never match.
  std::string haystack = "\n" + std::string(text);
  std::string needle = "\n" + std::string(line) + "\n";
  return haystack.find(needle) != std::string::npos;
}

std::string ResultRowText(const std::vector<std::string>& cells) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) out += '|';
    for (char c : cells[i]) {
      if (c == '\\')
        out += "\\\\";
      else if (c == '|')
        out += "\\|";
      else
        out += c;
    }
  }
  return out;
}

bool PickListFilterAccepts(std::string_view search, std::string_view rowText) {
  // An empty search or the placeholder accepts every row.
  if (search == kSearchPlaceholder || search.empty()) return true;
  std::string row = Lower(rowText);
  std::string s = Lower(search);
  // An empty part never matches, so a bare "!", "!=" or "<>" search accepts every row through the
  // negations below.
  auto contains = [&row](std::string_view part) {
    return !part.empty() && row.find(part) != std::string::npos;
  };
  // The literal search is tried first, case-insensitively, so a row that itself contains "!x" is
  // accepted. Only after that is a leading "!=", "<>" or "!" read as a negation, with "!=" checked
  // before "!": "!apple" accepts "Pear" and rejects "Apple pie".
  if (contains(s)) return true;
  if (Starts(s, "!=")) return !contains(std::string_view(s).substr(2));
  if (Starts(s, "<>")) return !contains(std::string_view(s).substr(2));
  if (Starts(s, "!")) return !contains(std::string_view(s).substr(1));
  return false;
}

}  // namespace gui::detail

namespace gui {

std::vector<std::string> ResolveRowEscapes(std::string_view row) {
  // Splits a result row on unescaped bars and resolves its escapes, with no brace markup handling.
  std::vector<std::string> cells = detail::SplitCells(detail::Protect(row));
  for (auto& cell : cells) cell = detail::Unprotect(std::move(cell));
  return cells;
}

std::string ListIconCell(std::string_view text, std::string_view style) {
  std::string out;
  out.reserve(text.size() + style.size() + 2);
  // A "{style}" prefix is written when there is a style, or when the text itself starts with '{';
  // in that case the empty "{}" is taken as the cell markup and the text's own brace survives, so
  // "{x}" becomes "{}{x}".
  if (!style.empty() || (!text.empty() && text.front() == '{')) {
    out.append("{").append(style).append("}");
  }
  for (char c : text) {
    // Backslashes and bars in the text are escaped, while the style is written as it stands.
    if (c == '\\' || c == '|') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace gui
