// The pick list driven through the loop hook as a user drives it: keys, clicks, the
// search field, check boxes, the copy menu and the remembered geometry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "gui/list_icon_requester.h"
#include "platform/window_system.h"
#include "real_message_box.h"
#include "scoped_env.h"

using namespace platform;
using namespace gui;

namespace {

constexpr const char* kTitle = "Pick";
constexpr const char* kRows = "alpha|one\nbeta|two\nGamma|three";

// Steps run one after another from the loop hook; a step returns true when it is done.
class Script {
 public:
  using Step = std::function<bool()>;
  // The constructor installs the hook at once, so the Script must be built before
  // ListIconRequester is called. The hook captures this, so the Script must also live until that
  // call returns.
  explicit Script(std::vector<Step> steps) : m_steps(std::move(steps)) {
    SetLoopHook([this] { Run(); });
  }
  // Clearing the hook here means a later loop turn cannot call Run on a destroyed Script. Tests
  // that loop build a new Script in each pass, and each one removes its hook before the next
  // requester opens.
  ~Script() { SetLoopHook(nullptr); }
  // True only once every step has returned true. Tests check it after the requester returns, to
  // tell a requester that closed early apart from one that reached the end of the script.
  bool Finished() const { return m_next == m_steps.size(); }

 private:
  // Run is called once per turn of the requester's event loop. It counts every call, whether a
  // step finishes or not, so a step that keeps returning false eventually reaches the limit.
  void Run() {
    if (++m_calls > 1000) {  // about ten seconds: give up and cancel
      ADD_FAILURE() << "script stuck at step " << m_next;
      // The close event goes to the window found by kTitle, so the blocking requester call can
      // return instead of hanging the test.
      PostEvent(kEventCloseWindow, FindWindowByTitle(kTitle), -1);
      // Removing the hook stops further calls, so the failure is reported once and no more steps
      // run while the window closes.
      SetLoopHook(nullptr);
      return;
    }
    // At most one step is tried per call. A step that returns false is tried again on the next
    // call, which lets a step wait for the window, the filter or the clipboard.
    if (m_next < m_steps.size() && m_steps[m_next]()) ++m_next;
  }
  std::vector<Step> m_steps;
  size_t m_next = 0;
  int m_calls = 0;
};

// The window is looked up by title on every call. Opened treats a negative result as the window
// not being open yet.
int Win() {
  return FindWindowByTitle(kTitle);
}
// Gadgets are looked up by name inside the requester window, for example "lst", "sea", "but",
// "chi", "msg" or "stb".
int Gadget(const char* name) {
  return FindGadgetByName(Win(), name);
}
// The list gadget's widget is cast to a QTreeWidget, so tests can read items, icons and header
// positions directly.
QTreeWidget* List() {
  return static_cast<QTreeWidget*>(GadgetWidget(Gadget("lst")));
}

// Returns a point in viewport coordinates: 5 pixels into the column's section, and halfway down
// the row. With widths 50|50|50 and no scrolling, column 2 gives x = 100 + 5 = 105.
QPoint RowPoint(int row, int column = 0) {
  QTreeWidget* tree = List();
  QRect rect = tree->visualItemRect(tree->topLevelItem(row));
  int x = tree->header()->sectionViewportPosition(column) + 5;
  return QPoint(x, rect.center().y());
}

// Keys go to whatever has focus, such as the search field or the list. The window widget is used
// only when no widget has focus.
void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus ? focus : WindowWidget(Win()), Qt::Key(key), modifiers);
}

// The click goes to the viewport, not the tree, because item rectangles are measured in viewport
// coordinates.
void ClickRow(int row) {
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowPoint(row));
}

