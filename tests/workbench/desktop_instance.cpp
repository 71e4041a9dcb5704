// One real workbench on a real display with a window manager, driven through its standard
// input while its own main loop runs. It starts as the program does (its first parameter is
// the session file) with the splash's clock running fast, says "ready", then serves its loop.
// Lines it reads are answered from whichever loop runs, a dialog's nested one too:
//   windows      one line "window <X id> <kind> <title>" per visible top-level window (kind:
//                box for a message box, window otherwise), then "windows done"
//   gadget <n>   "gadget <text>" of gadget n
//   focus        "focus <n>": the gadget with the keyboard focus (-1: none of ours)
// and these once the main loop turns again:
//   node <name>  the node a context menu was opened on
//   menu <id>    the main window's menu item, as its shortcut posts it
//   refresh      the graph generated and drawn; says "refreshed <status text>"
//   text         a text window over the main window, as a plugin's text result opens; says
//                "text closed" once it is closed
//   maximize     the main window maximised by the program
//   fitted       once nothing waits in the queue: "fitted yes" when the canvas shows what a
//                fresh fit of the graph to its present size shows, else "fitted no"; then
//                " <width>x<height>", the main window's inner size. The graph stays as shown.
// It also says "restored" each time its loop has handled the main window's restore event.
// Nothing of it answers a message box: what opens waits for the keyboard.
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <string>

#include "gui/edit_text_requester.h"
#include "lsan_suppressions.h"
#include "platform/window_system.h"
#include "workbench/gadgets.h"
#include "workbench/main_loop.h"
#include "workbench/stages.h"
#include "workbench/startup.h"
#include "workbench/workbench_state.h"

namespace {

std::deque<std::string> gLoopCommands;
std::string gPending;

void Say(const std::string& line) {
  std::cout << line << std::endl;
}

std::string Hex(WId id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
  return text;
}

void SayWindows() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || !top->isWindow() || !top->windowHandle()) continue;
    const char* kind = qobject_cast<QMessageBox*>(top) ? "box" : "window";
    // The window as the X server knows it now: a change of its flags may have made it anew.
    Say("window " + Hex(top->windowHandle()->winId()) + " " + kind + " " +
        top->windowTitle().toStdString());
  }
  Say("windows done");
}

// What can be answered at once is; the rest waits for the main loop.
void Take(const std::string& line) {
  if (line == "windows") {
    SayWindows();
  } else if (line.rfind("gadget ", 0) == 0) {
    Say("gadget " + platform::GetGadgetText(std::atoi(line.c_str() + 7)));
  } else if (line == "focus") {
    Say("focus " + std::to_string(platform::GetActiveGadget()));
  } else {
    gLoopCommands.push_back(line);
  }
}

void ReadCommands() {
  char buffer[4096];
  ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) std::_Exit(1);  // the test went away
  gPending.append(buffer, static_cast<size_t>(n));
  for (size_t lf = gPending.find('\n'); lf != std::string::npos; lf = gPending.find('\n')) {
    std::string line = gPending.substr(0, lf);
    gPending.erase(0, lf + 1);
    Take(line);
  }
}

// Turns the loop until nothing waits in its queue (a bounded number of turns).
void Drain() {
  QApplication::processEvents();
  for (int turn = 0; turn < 200 && platform::QueuedEventCount() > 0; ++turn) {
    if (workbench::MainLoopTurn() == platform::kEventRestoreWindow) Say("restored");
  }
}

QImage Canvas() {
  int image = platform::GrabCanvasImage(workbench::Canvas_Main_Graph, platform::kNewNumber);
  QImage copy = image ? platform::ImageData(image)->copy() : QImage();
  if (image) platform::FreeImage(image);
  return copy;
}

// Compares the canvas with a fresh fit of the graph, and then shows the graph as it was.
void SayFitted() {
  Drain();
  graphview::ViewState& view = workbench::State().graph.view;
  const graphview::ViewState before = view;
  const QImage shown = Canvas();
  view.zoom = 0;
  workbench::RedrawGraph(true);
  const bool same = !shown.isNull() && shown == Canvas();
  view = before;
  workbench::RedrawGraph(true);
  Say(std::string("fitted ") + (same ? "yes" : "no") + " " +
      std::to_string(platform::WindowWidth(workbench::Window_Main)) + "x" +
      std::to_string(platform::WindowHeight(workbench::Window_Main)));
}

// A text window as a plugin's text result opens it.
void OpenTextWindow() {
  constexpr int64_t kFlags = gui::ETR_StayOnTop | gui::ETR_MenuSaveAs | gui::ETR_KeepDiscard |
                             gui::ETR_MenuBar | gui::ETR_ToolBar | gui::ETR_StatusBar |
                             gui::ETR_ScreenCentered | gui::ETR_EscapeCloses | gui::ETR_ReadOnly;
  gui::EditTextRequesterFromString("Result", "first line\nabc\nlast line\n", workbench::Window_Main,
                                   kFlags, "");
  Say("text closed");
}

void Run(const std::string& command) {
  using namespace workbench;
  if (command.rfind("node ", 0) == 0) {
    State().interaction.contextNodeName = command.substr(5);
  } else if (command.rfind("menu ", 0) == 0) {
    platform::PostEvent(platform::kEventMenu, Window_Main, -1, 0, std::atoi(command.c_str() + 5));
  } else if (command == "refresh") {
    GenerateGraph();
    RedrawGraph(true);
    Say("refreshed " + platform::GetGadgetText(Text_Main_Status));
  } else if (command == "text") {
    OpenTextWindow();
  } else if (command == "maximize") {
    platform::SetWindowState(Window_Main, platform::kWindowMaximized);
  } else if (command == "fitted") {
    SayFitted();
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::EnsureApplication(argc, argv);
  static int64_t now = 0;
  platform::SetClock([] { return now += 1000; });
  workbench::StartUp(argc, argv);
  platform::WatchReadable(STDIN_FILENO, ReadCommands);
  Say("ready");
  for (;;) {
    if (workbench::MainLoopTurn() == platform::kEventRestoreWindow) {
      // What the restore asked of the window manager is on its way before the line is.
      QApplication::processEvents();
      Say("restored");
    }
    while (!gLoopCommands.empty()) {
      std::string command = gLoopCommands.front();
      gLoopCommands.pop_front();
      Run(command);
    }
  }
}
