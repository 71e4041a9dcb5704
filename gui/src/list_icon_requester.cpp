/*
 * Shows a modal window with a multi-column list built from item text and blocks until the user
 * confirms, cancels or the program is to end, then returns the chosen rows as text. One PickList
 * per call holds the gadget numbers, the mode and which rows are chosen, keyed by each row's place
 * in items so that search filtering can hide and refill rows without losing choices.
 * ListIconRequester builds the window, fills and preselects the list, then runs an event loop
 * through HandleEvent and UpdateRemembered. Once the loop ends it reads the result from the list,
 * and only then closes the window. Defaults shared by every call sit in one static, which holds
 * the default size and the cached check-button pictures.
 */
#include "gui/list_icon_requester.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <unordered_set>
#include <vector>

#include "gui/colour_font_strings.h"
#include "gui/pick_list_markup.h"
#include "gui/requester_geometry.h"
#include "platform/window_system.h"
#include "tolvek/callstack.h"

namespace gui {

using namespace platform;

namespace {

// Process-wide settings that every call reads: the size a window opens with when none is
// remembered, and the numbers of the three check-button pictures, 0 until made.
struct Defaults {
  int width = 400;
  int height = 300;
  int checkImages[3] = {0, 0, 0};
};
// A function-local static, so the defaults are built on first use whatever the order of static
// initialisation.
Defaults& RequesterDefaults() {
  static Defaults defaults;
  return defaults;
}

// Layout sizes in pixels: the gap around and between elements, the height of the search row and
// the status text, and the height of the confirm button.
constexpr int kMargin = 5;
constexpr int kRowHeight = 24;
constexpr int kButtonHeight = 28;
constexpr int kTimerSearch = 1;
// Menu event ids for the keyboard shortcuts; they are kept apart from the context-menu ids so that
// one kEventMenu switch can tell them apart.
enum Shortcut { kShortcutEscape = 1, kShortcutReturn = 2, kShortcutFind = 3 };
enum MenuEntry {
  kMenuExpand = 10,
  kMenuCopyCell = 11,
  kMenuCopyLine = 12,
  kMenuCopyColumn = 13,
  kMenuCopyTable = 14,
};
// Chosen from the flags at the start of the call; LIR_MultiSelect wins when both mode flags are
// set.
enum class Mode { kSingle, kMulti, kCheck };

// Image numbers the layer hands out start at 100,000, so only int's own range caps a field.
int NumberField(const std::string& text) {
  // Digits are read up to the first non-digit, and the value is capped at INT_MAX rather than
  // overflowing: "120px" gives 120, while "*", "" and "x1" give 0.
  constexpr long long kLargest = std::numeric_limits<int>::max();
  long long value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    // The cap is applied after every digit, so value * 10 stays far inside long long.
    value = std::min<long long>(value * 10 + (c - '0'), kLargest);
  }
  return int(value);
}

// Splits at every "|" with no escaping: "a||b" gives "a", "" and "b"; "" gives one empty part, so
// the result is never empty.
std::vector<std::string> SplitBars(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t bar = text.find('|', start);
    // When no bar is found, npos as the length takes the rest of the text.
    parts.push_back(text.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) return parts;
    start = bar + 1;
  }
}

// Working state of one call.
struct PickList {
  int64_t flags = 0;
  Mode mode = Mode::kSingle;
  std::string items, columnWidths;
  // The widths as the columns were made: a fixed one may be wider than asked for.
  std::string shownWidths;
  // The place in items of each row the list shows now.
  std::vector<size_t> shown;
  // The rows chosen so far, also those the filter hides, by their place in items: two rows
  // that read the same are still two rows to the user.
  std::unordered_set<size_t> remembered;
  // A gadget field of -1 means that element was not made, and Layout and HandleEvent test for >=
  // 0; lst and window are always made.
  int window = 0, msg = -1, sea = -1, lst = 0, but = -1, stb = -1;
  int cha = -1, chn = -1, chi = -1;
  // The number of titles in columns; width fields beyond it are never applied to the list.
  int columnCount = 1;
  // Both popup menus are made on every call, even when neither menu flag is set, and freed at the
  // end.
  int rowMenu = 0, emptyMenu = 0;
  // The cell the last right-click on a row hit; the menu actions use it, so a click on empty space
  // reuses the previous row, and row 0 before any click.
  int recordedRow = 0, recordedColumn = 0;
  // cancelled and done end the event loop; showsPlaceholder tells the grey hint text apart from
  // the same words typed by the user.
  bool cancelled = false, done = false, showsPlaceholder = false;
};

// Reads the shown text of every column, so markup and escapes are already gone.
std::vector<std::string> RowCells(const PickList& p, int row) {
  std::vector<std::string> cells;
  for (int c = 0; c < p.columnCount; ++c) cells.push_back(GetGadgetItemText(p.lst, row, c));
  return cells;
}