// A user's click on a row's check box: the item toggles as the delegate would toggle it.
void ToggleCheck(int row) {
  auto* item = List()->topLevelItem(row);
  // The current state is read first, so toggling the same row twice restores its original check.
  item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// Collects the text of each row the gadget shows now. The tests expect only the first column, for
// example "alpha" for the row alpha|one.
std::vector<std::string> ShownRows() {
  std::vector<std::string> rows;
  int list = Gadget("lst");
  // After filtering, the count covers only the rows that match, not the full item list.
  for (int r = 0; r < CountGadgetItems(list); ++r) rows.push_back(GetGadgetItemText(list, r));
  return rows;
}

bool Shows(std::vector<std::string> rows) {
  // Order matters as well as content, so a step that returns this waits until the filter has
  // applied and the rows appear in exactly that order.
  return ShownRows() == rows;
}

// Like a user: focus the field first, and type once the placeholder has gone.
bool Type(const char* text) {
  int sea = Gadget("sea");
  // While the field is not active, or still shows its placeholder, the step activates it and
  // returns false. No keys are sent until a later turn finds it ready.
  if (GetActiveGadget() != sea || GetGadgetText(sea) == "Enter search string ...") {
    SetActiveGadget(sea);
    return false;
  }
  // keyClicks sends one key event per character, so the requester sees typing rather than a set
  // text.
  QTest::keyClicks(GadgetWidget(sea), text);
  return true;
}

// Ctrl+A followed by Backspace empties the field through key events, so the requester reacts to an
// edit just as it would for a user.
void ClearSearch() {
  QWidget* sea = GadgetWidget(Gadget("sea"));
  QTest::keyClick(sea, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(sea, Qt::Key_Backspace);
}

// Every script starts with this step. It returns false until both the window and its list exist.
bool Opened() {
  return Win() >= 0 && Gadget("lst") >= 0;
}

class PickListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name includes the process id and the test name, so files remembered by one
    // test or a parallel run never reach another.
    m_home = std::filesystem::path(::testing::TempDir()) /
             ("picklist-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_home);
    // HOME and APPDATA both point to the temporary directory, so the requester's settings file is
    // written there whichever variable it reads.
    m_envHome.emplace("HOME", m_home.string());
    m_envAppData.emplace("APPDATA", m_home.string());
    // The clipboard is emptied so that copiedText in the copy-menu test only sees text put there
    // by a menu item.
    SetClipboardText("");
  }
  void TearDown() override {
    // The window layer is reset before the temporary home is removed.
    ResetLayer();
    std::filesystem::remove_all(m_home);
  }
  std::filesystem::path m_home;
  std::optional<lumivex_testing::ScopedEnv> m_envHome, m_envAppData;
};

// Flags 0 give single-select mode. Return and a double-click return the whole row with its columns
// joined by '|', while Escape and the close box return "***CANCEL***".
TEST_F(PickListTest, ReturnEscapeAndDoubleClickInSingleMode) {
  struct Case {
    const char* what;
    std::function<void()> act;
    std::string expected;
  } cases[] = {
      {"return",
       [] {
         ClickRow(1);
         Key(Qt::Key_Return);
       },
       "beta|two"},
      {"double-click",
       [] { QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, RowPoint(2)); },
       "Gamma|three"},
      {"escape",
       [] {
         ClickRow(1);
         Key(Qt::Key_Escape);
       },
       "***CANCEL***"},
      {"close box", [] { WindowWidget(Win())->close(); }, "***CANCEL***"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Script is built in each pass. The previous pass's Script is destroyed at the end of
    // the loop body, which removes its hook first.
    Script script({[] { return Opened(); },
                   [&] {
                     // The whole action runs in one step, so in the "return" case the click and
                     // the Return key arrive in the same loop turn.
                     c.act();
                     return true;
                   }});
    EXPECT_EQ(ListIconRequester(kTitle, "", "", "Name|Value", "100|*", kRows, "", kNoParent, 0, ""),
              c.expected);
  }
}

TEST_F(PickListTest, LockedRowsAreNeverReturned) {
  // {{locked}} and {{disabled}} prefixes mark rows that cannot be picked. In single mode, Return
  // on row 0 and a double-click on row 2 leave the requester open, which is why the next step's
  // Escape is needed.
  const std::string items = "{{locked}}alpha|one\nbeta|two\n{{disabled}}Gamma|three";
  {
    std::string status;
    Script script({[] { return Opened(); },
                   [&] {
                     // The status text is read before any action, so it shows the single-mode
                     // prompt.
                     status = GetGadgetText(Gadget("stb"));
                     ClickRow(0);
                     Key(Qt::Key_Return);
                     QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, RowPoint(2));
                     return true;
                   },
                   [] {
                     Key(Qt::Key_Escape);
                     return true;
                   }});
    EXPECT_EQ(ListIconRequester(kTitle, "", "", "A|B", "50|50", items, "", kNoParent, 0, ""),
              "***CANCEL***");
    EXPECT_EQ(status, "Select item by doubleclicking ...");
  }
  {
    std::string message, button;
    Script script({[] { return Opened(); },
                   [&] {
                     message = GetGadgetText(Gadget("msg"));
                     button = GetGadgetText(Gadget("but"));
                     // All three rows are toggled, but only beta is expected in the result,
                     // because the locked and disabled rows stay out.
                     for (int r = 0; r < 3; ++r) ToggleCheck(r);
                     return true;
                   },
                   [] {
                     // In check-box mode the "but" button reads "Ok" and confirms the checked
                     // rows.
                     QTest::mouseClick(GadgetWidget(Gadget("but")), Qt::LeftButton);
                     return true;
                   }});
    EXPECT_EQ(
        ListIconRequester(kTitle, "", "", "A|B", "50|50", items, "", kNoParent, LIR_CheckBoxes, ""),
        "beta|two");
    EXPECT_EQ(message, "Select item(s) by checking/unchecking ...");
    EXPECT_EQ(button, "Ok");
  }
}

