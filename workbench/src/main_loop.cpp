/*
 * Runs the workbench's event loop. Each turn waits up to a tenth of a second for one window event,
 * hands it to the handler for its kind and to the fake menu, and redraws the graph when the main
 * window was resized. It then keeps the title's unsaved mark current and reaps ended plugin
 * programs. MainLoop repeats these turns without end and ends the program only between turns.
 */
#include "workbench/main_loop.h"

#include <algorithm>
#include <string>

#include "gui/fake_menu.h"
#include "platform/window_system.h"
#include "tolvek/callstack.h"
#include "tolvek/preferences.h"
#include "workbench/crash_follow_up.h"
#include "workbench/gadgets.h"
#include "workbench/loop_handlers.h"
#include "workbench/plugin_host.h"
#include "workbench/stages.h"
#include "workbench/workbench_state.h"

namespace workbench {
namespace {

// The longest a turn waits, so the title mark and the plugin reaping still run about ten times a
// second when no event comes.
constexpr int kTurnMs = 100;

// Keeps the title's "*" in step with the session's unsaved changes.
void UpdateTitleMark() {
  WorkbenchState& s = State();
  // Only checked after a change was flagged, since IsSessionSavePending reads the session file
  // from disk.
  if (!s.inputChanged) return;
  s.inputChanged = false;
  std::string title = platform::GetWindowTitle(Window_Main);
  // A title such as "LumiVEX - /a/b.lv*" counts as marked; the erase below removes every "*" in
  // the title, not only the last one.
  bool marked = !title.empty() && title.back() == '*';
  bool pending = IsSessionSavePending();
  if (!marked && pending) {
    platform::SetWindowTitle(Window_Main, title + "*");
  } else if (marked && !pending) {
    title.erase(std::remove(title.begin(), title.end(), '*'), title.end());
    platform::SetWindowTitle(Window_Main, title);
  }
}

// Events of kinds not listed here are ignored by Dispatch but still reach the fake menu in
// MainLoopTurn.
void Dispatch(int event) {
  switch (event) {
    case platform::kEventCloseWindow:
      HandleCloseWindow(platform::EventWindow());
      break;
    case platform::kEventDeactivateWindow:
      HandleDeactivateWindow(platform::EventWindow());
      break;
    case platform::kEventRestoreWindow:
      HandleRestoreWindow(platform::EventWindow());
      break;
    case platform::kEventTimer:
      if (platform::EventWindow() == Window_Main) HandleMainTimer(platform::EventTimer());
      break;
    case platform::kEventMenu:
      HandleMenuItem(platform::EventMenu());
      break;
    case platform::kEventGadget:
      HandleGadgetEvent(platform::EventWindow(), platform::EventGadget());
      break;
    default:
      break;
  }
}

}  // namespace

int MainLoopTurn() {
  TOLVEK_TRACE("MainLoopTurn");
  CheckTestFault("loop");
  int event = platform::WaitWindowEvent(kTurnMs);
  // Read before Dispatch and set to -1 when the wait timed out, so the resize check below uses the
  // window of this turn's event.
  int window = event == platform::kEventNone ? -1 : platform::EventWindow();
  Dispatch(event);
  gui::HandleFakeMenu(event);
  // Only a resize of the main window redraws; resizing other windows does not.
  if (event == platform::kEventSizeWindow && window == Window_Main) RedrawGraphAtNewSize();
  UpdateTitleMark();
  ReapPluginPrograms();
  return event;
}

// Never returns; leaving the loop is up to EndIfRequested.
void MainLoop() {
  TOLVEK_TRACE("MainLoop");
  for (;;) {
    MainLoopTurn();
    // A requested end comes after the turn, when every nested loop has returned.
    EndIfRequested();
  }
}

}  // namespace workbench