// FillList stores 1 as item data for a row whose style locks it; a locked row can never be
// confirmed or returned.
bool IsLocked(const PickList& p, int row) {
  return GetGadgetItemData(p.lst, row) == 1;
}

// Returns the first selected row, which in single mode is the only one; -1 when nothing is
// selected.
int CurrentRow(const PickList& p) {
  int count = CountGadgetItems(p.lst);
  for (int r = 0; r < count; ++r)
    if (GetGadgetItemState(p.lst, r) & kItemSelected) return r;
  return -1;
}

// Stacks from the top: message, search row, list, then button or status text, with the list taking
// whatever height is left. Example: a 400 x 300 window with a button only gives a 257-high list at
// y 5 and the button at y 267.
void Layout(const PickList& p) {
  int w = WindowWidth(p.window), h = WindowHeight(p.window);
  int inner = std::max(w - 2 * kMargin, 1);
  int y = kMargin;
  if (p.msg >= 0) {
    ResizeGadget(p.msg, kMargin, y, inner, kKeepValue);
    // The message is first set to full width so that its required height is measured for that
    // width, and never less than 16.
    int need = std::max(GadgetRequiredHeight(p.msg), 16);
    ResizeGadget(p.msg, kKeepValue, kKeepValue, kKeepValue, need);
    y += need + kMargin;
  }
  if (p.sea >= 0) {
    int x = kMargin;
    // The check buttons are square and placed 2 apart, and the search field takes the width they
    // leave.
    for (int button : {p.cha, p.chn, p.chi}) {
      if (button < 0) continue;
      ResizeGadget(button, x, y, kRowHeight, kRowHeight);
      x += kRowHeight + 2;
    }
    ResizeGadget(p.sea, x, y, std::max(w - kMargin - x, 1), kRowHeight);
    y += kRowHeight + kMargin;
  }
  // The status text is 20 high and the button 28.
  int bottom = p.but >= 0 ? kButtonHeight : kRowHeight - 4;
  int listHeight = std::max(h - y - bottom - 2 * kMargin, 1);
  ResizeGadget(p.lst, kMargin, y, inner, listHeight);
  int status = p.but >= 0 ? p.but : p.stb;
  // Exactly one of but and stb exists, chosen by mode, so status is always a made gadget.
  ResizeGadget(status, kMargin, y + listHeight + kMargin, inner, bottom);
}

// A fixed column is never narrower than its title: a width chosen for one font cuts the title
// off in a larger one. The "*" columns share what the fixed ones leave as they are shown.
void FitColumnTitles(PickList& p) {
  // A field that is "*" or reads as 0 or less is left for ApplyStarWidths.
  std::vector<std::string> fields = SplitBars(p.columnWidths);
  for (size_t k = 0; k < fields.size() && int(k) < p.columnCount; ++k) {
    const int width = NumberField(fields[k]);
    // Columns beyond the width fields keep the width they were made with.
    if (fields[k] == "*" || width <= 0) continue;
    const int fitting = std::max(width, GadgetColumnTitleWidth(p.lst, int(k)));
    SetGadgetColumnWidth(p.lst, int(k), fitting);
    fields[k] = std::to_string(fitting);
  }
  p.shownWidths.clear();
  // Example: widths "60|*" with a first title needing 85 gives shownWidths "85|*", so the star
  // share is computed from 85.
  for (size_t k = 0; k < fields.size(); ++k) p.shownWidths += (k ? "|" : "") + fields[k];
}

// The star columns get the width the fixed ones leave, recomputed from the list's current width on
// every resize.
void ApplyStarWidths(const PickList& p) {
  int share = detail::StarColumnWidth(p.shownWidths, GadgetWidth(p.lst));
  std::vector<std::string> fields = SplitBars(p.shownWidths);
  for (size_t k = 0; k < fields.size(); ++k)
    if (fields[k] == "*" && int(k) < p.columnCount) SetGadgetColumnWidth(p.lst, int(k), share);
}

std::string SearchText(const PickList& p) {
  return p.sea >= 0 ? GetGadgetText(p.sea) : "";
}

// Rebuilds the list for the current search text and marks again every shown row that was chosen
// before; this relies on UpdateRemembered having saved the choices from the list before it is
// cleared.
void Refill(PickList& p) {
  TOLVEK_TRACE("ListIconRequester_Refill");
  ClearGadgetItems(p.lst);
  std::string filter = SearchText(p);
  detail::ListIconRequester_FillList(p.lst, p.items, p.flags, &filter, &p.shown);
  int count = CountGadgetItems(p.lst);
  for (int r = 0; r < count; ++r) {
    // shown maps the list row back to its place in items, so a choice follows the row even when
    // the filter moves it.
    if (!p.remembered.contains(p.shown[size_t(r)])) continue;
    if (p.mode == Mode::kCheck)
      SetGadgetItemState(p.lst, r, kItemChecked);
    else
      SetGadgetItemState(p.lst, r, kItemSelected);
  }
}