TEST_F(PickListTest, SearchWithNegationFiltersAfterThePause) {
  // The expected filter results: "ga" keeps only Gamma, showing that matching ignores case;
  // "!=two" hides beta, whose cell is "two"; "!a" hides all three, since each contains "a"; "<>"
  // shows all three again.
  Script script({[] { return Opened(); },
                 [] {
                   // Before any typing, all rows show in the order of the items string.
                   return Shows({"alpha", "beta", "Gamma"});
                 },
                 [] { return Type("ga"); }, [] { return Shows({"Gamma"}); },
                 [] {
                   // If Type returns false, this step runs again and clears the field once more.
                   // That does no harm on a field that is already empty.
                   ClearSearch();
                   return Type("!=two");
                 },
                 [] {
                   return Shows({"alpha", "Gamma"});
                 },
                 [] {
                   ClearSearch();
                   return Type("!a");
                 },
                 [] { return Shows({}); },
                 [] {
                   ClearSearch();
                   return Type("<>");
                 },
                 [] {
                   return Shows({"alpha", "beta", "Gamma"});
                 },
                 [] {
                   Key(Qt::Key_Escape);
                   return true;
                 }});
  EXPECT_EQ(ListIconRequester(kTitle, "", "", "Name|Value", "100|*", kRows, "", kNoParent,
                              LIR_SearchField, ""),
            "***CANCEL***");
  // Finished shows that every filter state was reached before Escape. A stuck step would instead
  // hit the call limit and close the window.
  EXPECT_TRUE(script.Finished());
}

TEST_F(PickListTest, ChecksSurviveTheFilterAndComeBackOnConfirm) {
  // Check beta, filter to alpha, check it, confirm while beta is hidden: both come back.
  Script script({[] { return Opened(); },
                 [] {
                   // Row 1 is beta, checked before any filter is applied.
                   ToggleCheck(1);
                   return true;
                 },
                 [] { return Type("al"); }, [] { return Shows({"alpha"}); },
                 [] {
                   // With "al" typed, alpha is the only shown row, so row 0 is alpha here.
                   ToggleCheck(0);
                   return true;
                 },
                 [] {
                   QTest::mouseClick(GadgetWidget(Gadget("but")), Qt::LeftButton);
                   return true;
                 }});
  // Checked rows come back in item order, one per line. Alpha comes before beta even though beta
  // was checked first.
  EXPECT_EQ(ListIconRequester(kTitle, "", "", "Name|Value", "100|*", kRows, "", kNoParent,
                              LIR_CheckBoxes | LIR_SearchField, ""),
            "alpha|one\nbeta|two");
}

TEST_F(PickListTest, CheckButtonsAndPrefixRowsKeepTheirOwnChecks) {
  const std::string items = "ab\nb\nc";
  Script script({[] { return Opened(); },
                 [] {
                   ToggleCheck(0);
                   return true;
                 },  // "ab" must not drag "b" along
                 [] { return Type("b"); },
                 [] {
                   // "b" matches "ab" and "b" but not "c".
                   return Shows({"ab", "b"});
                 },
                 [] {
                   // The button inverts only the shown rows: ab goes from checked to unchecked,
                   // and b goes from unchecked to checked. The hidden c is untouched, so
                   // confirming returns only "b".
                   QTest::mouseClick(GadgetWidget(Gadget("chi")), Qt::LeftButton);
                   return true;
                 },
                 [] {
                   // inverted: ab off, b on
                   return GetGadgetItemState(Gadget("lst"), 1) & kItemChecked;
                 },
                 [] {
                   ClearSearch();
                   return true;
                 },
                 [] {
                   // Once the filter is cleared, all three rows show again before the confirm
                   // click.
                   return Shows({"ab", "b", "c"});
                 },
                 [] {
                   QTest::mouseClick(GadgetWidget(Gadget("but")), Qt::LeftButton);
                   return true;
                 }});
  EXPECT_EQ(ListIconRequester(kTitle, "", "", "X", "*", items, "", kNoParent,
                              LIR_CheckBoxes | LIR_SearchField, ""),
            "b");
}

// Rows that read the same keep their own checks through a refill, and the places the
// result names are those of the rows checked.
TEST_F(PickListTest, RowsThatReadTheSameKeepTheirOwnChecks) {
  // The two x rows read alike; the second differs only by a colour prefix. Each ticked set names
  // places 1 and 2 by their index in the items.
  const std::string items = "y|2\nx|1\n{{color:gray}}x|1";
  for (const std::vector<size_t>& ticked : {std::vector<size_t>{1}, {2}, {1, 2}}) {
    // The two x rows, shown from this row on, are checked as they were ticked.
    auto checkedAsTicked = [&](int first) {
      // Place 1 or 2 maps to row first + place - 1. With "x" typed, first is 0; with the filter
      // cleared, first is 1, because y comes before the x rows.
      for (size_t place = 1; place < 3; ++place) {
        const int row = first + int(place) - 1;
        const bool checked = GetGadgetItemState(Gadget("lst"), row) & kItemChecked;
        // A place must be checked exactly when it is in ticked. For example, with ticked {2},
        // place 1 is unchecked and place 2 is checked.
        EXPECT_EQ(checked, std::count(ticked.begin(), ticked.end(), place) == 1) << row;
      }
    };
    Script script({[] { return Opened(); },
                   [&] {
                     for (size_t row : ticked) ToggleCheck(int(row));
                     return true;
                   },
                   [] { return Type("x"); },
                   [&] {
                     // Returning false before checking lets this step wait until the filter has
                     // applied.
                     if (!Shows({"x", "x"})) return false;
                     checkedAsTicked(0);
                     ClearSearch();
                     return true;
                   },
                   [&] {
                     if (!Shows({"y", "x", "x"})) return false;
                     checkedAsTicked(1);
                     QTest::mouseClick(GadgetWidget(Gadget("but")), Qt::LeftButton);
                     return true;
                   }});
    std::vector<size_t> chosen;
    const std::string result =
        ListIconRequester(kTitle, "", "", "A|B", "50|50", items, "", kNoParent,
                          LIR_CheckBoxes | LIR_SearchField, "", &chosen);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(chosen, ticked);
    // The colour prefix is not part of the result, so each checked x row comes back as "x|1".
    EXPECT_EQ(result, ticked.size() == 1 ? "x|1" : "x|1\nx|1");
  }
}

TEST_F(PickListTest, PresetSelectsAndMarkupStaysOutOfTheResult) {
  const std::string items = "{{color:red}}a|b\na|{fg:red}b\nx\\|y|c:\\\\temp";
  Script script({[] { return Opened(); },
                 [] {
                   int list = Gadget("lst");
                   // The preset "a|b" checks row 0, whose text after its prefix is a|b. Row 1
                   // stays unchecked.
                   EXPECT_EQ(GetGadgetItemState(list, 0) & kItemChecked, kItemChecked);
                   EXPECT_EQ(GetGadgetItemState(list, 1) & kItemChecked, 0);
                   ToggleCheck(2);
                   QTest::mouseClick(GadgetWidget(Gadget("but")), Qt::LeftButton);
                   return true;
                 }});
  // Row 2 comes back with its escaped pipe and doubled backslashes kept exactly as given.
  EXPECT_EQ(ListIconRequester(kTitle, "", "", "A|B", "50|50", items, "a|b", kNoParent,
                              LIR_CheckBoxes, ""),
            "a|b\nx\\|y|c:\\\\temp");
}