// Copies the list's current marks into remembered for the rows on show only; rows the filter hides
// keep whatever they had. In single mode every shown row is erased, so remembered stays empty
// there and Refill reselects nothing.
void UpdateRemembered(PickList& p) {
  int count = CountGadgetItems(p.lst);
  for (int r = 0; r < count; ++r) {
    int state = GetGadgetItemState(p.lst, r);
    // The selection counts in multi mode, and the check mark in check mode.
    if ((p.mode == Mode::kMulti && (state & kItemSelected)) ||
        (p.mode == Mode::kCheck && (state & kItemChecked)))
      p.remembered.insert(p.shown[size_t(r)]);
    else
      p.remembered.erase(p.shown[size_t(r)]);
  }
}

// Shows the hint in grey while the field is empty and not focused.
void ShowPlaceholder(PickList& p) {
  SetGadgetText(p.sea, detail::kSearchPlaceholder);
  SetGadgetColor(p.sea, kFrontColor, Rgb(128, 128, 128));
  p.showsPlaceholder = true;
}

void ClearPlaceholder(PickList& p) {
  // The hint is removed only if the field still holds it and it was set as a hint, so text the
  // user typed that matches the hint is kept.
  if (GetGadgetText(p.sea) != detail::kSearchPlaceholder || !p.showsPlaceholder) return;
  SetGadgetText(p.sea, "");
  SetGadgetColor(p.sea, kFrontColor, 0);
  p.showsPlaceholder = false;
}

// Used by Ctrl+F: focusing by shortcut clears the hint just as a click into the field does.
void FocusSearch(PickList& p) {
  if (p.sea < 0) return;
  SetActiveGadget(p.sea);
  ClearPlaceholder(p);
}

// how 0 checks, 1 unchecks and 2 flips every shown row; the selected bit is kept. Hidden rows are
// not touched.
void CheckAll(PickList& p, int how) {
  int count = CountGadgetItems(p.lst);
  for (int r = 0; r < count; ++r) {
    int state = GetGadgetItemState(p.lst, r);
    // The flip reads each row's own current check state.
    bool checked = how == 0 ? true : how == 1 ? false : !(state & kItemChecked);
    SetGadgetItemState(p.lst, r, (state & kItemSelected) | (checked ? kItemChecked : 0));
  }
}

void ShowContextMenu(PickList& p) {
  // The row and column under the pointer, not the selection: the user means what he
  // clicked on, with the list scrolled as it is.
  int x = EventMouseX(), y = EventMouseY();
  // The mouse position is relative to the list; it is converted to screen coordinates for the
  // popup.
  int row = ListIconRowAt(p.lst, x, y);
  int sx = GadgetScreenX(p.lst) + x, sy = GadgetScreenY(p.lst) + y;
  if (row >= 0) {
    p.recordedRow = row;
    int column = ListIconColumnAt(p.lst, x);
    // A click beside the columns keeps the column recorded before.
    if (column >= 0) p.recordedColumn = column;
    DisplayPopupMenu(p.rowMenu, p.window, sx, sy);
  } else {
    DisplayPopupMenu(p.emptyMenu, p.window, sx, sy);
  }
}

// Acts on the recorded cell; the copies use the shown cell text without escapes, with tabs between
// cells and LFs between rows.
void MenuAction(PickList& p, int id) {
  std::string text;
  int count = CountGadgetItems(p.lst);
  switch (id) {
    case kMenuExpand:
      MessageRequester("", GetGadgetItemText(p.lst, p.recordedRow, p.recordedColumn));
      return;
    case kMenuCopyCell:
      text = GetGadgetItemText(p.lst, p.recordedRow, p.recordedColumn);
      break;
    case kMenuCopyLine:
      // A row is joined with tabs in column order.
      for (const auto& cell : RowCells(p, p.recordedRow)) {
        if (!text.empty()) text += '\t';
        text += cell;
      }
      break;
    case kMenuCopyColumn:
      for (int r = 0; r < count; ++r) {
        if (!text.empty()) text += '\n';
        text += GetGadgetItemText(p.lst, r, p.recordedColumn);
      }
      break;
    // The column titles form the first line, and each shown row follows it; hidden rows are not
    // copied.
    case kMenuCopyTable: {
      auto line = [](const std::vector<std::string>& cells) {
        std::string out;
        for (size_t c = 0; c < cells.size(); ++c) out += (c ? "\t" : "") + cells[c];
        return out;
      };
      std::vector<std::string> titles;
      for (int c = 0; c < p.columnCount; ++c) titles.push_back(GetGadgetColumnTitle(p.lst, c));
      text = line(titles);
      for (int r = 0; r < count; ++r) {
        if (!text.empty()) text += '\n';
        text += line(RowCells(p, r));
      }
      break;
    }
    default:
      return;
  }
  SetClipboardText(text);
}