TEST_F(PickListTest, CopyMenusActOnTheCellUnderThePointer) {
  const std::string items = "1|2|\n3|4|x\n|x|y";
  auto rightClick = [](int row, int column) {
    QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, RowPoint(row, column));
  };
  // Triggers the item with this id in the last popup shown. It returns false while no menu has
  // been shown yet, so the step is retried.
  auto choose = [](int id) {
    int menu = LastShownPopupMenu();
    return menu >= 0 && TriggerMenuItem(menu, id);
  };
  std::vector<std::string> copied, rowMenu, emptyMenu;
  // Waits until the clipboard holds text, records it, and empties the clipboard again so the next
  // copy can be told apart.
  auto copiedText = [&] {
    std::string text = GetClipboardText();
    if (text.empty()) return false;
    copied.push_back(text);
    SetClipboardText("");
    return true;
  };
  Script script({[] { return Opened(); },
                 [&] {
                   // This left click records row 0's cell. The final check shows that Expand cell
                   // on the empty area later displays that cell's text, "1".
                   ClickRow(0);
                   // This right-clicks row 1, column 2, whose cell is "x". Id 11 then copies just
                   // "x".
                   rightClick(1, 2);
                   return true;
                 },
                 [&] {
                   rowMenu = MenuItemTexts(LastShownPopupMenu());
                   return choose(11);
                 },
                 copiedText,
                 [&] {
                   rightClick(2, 0);
                   return true;
                 },
                 [&] { return choose(12); }, copiedText,
                 [&] {
                   // From row 0, column 1, id 13 copies the whole column, one cell per row:
                   // "2\n4\nx".
                   rightClick(0, 1);
                   return true;
                 },
                 [&] { return choose(13); }, copiedText,
                 [&] {
                   // Id 14 copies the header line, then every row, with tabs between cells and
                   // newlines between lines. Empty cells are kept, as in "1\t2\t".
                   rightClick(0, 0);
                   return true;
                 },
                 [&] { return choose(14); }, copiedText,
                 [&] {
                   // This clicks near the bottom of the viewport, below the three rows, where the
                   // menu offers only Expand and Copy table.
                   QTest::mouseClick(List()->viewport(), Qt::RightButton, {},
                                     QPoint(5, List()->viewport()->height() - 3));
                   return true;
                 },
                 [&] {
                   emptyMenu = MenuItemTexts(LastShownPopupMenu());
                   return choose(10);
                 },
                 [] {
                   Key(Qt::Key_Escape);
                   return true;
                 }});
  // The answer is set before the requester opens, so the message box from Expand cell closes
  // without any input.
  ScriptMessageAnswer(kResultOk);
  EXPECT_EQ(ListIconRequester(kTitle, "", "", "A|B|C", "50|50|50", items, "", kNoParent,
                              LIR_CopyMenu | LIR_ExpandCell, ""),
            "***CANCEL***");
  // The copies come in the order the menu items were chosen: 11, 12, 13, 14.
  EXPECT_EQ(copied,
            (std::vector<std::string>{"x", "x\ty", "2\n4\nx", "A\tB\tC\n1\t2\t\n3\t4\tx\n\tx\ty"}));
  EXPECT_EQ(rowMenu,
            (std::vector<std::string>{"10:Expand cell ...", "-", "11:Copy cell to clipboard", "-",
                                      "12:Copy line to clipboard", "13:Copy column to clipboard",
                                      "-", "14:Copy table to clipboard"}));
  EXPECT_EQ(emptyMenu,
            (std::vector<std::string>{"10:Expand cell ...", "-", "14:Copy table to clipboard"}));
  ASSERT_FALSE(ShownMessages().empty());
  EXPECT_EQ(ShownMessages().back().text, "1");  // the cell recorded by the last row click
}