// The items are added to whichever menu was created last, so the order of calls decides which menu
// gets them.
void CreateMenus(PickList& p) {
  bool expand = p.flags & LIR_ExpandCell, copy = p.flags & LIR_CopyMenu;
  // The menu for clicks on a row: expand, then cell, line, column and table copies, split by
  // separators.
  p.rowMenu = CreatePopupMenu(kNewNumber);
  if (expand) MenuItem(kMenuExpand, "Expand cell ...");
  if (expand && copy) MenuBar();
  if (copy) {
    MenuItem(kMenuCopyCell, "Copy cell to clipboard");
    MenuBar();
    MenuItem(kMenuCopyLine, "Copy line to clipboard");
    MenuItem(kMenuCopyColumn, "Copy column to clipboard");
    MenuBar();
    MenuItem(kMenuCopyTable, "Copy table to clipboard");
  }
  // The menu for clicks on empty space offers only what needs no row of its own.
  p.emptyMenu = CreatePopupMenu(kNewNumber);
  if (expand) MenuItem(kMenuExpand, "Expand cell ...");
  if (expand && copy) MenuBar();
  if (copy) MenuItem(kMenuCopyTable, "Copy table to clipboard");
}

// Sets cancelled or done to end the loop; every event in the window passes through here before
// UpdateRemembered runs.
void HandleEvent(PickList& p, int event) {
  int gadget = EventGadget();
  int subtype = EventSubtype();
  switch (event) {
    case kEventSizeWindow:
      Layout(p);
      ApplyStarWidths(p);
      return;
    case kEventCloseWindow:
      p.cancelled = true;
      return;
    case kEventTimer:
      // The timer is removed when it fires, so each pause in typing refills the list once.
      if (EventTimer() == kTimerSearch) {
        RemoveWindowTimer(p.window, kTimerSearch);
        Refill(p);
      }
      return;
    case kEventMenu: {
      int id = EventMenu();
      if (id == kShortcutEscape) {
        p.cancelled = true;
      } else if (id == kShortcutReturn) {
        int row = CurrentRow(p);
        // Return confirms only in single mode and only with an unlocked row selected; in the other
        // modes the button confirms.
        if (p.mode == Mode::kSingle && row >= 0 && !IsLocked(p, row)) p.done = true;
      } else if (id == kShortcutFind) {
        FocusSearch(p);
      } else if (id >= kMenuExpand && id <= kMenuCopyTable) {
        MenuAction(p, id);
      }
      return;
    }
    case kEventGadget:
      break;
    default:
      return;
  }
  if (gadget == p.lst) {
    // Right-clicks open a menu only when at least one of the two menu flags is set.
    if (subtype == kSubRightClick && (p.flags & (LIR_CopyMenu | LIR_ExpandCell))) {
      ShowContextMenu(p);
    } else if (subtype == kSubLeftDoubleClick && p.mode == Mode::kSingle) {
      int row = CurrentRow(p);
      if (row >= 0 && !IsLocked(p, row)) p.done = true;
    }
  } else if (gadget == p.but && p.but >= 0 && subtype == kSubLeftClick) {
    // Clearing the search and refilling shows every row again with its remembered check, so
    // checked rows the filter hid are in the list when the result is read from it.
    if (p.mode == Mode::kCheck && p.sea >= 0) {
      SetGadgetText(p.sea, "");
      p.showsPlaceholder = false;
      Refill(p);
    }
    p.done = true;
  } else if (gadget == p.sea && p.sea >= 0) {
    if (subtype == kSubFocus) {
      ClearPlaceholder(p);
    } else if (subtype == kSubLostFocus) {
      if (GetGadgetText(p.sea).empty()) ShowPlaceholder(p);
    } else if (subtype == kSubChange) {
      // Any edit makes the text the user's own, so it is shown in normal colour and is no longer
      // treated as the hint.
      p.showsPlaceholder = false;
      SetGadgetColor(p.sea, kFrontColor, 0);
      // Restarting a 250 ms timer on every change delays the refill until typing pauses.
      RemoveWindowTimer(p.window, kTimerSearch);
      AddWindowTimer(p.window, kTimerSearch, 250);
    }
  } else if (subtype == kSubLeftClick && p.mode == Mode::kCheck) {
    // With both mode flags the buttons are shown but do nothing.
    if (gadget == p.cha)
      CheckAll(p, 0);
    else if (gadget == p.chn)
      CheckAll(p, 1);
    else if (gadget == p.chi)
      CheckAll(p, 2);
  }
}