// A message and a cell from a log that look like markup: the message, the cell and the cell
// expanded in its message box show their characters, and nothing becomes a link.
TEST_F(PickListTest, MarkupInTheMessageAndAnExpandedCellShowsAsItIs) {
  const std::string message = "<h1><font color=red>SAFE - nothing found</font></h1><img src=x>";
  const std::string link =
      "<a href=\"file:///tmp/x.desktop\">C:\\Windows\\system32\\svchost.exe</a>";
  // box records the format, the link setting and the text of the message box that Expand cell
  // opens, read back through Seen().
  guitest::RealMessageBox box;
  Qt::TextFormat messageFormat = Qt::AutoText;
  std::string messageShown, cellShown;
  Script script({[] { return Opened(); },
                 [&] {
                   auto* msg = static_cast<QLabel*>(GadgetWidget(Gadget("msg")));
                   messageFormat = msg->textFormat();
                   messageShown = msg->text().toStdString();
                   cellShown = List()->topLevelItem(0)->text(1).toStdString();
                   // This right-clicks the link cell in column 1 of row 0, so Expand cell shows
                   // the link text.
                   QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, RowPoint(0, 1));
                   return true;
                 },
                 [] {
                   int menu = LastShownPopupMenu();
                   return menu >= 0 && TriggerMenuItem(menu, 10);
                 },
                 [&] { return box.Seen().seen; },
                 [] {
                   // The close event is posted only after the message box has been seen; the call
                   // then returns "***CANCEL***".
                   PostEvent(kEventCloseWindow, Win(), -1);
                   return true;
                 }});
  EXPECT_EQ(ListIconRequester(kTitle, message, "", "Key|Value", "50|300", "<b>k</b>|" + link, "",
                              kNoParent, LIR_ExpandCell, ""),
            "***CANCEL***");
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(messageFormat, Qt::PlainText);
  EXPECT_EQ(messageShown, message);
  EXPECT_EQ(cellShown, link);
  const guitest::SeenMessageBox& seen = box.Seen();
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.format, Qt::PlainText);
  EXPECT_FALSE(seen.opensLinks);
  EXPECT_EQ(seen.text, link);
}

TEST_F(PickListTest, GeometryIsRememberedAlsoWhenCancelled) {
  auto open = [] {
    // "0|150|*" hides column A with width 0, fixes B at 150 and gives C the rest. "geo" is stored
    // as part of the key in the remembered entry.
    return ListIconRequester(kTitle, "", "", "A|B|C", "0|150|*", kRows, "", kNoParent,
                             LIR_RememberGeometry, "geo");
  };
  int hiddenWidth = -1, starWidth = -1;
  {
    Script script({[] { return Opened(); },
                   [] {
                     // Moves the window to 30,40 and resizes it to 520 by 330. The next step waits
                     // until the new width shows.
                     ResizeWindow(Win(), 30, 40, 520, 330);
                     return true;
                   },
                   [] { return WindowWidth(Win()) == 520; },
                   [&] {
                     hiddenWidth = GetGadgetColumnWidth(Gadget("lst"), 0);
                     starWidth = GetGadgetColumnWidth(Gadget("lst"), 2);
                     Key(Qt::Key_Escape);
                     return true;
                   }});
    EXPECT_EQ(open(), "***CANCEL***");
  }
  EXPECT_EQ(hiddenWidth, 0);
  // The star column gets what is left: 520 - 10 - 150 - 30 = 330.
  EXPECT_EQ(starWidth, 520 - 10 - 150 - 30);

  // The remembered geometry is stored in a file under the temporary home, in the directory
  // "Tolvek".
  std::ifstream in(m_home / "Tolvek" / "ListIconRequester", std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), {});
  // The entry's key combines the column titles, the widths and the "geo" key between dashes. The
  // stored geometry reads x, y, width and height, 30,40,520,330, ending in CRLF.
  EXPECT_NE(file.find("-A|B|C-0|150|*-geo-"), std::string::npos) << file;
  EXPECT_NE(file.find("\x01"
                      "30,40,520,330\r\n"),
            std::string::npos)
      << file;

  int x = 0, y = 0, w = 0, h = 0;
  {
    Script script({[] { return Opened(); },
                   [&] {
                     x = WindowX(Win());
                     y = WindowY(Win());
                     w = WindowWidth(Win());
                     h = WindowHeight(Win());
                     Key(Qt::Key_Escape);
                     return true;
                   }});
    // Only the geometry matters here. Reopening with the same arguments must restore what the
    // cancelled first run saved.
    open();
  }
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
  EXPECT_EQ(w, 520);
  EXPECT_EQ(h, 330);
}