// A ticked box, an empty box, and a ticked box in front of an empty one.
int MakeCheckImage(int which) {
  // Pixels outside the boxes stay fully transparent.
  const uint32_t kInk = Rgba(0, 0, 0, 255), kPaper = Rgba(255, 255, 255, 255);
  int image = CreateImage(kNewNumber, 16, 16, Rgba(0, 0, 0, 0));
  auto box = [&](int x0, int y0, int size, bool tick) {
    for (int y = y0; y < y0 + size; ++y)
      for (int x = x0; x < x0 + size; ++x) {
        bool edge = x == x0 || y == y0 || x == x0 + size - 1 || y == y0 + size - 1;
        SetImagePixel(image, x, y, edge ? kInk : kPaper);
      }
    if (!tick) return;
    // The tick is size - 4 pixels wide and two pixels thick, because each point also colours the
    // pixel above it.
    for (int i = 0; i < size - 4; ++i) {
      int x = x0 + 2 + i;
      // For the first third of the width the tick goes down, then it rises to 3 pixels above the
      // box's bottom edge. Example, size 14 at y0 1: y runs 8, 9, 10, then from 12 upward.
      int y = i < (size - 4) / 3 ? y0 + size / 2 + i : y0 + size - 3 - (i - (size - 4) / 3);
      SetImagePixel(image, x, y, kInk);
      SetImagePixel(image, x, y - 1, kInk);
    }
  };
  // The ticked 11-pixel box is drawn last, so it covers the lower left of the empty one.
  if (which == 2) {
    box(5, 0, 11, false);
    box(0, 5, 11, true);
  } else {
    box(1, 1, 14, which == 0);
  }
  return image;
}

}  // namespace

namespace detail {

// which must be 0, 1 or 2, as it indexes the three stored numbers.
int CheckButtonImage(int which) {
  auto& images = RequesterDefaults().checkImages;
  // The picture is made again when the stored number is not a valid image, including the 0 it
  // starts with.
  if (!IsImage(images[which])) images[which] = MakeCheckImage(which);
  return images[which];
}

// Sets the default size back to 400 x 300 and the stored picture numbers to 0.
void ResetListIconRequesterDefaults() {
  RequesterDefaults() = Defaults{};
}

// "*" fields are counted; every other field adds its leading number, so a missing or non-numeric
// width adds 0.
int StarColumnWidth(const std::string& columnWidths, int listWidth) {
  int fixed = 0, stars = 0;
  for (const auto& field : SplitBars(columnWidths)) {
    if (field == "*")
      ++stars;
    else
      fixed += NumberField(field);
  }
  if (stars == 0) return 0;
  // Example: "100|*|*" in a 430-wide list gives (430 - 100 - 30) / 2 = 150; with no star the
  // result is 0.
  return std::max((listWidth - fixed - 30) / stars, 0);
}

// Rows are appended after those already in the list, so callers clear the list first when
// refilling.
void ListIconRequester_FillList(int list, const std::string& items, int64_t flags,
                                const std::string* filter, std::vector<size_t>* shown) {
  TOLVEK_TRACE("ListIconRequester_FillList");
  bool noMarkup = flags & LIR_NoMarkup;
  // With LIR_NoMarkup, brace text is not taken as a list style and ParseMarkedRow is told so.
  std::optional<std::string> listStyleText = noMarkup ? std::nullopt : ListStyleText(items);
  std::vector<tolvek::CssStyle> listStyle;
  if (listStyleText) listStyle = ParseStyleText(*listStyleText);
  if (shown) shown->clear();
  const std::vector<std::string> rows = SplitItemRows(items);
  for (size_t place = 0; place < rows.size(); ++place) {
    // Whether the items open a list style changes how a row's markup is read.
    MarkedRow row = ParseMarkedRow(rows[place], listStyleText.has_value(), noMarkup);
    if (filter) {
      std::string text;
      // The filter sees the cells without markup, joined by LF, the same way they are added to the
      // list.
      for (size_t c = 0; c < row.cells.size(); ++c) text += (c ? "\n" : "") + row.cells[c];
      if (!PickListFilterAccepts(*filter, text)) continue;
    }
    if (shown) shown->push_back(place);
    RowLook look = ComputeRowLook(listStyle, row);
    int image = 0;
    if (look.image) {
      // An image key counts only when its value reads as the number of an existing image; anything
      // else shows no picture.
      int number = NumberField(*look.image);
      if (IsImage(number)) image = number;
    }
    std::string cellText;
    // LF separates the column texts of one list item.
    for (size_t c = 0; c < row.cells.size(); ++c) cellText += (c ? "\n" : "") + row.cells[c];
    int index = CountGadgetItems(list);
    AddGadgetItem(list, -1, cellText, image);
    // Every row gets its locked flag written, including 0, so IsLocked reads a known value.
    SetGadgetItemData(list, index, look.locked ? 1 : 0);
    if (look.front) SetGadgetItemColor(list, index, kFrontColor, *look.front);
    if (look.back) SetGadgetItemColor(list, index, kBackColor, *look.back);
    for (size_t c = 0; c < look.cellFront.size(); ++c) {
      if (look.cellFront[c])
        SetGadgetItemColor(list, index, kFrontColor, *look.cellFront[c], int(c));
      if (look.cellBack[c]) SetGadgetItemColor(list, index, kBackColor, *look.cellBack[c], int(c));
    }
  }
}

}  // namespace detail

// Changes the size that later calls open with; a remembered geometry still wins. Always returns 0.
int ListIconRequester_SetDefaultSize(int width, int height) {
  TOLVEK_TRACE("ListIconRequester_SetDefaultSize");
  RequesterDefaults().width = width;
  RequesterDefaults().height = height;
  return 0;
}

std::string ListIconRequester(const std::string& title, const std::string& message,
                              const std::string& hint, const std::string& columns,
                              const std::string& columnWidths, const std::string& items,
                              const std::string& preset, int parentWindow, int64_t flags,
                              const std::string& name) {
  return ListIconRequester(title, message, hint, columns, columnWidths, items, preset, parentWindow,
                           flags, name, nullptr);
}

std::string ListIconRequester(const std::string& title, const std::string& message,
                              const std::string& hint, const std::string& columns,
                              const std::string& columnWidths, const std::string& items,
                              const std::string& preset, int parentWindow, int64_t flags,
                              const std::string& name, std::vector<size_t>* chosen) {
  TOLVEK_TRACE("ListIconRequester");
  // chosen is emptied even when the call is cancelled.
  if (chosen) chosen->clear();
  PickList p;
  p.flags = flags;
  p.items = items;
  // Multi wins over check when both flags are set; the check buttons and the check-style texts
  // then still follow the LIR_CheckBoxes flag alone.
  p.mode = (flags & LIR_MultiSelect)  ? Mode::kMulti
           : (flags & LIR_CheckBoxes) ? Mode::kCheck
                                      : Mode::kSingle;
  // The normalised preset ends in one LF, so each preset line, the last one too, is cut at an LF.
  // Example: "a|b\n\n" gives the one line "a|b".
  std::string normalisedPreset = detail::NormalisePreset(preset);
  std::unordered_set<std::string> presetLines;
  for (size_t start = 0; start < normalisedPreset.size();) {
    size_t lf = std::min(normalisedPreset.find('\n', start), normalisedPreset.size());
    presetLines.insert(normalisedPreset.substr(start, lf - start));
    start = lf + 1;
  }
  p.columnWidths = columnWidths;
  // Spaces are dropped, so "100 | *" works as "100|*" and the star test matches.
  std::erase(p.columnWidths, ' ');

  std::string msgText = message, hintText = hint;
  // Check-box lists get their own default texts; the hint becomes the button's label.
  if (flags & LIR_CheckBoxes) {
    if (msgText.empty()) msgText = "Select item(s) by checking/unchecking ...";
    if (hintText.empty()) hintText = "Ok";
  }
  if (hintText.empty()) hintText = "Select item by doubleclicking ...";

  // A parent number that no longer names a window is treated as no parent.
  bool hasParent = parentWindow != kNoParent && IsWindow(parentWindow);
  Defaults& defaults = RequesterDefaults();
  int x = 0, y = 0, w = defaults.width, h = defaults.height;
  // The geometry is remembered per set of columns, widths and name, so different lists opened from
  // one place keep their own sizes.
  std::string requesterPart = columns + "-" + p.columnWidths + "-" + name;
  RequesterGeometry remembered;
  if ((flags & LIR_RememberGeometry) &&
      RequesterGeometry_Load("ListIconRequester", requesterPart, remembered)) {
    x = remembered.x;
    y = remembered.y;
    w = remembered.width;
    h = remembered.height;
  } else if (hasParent) {
    // Centres the window on the parent: a parent at 100,100 sized 800 x 600 with a 400 x 300
    // window gives 300,250.
    x = WindowX(parentWindow) + WindowWidth(parentWindow) / 2 - w / 2;
    y = WindowY(parentWindow) + WindowHeight(parentWindow) / 2 - h / 2;
  }

  // The window opens invisible so it is shown only once built and laid out.
  uint32_t windowFlags = kWindowCloseBox | kWindowTitleBar | kWindowSizable | kWindowInvisible;
  if (flags & LIR_ToolWindow) windowFlags |= kWindowTool;
  p.window = OpenWindow(kNewNumber, x, y, std::max(w, 1), std::max(h, 1), title, windowFlags,
                        hasParent ? parentWindow : kNoParent);

  if (!msgText.empty()) {
    p.msg = TextGadget(kNewNumber, 0, 0, 10, 10, msgText);
    SetGadgetName(p.msg, "msg");
  }
  if (flags & LIR_SearchField) {
    // The three check buttons exist only with both a search field and check boxes.
    if (flags & LIR_CheckBoxes) {
      const char* tips[] = {"Check all", "Uncheck all", "Check inverse"};
      const char* names[] = {"cha", "chn", "chi"};
      int* buttons[] = {&p.cha, &p.chn, &p.chi};
      for (int i = 0; i < 3; ++i) {
        // With both mode flags the buttons stay without pictures.
        int image = p.mode == Mode::kCheck ? detail::CheckButtonImage(i) : 0;
        *buttons[i] = ButtonImageGadget(kNewNumber, 0, 0, kRowHeight, kRowHeight, image);
        GadgetToolTip(*buttons[i], tips[i]);
        SetGadgetName(*buttons[i], names[i]);
      }
    }
    p.sea = StringGadget(kNewNumber, 0, 0, 10, kRowHeight, "");
    SetGadgetName(p.sea, "sea");
  }
  uint32_t listFlags = kListIconFullRowSelect | kListIconAlwaysShowSelection;
  // Check boxes and multi-select are exclusive here, because mode takes only one of them.
  if (p.mode == Mode::kMulti) listFlags |= kListIconMultiSelect;
  if (p.mode == Mode::kCheck) listFlags |= kListIconCheckBoxes;
  std::vector<std::string> titles = SplitBars(columns);
  std::vector<std::string> widths = SplitBars(p.columnWidths);
  // A missing or "*" width gives 0 to the column; FitColumnTitles and ApplyStarWidths size those
  // later.
  auto widthOf = [&widths](size_t k) { return k < widths.size() ? NumberField(widths[k]) : 0; };
  // titles always has at least one entry, even for empty columns.
  p.lst = ListIconGadget(kNewNumber, 0, 0, 10, 10, titles[0], widthOf(0), listFlags);
  SetGadgetName(p.lst, "lst");
  for (size_t k = 1; k < titles.size(); ++k) AddGadgetColumn(p.lst, int(k), titles[k], widthOf(k));
  p.columnCount = int(titles.size());
  // Has to run after all columns exist, since it measures each column's title.
  FitColumnTitles(p);
  // Single mode confirms by double-click or Return, so it shows a status text; the other modes
  // need a button.
  if (p.mode == Mode::kSingle) {
    p.stb = TextGadget(kNewNumber, 0, 0, 10, 10, hintText);
    SetGadgetName(p.stb, "stb");
  } else {
    p.but = ButtonGadget(kNewNumber, 0, 0, 10, kButtonHeight, hintText);
    SetGadgetName(p.but, "but");
  }
  // The field starts unfocused with the hint shown.
  if (p.sea >= 0) ShowPlaceholder(p);

  // The minimum size is what the elements need; a smaller remembered size is enlarged.
  int minW = 200;
  // 10 for the margins, 60 for the list, the bottom element and one more gap; the message adds 21
  // and the search row 29.
  int minH = kMargin * 2 + 60 + (p.but >= 0 ? kButtonHeight : kRowHeight) + kMargin;
  if (p.msg >= 0) minH += 16 + kMargin;
  if (p.sea >= 0) minH += kRowHeight + kMargin;
  WindowMinimumSize(p.window, minW, minH);
  if (WindowWidth(p.window) < minW || WindowHeight(p.window) < minH)
    ResizeWindow(p.window, kKeepValue, kKeepValue, std::max(WindowWidth(p.window), minW),
                 std::max(WindowHeight(p.window), minH));
  Layout(p);
  HideWindow(p.window, false);
  // The stored x and y are set again once the window is shown.
  ResizeWindow(p.window, x, y, kKeepValue, kKeepValue);
  SetActiveWindow(p.window);
  if (flags & LIR_StayOnTop) StickyWindow(p.window, true);
  // The parent is disabled only when it exists, and it is enabled again only under the same test.
  bool disableParent = (flags & LIR_DisableParent) && hasParent;
  if (disableParent) DisableWindow(parentWindow, true);

  // The list style's font is applied before the rows are added.
  if (!(flags & LIR_NoMarkup)) {
    if (auto styleText = detail::ListStyleText(items)) {
      if (auto font = detail::ListFontDescription(detail::ParseStyleText(*styleText))) {
        int f = GetFontFromString(*font);
        if (f != -1) SetGadgetFont(p.lst, f);
      }
    }
  }
  // The first fill has no filter, so list row r is item row r, which the preset loop below relies
  // on.
  detail::ListIconRequester_FillList(p.lst, items, flags, nullptr, &p.shown);

  if (!normalisedPreset.empty()) {
    // The raw preset keeps its brace groups and ends in exactly one LF, as NormalisePreset's
    // result does.
    std::string rawPreset = preset;
    while (!rawPreset.empty() && rawPreset.back() == '\n') rawPreset.pop_back();
    rawPreset += '\n';
    bool hasListMarkup = !(flags & LIR_NoMarkup) && detail::ListStyleText(items).has_value();
    std::vector<std::string> raw = detail::SplitItemRows(items);
    int count = CountGadgetItems(p.lst);
    // A row matches either by its comparison text against a normalised preset line, or by its raw
    // text as a whole line of the raw preset.
    for (int r = 0; r < count && r < int(raw.size()); ++r) {
      std::string text = detail::PresetComparisonText(raw[r], hasListMarkup, flags & LIR_NoMarkup);
      // A row the preset names exactly as the items give it counts too: the preset loses its
      // brace groups, so a row whose text holds braces (a rule "\d{3}") would otherwise never
      // be preselected, and a check-box list confirmed unchanged would uncheck it.
      if (!presetLines.contains(text) && !detail::ContainsWholeLine(rawPreset, raw[r])) continue;
      if (p.mode == Mode::kCheck) {
        SetGadgetItemState(p.lst, r, kItemChecked);
      } else {
        SetGadgetItemState(p.lst, r, kItemSelected);
        // Single mode selects only the first matching row.
        if (p.mode == Mode::kSingle) break;
      }
    }
  }

  CreateMenus(p);
  AddKeyboardShortcut(p.window, "Escape", kShortcutEscape);
  AddKeyboardShortcut(p.window, "Return", kShortcutReturn);
  AddKeyboardShortcut(p.window, "Enter", kShortcutReturn);
  if (flags & LIR_SearchField) AddKeyboardShortcut(p.window, "Ctrl+F", kShortcutFind);
  SetActiveGadget(p.lst);

  // First pass: as if just resized.
  Layout(p);
  ApplyStarWidths(p);
  // Records the preset choices before any event can refill the list.
  UpdateRemembered(p);
  // Each pass handles one event; events of other windows are waited on and then ignored.
  while (!p.cancelled && !p.done) {
    int event = WaitWindowEvent();
    // UpdateRemembered runs after every event, so remembered follows each click before the next
    // refill.
    if (EventWindow() == p.window) HandleEvent(p, event);
    UpdateRemembered(p);
    // The program is to end: the list leaves as its Cancel does.
    if (IsEndRequested()) p.cancelled = true;
  }

  // The result is read from the list itself while the window still exists.
  std::string result;
  if (p.cancelled) {
    result = "***CANCEL***";
  } else if (p.mode == Mode::kSingle) {
    int row = CurrentRow(p);
    if (row >= 0) result = detail::ResultRowText(RowCells(p, row));
    // shown gives the row's place in items, so equal-looking rows stay distinct for the caller.
    if (row >= 0 && chosen) chosen->push_back(p.shown[size_t(row)]);
  } else {
    int count = CountGadgetItems(p.lst);
    for (int r = 0; r < count; ++r) {
      int state = GetGadgetItemState(p.lst, r);
      // Check mode returns checked rows whether or not they are selected.
      bool taken = p.mode == Mode::kMulti ? (state & kItemSelected) : (state & kItemChecked);
      // Locked rows are left out even when selected or checked.
      if (!taken || IsLocked(p, r)) continue;
      if (!result.empty()) result += '\n';
      result += detail::ResultRowText(RowCells(p, r));
      if (chosen) chosen->push_back(p.shown[size_t(r)]);
    }
  }

  // Saved before CloseWindow, as the window's size and position are read from it.
  if (flags & LIR_RememberGeometry)
    RequesterGeometry_Save("ListIconRequester", requesterPart, p.window);
  CloseWindow(p.window);
  // The parent is enabled only if this call disabled it and it still exists, then given the focus
  // back.
  if (disableParent && IsWindow(parentWindow)) {
    DisableWindow(parentWindow, false);
    SetActiveWindow(parentWindow);
  }
  // Both menus are freed on every exit path, including cancel.
  FreeMenu(p.rowMenu);
  FreeMenu(p.emptyMenu);
  return result;
}

}  // namespace gui