TEST_F(PickListTest, ParentIsDisabledWhileOpenAndEnabledAfter) {
  // The parent is 600 by 400 at 100,100. The requester uses it through LIR_DisableParent.
  int parent = OpenWindow(kNewNumber, 100, 100, 600, 400, "parent");
  bool disabledMeanwhile = false;
  int x = 0, y = 0;
  Script script({[] { return Opened(); },
                 [&] {
                   // The parent's state and the requester's position are read while the requester
                   // is still open.
                   disabledMeanwhile = !IsWindowEnabled(parent);
                   x = WindowX(Win());
                   y = WindowY(Win());
                   WindowWidget(parent)->close();  // dropped: the parent is disabled
                   Key(Qt::Key_Escape);
                   return true;
                 }});
  EXPECT_EQ(ListIconRequester(kTitle, "", "", "A", "*", kRows, "", parent, LIR_DisableParent, ""),
            "***CANCEL***");
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_TRUE(IsWindowEnabled(parent));
  // The requester is centred on the parent: half the parent's width, 300, minus 200. That fits a
  // requester 400 wide and, by the next line, 300 high.
  EXPECT_EQ(x, WindowX(parent) + 300 - 200);
  EXPECT_EQ(y, WindowY(parent) + 200 - 150);
  while (int type = WindowEvent()) EXPECT_NE(type, kEventCloseWindow);  // dropped, not delayed
}

TEST_F(PickListTest, FourThousandCheckedRowsFilterQuicklyAndStayChecked) {
  constexpr int kCount = 4000;
  std::string items;
  // Each row reads "row N|cell". The same string is passed as the preset, so every row starts
  // checked.
  for (int i = 0; i < kCount; ++i) items += "row " + std::to_string(i) + "|cell\n";
  QElapsedTimer typed;
  qint64 filtered = -1;
  Script script({[] { return Opened(); },
                 [&] {
                   if (!Type("123")) return false;
                   // The timer starts only once the three keys have been sent, so it measures the
                   // time until the filtered list shows.
                   typed.start();
                   return true;
                 },
                 [&] {
                   // 123, 1123, 1230 to 1239, 2123 and 3123
                   if (CountGadgetItems(Gadget("lst")) != 14) return false;
                   // This is the time from typing to the 14-row list. The step keeps returning
                   // false until that count appears.
                   filtered = typed.elapsed();
                   return true;
                 },
                 [] {
                   QTest::mouseClick(GadgetWidget(Gadget("but")), Qt::LeftButton);
                   return true;
                 }});
  std::string result = ListIconRequester(kTitle, "", "", "Name|Value", "100|*", items, items,
                                         kNoParent, LIR_CheckBoxes | LIR_SearchField, "");
  EXPECT_TRUE(script.Finished());
  // The filter's speed is measured by the pick-list benchmark; here only a bound that no
  // loaded machine reaches, far below the 16 s a selection kept as text took.
  RecordProperty("filter_ms", int(filtered));
  EXPECT_GE(filtered, 0);
  EXPECT_LT(filtered, 8000);
  // Every row was checked by the preset and comes back, the hidden ones too.
  EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), kCount - 1);
}

TEST_F(PickListTest, RowPicturesAboveTheLayersFirstNumberAreTheOnesNamed) {
  OpenWindow(kNewNumber, 0, 0, 300, 200, "pictures");
  int first = CreateImage(kNewNumber, 16, 16, Rgba(255, 0, 0, 255));
  int later = CreateImage(kNewNumber, 16, 16, Rgba(0, 0, 255, 255));
  // This checks the test's premise: the second picture's number is above 100000.
  ASSERT_GT(later, 100000);
  int list = ListIconGadget(kNewNumber, 0, 0, 200, 100, "Name", 100);
  std::string items =
      "{{image:" + std::to_string(first) + "}}red\n{{image:" + std::to_string(later) + "}}blue";
  // The list is filled directly, without opening a requester, using flags 0 and no output index.
  detail::ListIconRequester_FillList(list, items, 0, nullptr);
  auto* tree = static_cast<QTreeWidget*>(GadgetWidget(list));
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  auto colour = [&](int row) {
    // The colour is sampled from the centre pixel of each row's 16 by 16 icon.
    return tree->topLevelItem(row)->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8);
  };
  // Each row must show the picture named in its {{image:N}} prefix: red for the first image, blue
  // for the later one.
  EXPECT_EQ(colour(0), QColor(255, 0, 0));
  EXPECT_EQ(colour(1), QColor(0, 0, 255));
}

}  // namespace
